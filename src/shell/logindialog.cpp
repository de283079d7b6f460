/*
 * Builds the login dialog and hands its "Tamam" to LoginFlow::submit. The layout is a blue band
 * with an icon and two white labels, then a grid of three boxes with their labels, the check box,
 * the two buttons and a small note. TavXpButton1_Click turns both buttons off before the submit
 * and back on for every outcome but Accepted. reject() checks that same cancel button, so Escape
 * and the window's close are ignored while a login is being checked. "Vazgeç" ends the dialog
 * through done(), not through reject().
 */
#include "shell/logindialog.h"

#include "ui/appcontext.h"
#include "shell/loginflow.h"
#include "controls/tavxpbutton.h"
#include "ui/dialogkeys.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QVBoxLayout>

namespace {
// Builds a white, word-wrapped label for the blue band at the given point size and weight; the
// caller's parent owns it.
QLabel *bandLabel(const QString &text, int pointSize, bool bold, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPointSize(pointSize);
    f.setBold(bold);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: white"));
    l->setWordWrap(true);
    return l;
}
} // namespace

frmFirstSettings::frmFirstSettings(AppContext &ctx, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      m_ctx(ctx)
{
    setObjectName(QStringLiteral("frmFirstSettings"));
    setWindowTitle(QStringLiteral("Textoria Kullanıcı Girişi"));
    // Pixels at 15 twips each: 4935 / 15 = 329 wide and 4365 / 15 = 291 high.
    setFixedSize(329, 291); // 4935 x 4365 twips
    setModal(true);

    auto *band = new QWidget(this);
    band->setAutoFillBackground(true);
    QPalette bandPalette = band->palette();
    bandPalette.setColor(QPalette::Window, QColor(0, 0, 192));
    band->setPalette(bandPalette);
    auto *picture = new QLabel(band);
    picture->setPixmap(style()->standardIcon(QStyle::SP_DialogYesButton).pixmap(32, 32));
    auto *bandText = new QVBoxLayout;
    bandText->addWidget(bandLabel(QStringLiteral("Textoria Kullanıcı Girişi"), 10, true, band));
    bandText->addWidget(bandLabel(QStringLiteral("Kullanıcı Adı , Parola ve Client Kodunuzu Yazarak Sisteme Giriş Yapınız"),
                                  8, false, band));
    auto *bandRow = new QHBoxLayout(band);
    bandRow->setContentsMargins(8, 6, 8, 6);
    bandRow->addWidget(picture);
    bandRow->addLayout(bandText, 1);

    m_user = new QLineEdit(this);
    m_user->setObjectName(QStringLiteral("Text1"));
    // Each box refuses typing beyond its limit: 20 characters for the user name and the password,
    // 6 for the client code.
    m_user->setMaxLength(20);
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("Text2"));
    m_password->setMaxLength(20);
    m_password->setEchoMode(QLineEdit::Password);
    m_company = new QLineEdit(this);
    m_company->setObjectName(QStringLiteral("Text3"));
    m_company->setMaxLength(6);
    m_remember = new QCheckBox(QStringLiteral("Bilgilerimi Kaydet"), this);
    m_remember->setObjectName(QStringLiteral("Check1"));

    m_ok = new TavXpButton(this);
    m_ok->setObjectName(QStringLiteral("TavXpButton1"));
    m_ok->setCaption(QStringLiteral("Tamam"));
    m_ok->setFixedSize(80, 24);
    m_cancel = new TavXpButton(this);
    m_cancel->setObjectName(QStringLiteral("TavXpButton2"));
    m_cancel->setCaption(QStringLiteral("Vazgeç"));
    m_cancel->setFixedSize(80, 24);

    // Each box named by its label, as a screen reader reads it.
    const auto labelFor = [this](const QString &text, QLineEdit *box) {
        auto *label = new QLabel(text, this);
        label->setBuddy(box);
        return label;
    };
    auto *form = new QGridLayout;
    form->addWidget(labelFor(QStringLiteral("Kullanıcı Adı :"), m_user), 0, 0);
    form->addWidget(m_user, 0, 1);
    form->addWidget(labelFor(QStringLiteral("Parola :"), m_password), 1, 0);
    form->addWidget(m_password, 1, 1);
    form->addWidget(labelFor(QStringLiteral("Client Kodu :"), m_company), 2, 0);
    form->addWidget(m_company, 2, 1);
    form->addWidget(m_remember, 3, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);

    auto *note = new QLabel(QStringLiteral(
        "Bilgilerimi Kaydet Kutusunu İşaretlerseniz , Client Programına Girmek İçin Her Seferinde Kullanıcı Bilgilerini "
        "Girmek Zorunda Kalmazsınız. Sisteme Her Girişinizde Bilgilerinizi Doğrulamak ve Gerekli Ayarlar İçin Server 'e "
        "Bağlanmasını Engellemiş Olursunuz. Kullanıcı Bilgilerini Kaydetmezseniz Otomatik Mesajlar ve İnteraktif SMS "
        "Geri Dönüş Mesajları Çalışmayacaktır."), this);
    note->setWordWrap(true);
    QFont small = note->font();
    small.setPointSizeF(7);
    note->setFont(small);
    note->setStyleSheet(QStringLiteral("color: rgb(0,0,192)"));

    auto *body = new QVBoxLayout;
    body->setContentsMargins(12, 8, 12, 8);
    body->addLayout(form);
    body->addLayout(buttons);
    body->addWidget(note);
    // The outer layout has no margins, so the band reaches the window's edges; the body takes the
    // remaining height through its stretch of 1.
    auto *all = new QVBoxLayout(this);
    all->setContentsMargins(0, 0, 0, 0);
    all->setSpacing(0);
    all->addWidget(band);
    all->addLayout(body, 1);

    connect(m_ok, &TavXpButton::Click, this, &frmFirstSettings::TavXpButton1_Click);
    // done() is called directly rather than reject(), so the reject() override, which emits this
    // same Click, does not call itself.
    connect(m_cancel, &TavXpButton::Click, this, [this] { done(QDialog::Rejected); });
    // Enter from any control (the boxes, the check box) does what "Tamam" does
    // while "Tamam" can be pressed; Escape comes to reject().
    DialogKeys::install(this, m_ok, m_user);
}

