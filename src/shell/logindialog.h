#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class TavXpButton;
struct AppContext;

// The login dialog: user name, password and client code, checked with the
// gateway before anything is stored. Only "Vazgeç" rejects it (start-up then
// ends): the dialog has no control box, so Esc and the window manager's close
// leave it open.
class frmFirstSettings : public QDialog
{
    Q_OBJECT
public:
    explicit frmFirstSettings(AppContext &ctx, QWidget *parent = nullptr);

    // "Tamam": public so tests can press it without a pointer.
    void TavXpButton1_Click();

    // Esc and closing the window land here; they do nothing.
    void reject() override;

private:
    AppContext &m_ctx;
    QLineEdit *m_user = nullptr;     // Text1
    QLineEdit *m_password = nullptr; // Text2
    QLineEdit *m_company = nullptr;  // Text3
    QCheckBox *m_remember = nullptr; // Check1
    TavXpButton *m_ok = nullptr;     // TavXpButton1
    TavXpButton *m_cancel = nullptr; // TavXpButton2
};
