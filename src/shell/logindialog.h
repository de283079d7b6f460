#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class TavXpButton;
struct AppContext;

// The login dialog: user name, password and client code, checked with the
// gateway before anything is stored. "Vazgeç" rejects it (start-up then
// ends); Esc and the window manager's close do what "Vazgeç" does, except
// while the gateway is being asked. Enter from any control is "Tamam".
class frmFirstSettings : public QDialog
{
    Q_OBJECT
public:
    explicit frmFirstSettings(AppContext &ctx, QWidget *parent = nullptr);

    // "Tamam": public so tests can press it without a pointer.
    void TavXpButton1_Click();

    // Esc and closing the window land here: "Vazgeç" while it can be pressed.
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