// Emitting the cancel button's Click runs the slot connected in the constructor, which closes with
// Rejected; with the button off, the dialog simply stays open.
void frmFirstSettings::reject()
{
    // Escape is "Vazgeç", but not while the gateway is being asked (both
    // buttons are off then): the login under way decides.
    if (m_cancel->isEnabled())
        emit m_cancel->Click();
}

void frmFirstSettings::TavXpButton1_Click()
{
    // Both buttons stay off while the gateway is asked, and come back on every
    // way that keeps the dialog open.
    m_ok->setEnabled(false);
    // Turning the cancel button off also makes reject() ignore Escape and close until the buttons
    // come back on.
    m_cancel->setEnabled(false);
    // This dialog is passed as the owner of the stoppable wait, so the check can be stopped while
    // the event loop keeps running under it.
    const auto outcome = LoginFlow::submit(m_ctx, m_user->text(), m_password->text(), m_company->text(),
                                           m_remember->isChecked(), this);
    // On Accepted the buttons stay off, because the dialog is closing.
    if (outcome == LoginFlow::Outcome::Accepted) {
        accept();
        return;
    }
    m_ok->setEnabled(true);
    m_cancel->setEnabled(true);
    // Only the three empty-box outcomes move focus; Refused and SaveFailed leave it where it was,
    // with the typed values kept.
    switch (outcome) {
    case LoginFlow::Outcome::EmptyUserName: m_user->setFocus(); break;
    case LoginFlow::Outcome::EmptyPassword: m_password->setFocus(); break;
    case LoginFlow::Outcome::EmptyCompany: m_company->setFocus(); break;
    default: break;
    }
}
