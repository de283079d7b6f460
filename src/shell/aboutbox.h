#pragma once

#include <QDialog>

struct AppContext;

// The about box: brand name and version, a notice, the product site and "Kapat".
class frmAbout : public QDialog
{
    Q_OBJECT
public:
    static QString noticeText();

    explicit frmAbout(AppContext &ctx, QWidget *parent = nullptr);
};
