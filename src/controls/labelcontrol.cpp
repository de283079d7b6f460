#include "controls/labelcontrol.h"

#include <QLabel>

LabelControl::LabelControl(const QString &initialText, bool underlined, QWidget *parent)
    : QWidget(parent), m_label(new QLabel(this))
{
    m_label->setObjectName(QStringLiteral("Label1"));
    // A title or link may carry data (a contact's name): shown as its characters.
    m_label->setTextFormat(Qt::PlainText);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(8.25);
    font.setUnderline(underlined);
    m_label->setFont(font);
    m_label->setAutoFillBackground(false);
    // The label stands for a windowless part: the control takes its mouse input and
    // counts as under the pointer wherever the text is.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    setTextColour(QColor(0, 0, 255));
    setBtnText(initialText);
}

void LabelControl::setBtnText(const QString &text)
{
    m_text = text;
    m_label->setText(text);
    fitToText();
    emit textChanged();
}

void LabelControl::setTextColour(const QColor &colour)
{
    QPalette pal = m_label->palette();
    pal.setColor(QPalette::WindowText, colour);
    m_label->setPalette(pal);
}

void LabelControl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitToText();
}

void LabelControl::fitToText()
{
    m_label->adjustSize();
    if (size() != m_label->size())
        setFixedSize(m_label->size());
}
