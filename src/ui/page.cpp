#include "ui/page.h"

Page::Page(const QString &name, QSize designedSize, QWidget *parent) : QWidget(parent), m_designedSize(designedSize)
{
    setObjectName(name);
    resize(designedSize);
}
