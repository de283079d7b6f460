// Shows every painted control in each of its states: the push button's five faces
// at two sizes (painted by the button's own painter), live buttons, link and title
// labels and pagers. With --screenshot FILE it points at a link (so that it shows
// red), saves the window to FILE and quits.

#include "tavxpbutton.h"
#include "xpbuttonpainter.h"
#include "zib_label.h"
#include "zib_link_button.h"
#include "zibpager.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QLabel *faceLabel(const QWidget *style, QSize size, XpLook look, const QString &caption, QWidget *parent)
{
    XpButtonPaint paint;
    paint.size = size;
    paint.look = look;
    paint.background = style->palette().color(QPalette::Base);
    paint.caption = caption;
    paint.font = style->font();
    paint.captionColour = look == XpLook::Disabled ? XpDisabledCaptionColour()
        : look == XpLook::Hover                    ? QColor(Qt::black)
                                                   : style->palette().color(QPalette::WindowText);
    auto *label = new QLabel(parent);
    label->setPixmap(QPixmap::fromImage(RenderXpButton(paint)));
    label->setFixedSize(size);
    label->setMask(XpButtonShape(size));
    return label;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption shot(QStringLiteral("screenshot"), QStringLiteral("Save the window to <file> and quit."),
                            QStringLiteral("file"));
    parser.addOption(shot);
    parser.process(app);

    QWidget window;
    window.setWindowTitle(QStringLiteral("controls-gallery"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(8.25);
    window.setFont(font);
    auto *column = new QVBoxLayout(&window);

    auto *title = new zib_label(&window);
    title->setBtnText(QStringLiteral("Telefon Defteri - Kayıtlı Kişiler ve Gruplar"));
    column->addWidget(title);

    auto *links = new QHBoxLayout;
    const QStringList linkTexts{QStringLiteral("Hızlı SMS"), QStringLiteral("Kayıtlı Kişilere SMS"),
                                QStringLiteral("Gruba SMS")};
    QList<zib_link_button *> linkButtons;
    for (const QString &text : linkTexts) {
        auto *link = new zib_link_button(&window);
        link->setBtnText(text);
        links->addWidget(link);
        linkButtons << link;
    }
    links->addStretch();
    column->addLayout(links);

    auto *faces = new QGridLayout;
    const QList<QPair<XpLook, QString>> looks{{XpLook::Normal, QStringLiteral("normal")},
                                              {XpLook::Hover, QStringLiteral("hover")},
                                              {XpLook::Focus, QStringLiteral("focus")},
                                              {XpLook::Pressed, QStringLiteral("pressed")},
                                              {XpLook::Disabled, QStringLiteral("disabled")}};
    for (int i = 0; i < looks.size(); ++i) {
        faces->addWidget(new QLabel(looks[i].second, &window), 0, i);
        faces->addWidget(faceLabel(&window, QSize(75, 23), looks[i].first, QStringLiteral("&Tamam"), &window), 1, i);
        faces->addWidget(faceLabel(&window, QSize(120, 40), looks[i].first, QStringLiteral("Kaydet ve Kapat"), &window),
                         2, i);
    }
    column->addLayout(faces);

    auto *live = new QHBoxLayout;
    const QStringList captions{QStringLiteral("&Tamam"), QStringLiteral("&Vazgeç"), QStringLiteral("Si&l"),
                               QStringLiteral("Devre dışı")};
    QList<TavXpButton *> buttons;
    for (const QString &caption : captions) {
        auto *b = new TavXpButton(&window);
        b->setObjectName(QStringLiteral("TavXpButton%1").arg(buttons.size() + 1));
        b->setCaption(caption);
        b->setFixedSize(81, 25);
        live->addWidget(b);
        buttons << b;
    }
    buttons.last()->setEnabled(false);
    live->addStretch();
    column->addLayout(live);

    auto *pagers = new QHBoxLayout;
    auto *fresh = new zibPager(&window);
    auto *paged = new zibPager(&window);
    paged->setTotalPageSize(12);
    paged->setCurrentPage(3);
    QObject::connect(paged, &zibPager::PageChange, paged, [paged](int direction) {
        const int next = paged->CurrentPage() + (direction == zibPager::NextPage ? 1 : -1);
        if (next >= 1 && next <= paged->TotalPageSize())
            paged->setCurrentPage(next);
    });
    pagers->addWidget(fresh);
    pagers->addWidget(paged);
    pagers->addStretch();
    column->addLayout(pagers);

    window.resize(680, 260);
    window.show();
    window.activateWindow();
    buttons.at(1)->setFocus();

    if (parser.isSet(shot)) {
        const QString file = parser.value(shot);
        QTimer::singleShot(200, &window, [&] {
            QCursor::setPos(linkButtons.at(1)->mapToGlobal(QPoint(4, 4)));
            QTimer::singleShot(200, &window, [&] {
                window.grab().save(file);
                app.quit();
            });
        });
    }
    return app.exec();
}
