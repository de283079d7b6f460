/*
 * Builds a fixed-size about dialog. A blue band holds an information icon, a heading and the
 * client name with its version. Below it, the notice text sits beside the window icon, followed by
 * two buttons. Building it first writes the notice into the shared state's AboutText, which the
 * middle label then shows. "Web Sitemiz" opens the provider's product site through the shell, and
 * "Kapat" accepts the dialog.
 */
#include "shell/aboutbox.h"

#include "ui/appcontext.h"
#include "core/appstate.h"
#include "core/net/providersettings.h"
#include "core/platform/shell.h"
#include "controls/tavxpbutton.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

QString frmAbout::noticeText()
{
    return QStringLiteral("Bu program, bayinizin toplu mesaj hizmeti için lisanslanmıştır.\r\n"
                          "Tüm hakları saklıdır.");
}

frmAbout::frmAbout(AppContext &ctx, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("Hakkında"));
    setFixedSize(394, 256); // 5910 x 3840 twips

    // Written before label3 is made, because that label reads its text from the state.
    ctx.state->AboutText = noticeText();

    auto *band = new QWidget(this);
    // The palette's Window colour is painted only because auto-fill is on.
    band->setAutoFillBackground(true);
    QPalette pal = band->palette();
    pal.setColor(QPalette::Window, QColor(0, 0, 192));
    band->setPalette(pal);
    auto *picture = new QLabel(band);
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    auto *heading = new QLabel(QStringLiteral("Program Hakkında"), band);
    QFont hf = heading->font();
    hf.setBold(true);
    hf.setPointSize(11);
    heading->setFont(hf);
    heading->setStyleSheet(QStringLiteral("color: white"));
    auto *label2 = new QLabel(ctx.state->ClientName + QLatin1Char(' ') + ctx.state->ClientVersion, band);
    label2->setObjectName(QStringLiteral("Label2"));
    QFont tf(QStringLiteral("Tahoma"));
    tf.setPointSizeF(9.75);
    label2->setFont(tf);
    label2->setStyleSheet(QStringLiteral("color: white"));
    auto *bandText = new QVBoxLayout;
    bandText->addWidget(heading);
    bandText->addWidget(label2);
    auto *bandRow = new QHBoxLayout(band);
    bandRow->addWidget(picture);
    // Stretch 1 gives the text column the spare width; the icon keeps its size.
    bandRow->addLayout(bandText, 1);

    auto *label3 = new QLabel(ctx.state->AboutText, this);
    label3->setObjectName(QStringLiteral("Label3"));
    label3->setWordWrap(true);
    auto *logo = new QLabel(this);
    logo->setPixmap(QApplication::windowIcon().pixmap(48, 48));

    auto *site = new TavXpButton(this);
    site->setObjectName(QStringLiteral("TavXpButton2"));
    site->setCaption(QStringLiteral("Web Sitemiz"));
    site->setFixedSize(90, 24);
    auto *close = new TavXpButton(this);
    close->setObjectName(QStringLiteral("TavXpButton1"));
    close->setCaption(QStringLiteral("Kapat"));
    close->setFixedSize(90, 24);
    // ctx is captured by reference, so the context must outlive the dialog; the site address is
    // read at each click, not at construction.
    connect(site, &TavXpButton::Click, this, [&ctx] { ctx.shell->openUrl(ctx.provider->productSiteUrl); });
    connect(close, &TavXpButton::Click, this, &QDialog::accept);

    auto *middle = new QHBoxLayout;
    middle->addWidget(logo);
    // The notice takes the spare width beside the logo, and word wrap keeps it within the fixed
    // size.
    middle->addWidget(label3, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(site);
    buttons->addWidget(close);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(12, 8, 12, 10);
    body->addLayout(middle, 1);
    body->addLayout(buttons);
    auto *all = new QVBoxLayout(this);
    all->setContentsMargins(0, 0, 0, 0);
    all->addWidget(band);
    all->addLayout(body, 1);
}
