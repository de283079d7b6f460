// Shows every painted control in each of its states: the push button's five faces
// at two sizes (painted by the button's own painter), live buttons, link and title
// labels, pagers, the navigation bar and the title-bar strip (on the main window's
// blue). With --screenshot FILE it points at a link and then at a navigation button
// (whose hover look the picture shows), saves the window to FILE and quits.

#include "ui/appcontext.h"
#include "shell/navigationbar.h"
#include "ui/pagestates.h"
#include "controls/tavxpbutton.h"
#include "shell/titlestrip.h"
#include "controls/xpbuttonpainter.h"
#include "controls/zib_label.h"
#include "controls/zib_link_button.h"
#include "controls/zibpager.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The bar switches pages through this; the gallery has none to show.
class NoPages : public PageNavigator
{
public:
    // Both overrides ignore what they are given, so a page switch asked by the navigation bar
    // leaves the window as it is.
    void AttachForm(const QString &) override {}
    void DetachForm() override {}
};

// Paints one face with the button's own painter into an image and shows it as a label's pixmap, so
// each look stays fixed and needs no live button state. The background and font come from `style`,
// here the gallery window, so painted faces match the live buttons.
QLabel *faceLabel(const QWidget *style, QSize size, XpLook look, const QString &caption, QWidget *parent)
{
    XpButtonPaint paint;
    paint.size = size;
    paint.look = look;
    paint.background = style->palette().color(QPalette::Base);
    paint.caption = caption;
    paint.font = style->font();
    // The caption colour follows the look: the painter's disabled colour for Disabled, black for
    // Hover, and the palette's window text for Normal, Focus and Pressed.
    paint.captionColour = look == XpLook::Disabled ? XpDisabledCaptionColour()
        : look == XpLook::Hover                    ? QColor(Qt::black)
                                                   : style->palette().color(QPalette::WindowText);
    auto *label = new QLabel(parent);
    label->setPixmap(QPixmap::fromImage(RenderXpButton(paint)));
    label->setFixedSize(size);
    // Clips the label to the region XpButtonShape gives for this size, so only the button's shape
    // is shown.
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
    // process() also handles --help. --screenshot takes one value, read later as the output file.
    parser.process(app);

    QWidget window;
    window.setWindowTitle(QStringLiteral("controls-gallery"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(8.25);
    // Set on the window, the font reaches every child, including the faces, which read it back
    // through faceLabel.
    window.setFont(font);
    auto *row = new QHBoxLayout(&window);

    PageStates states;
    NoPages navigator;
    AppContext ctx;
    // The strip and the bar are built from this context, so it points them at the page states and
    // the do-nothing navigator before either is created.
    ctx.pages = &states;
    ctx.navigator = &navigator;
    auto *chrome = new QWidget(&window);
    // Without auto-fill the palette's Window colour would not be painted behind the strip and bar.
    chrome->setAutoFillBackground(true);
    QPalette blue = chrome->palette();
    blue.setColor(QPalette::Window, QColor(8, 88, 170));
    chrome->setPalette(blue);
    auto *chromeColumn = new QVBoxLayout(chrome);
    auto *strip = new ust_main_menu(ctx, chrome);
    auto *bar = new zib_left_btn_palet(ctx, chrome);
    chromeColumn->addWidget(strip, 0, Qt::AlignRight);
    chromeColumn->addWidget(bar);
    chromeColumn->addStretch();
    row->addWidget(chrome);

    auto *column = new QVBoxLayout;
    row->addLayout(column);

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
    // Column i holds one look: row 0 its name, row 1 the 75×23 face and row 2 the 120×40 face.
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
        // The name is numbered before the button is appended, so the first gets 1 and the fourth
        // gets 4.
        b->setObjectName(QStringLiteral("TavXpButton%1").arg(buttons.size() + 1));
        b->setCaption(caption);
        b->setFixedSize(81, 25);
        live->addWidget(b);
        buttons << b;
    }
    // The last of the four captions shows the disabled look on a live button.
    buttons.last()->setEnabled(false);
    live->addStretch();
    column->addLayout(live);

    auto *pagers = new QHBoxLayout;
    auto *fresh = new zibPager(&window);
    auto *paged = new zibPager(&window);
    // One pager keeps its default state and the other starts on page 3 of 12, so both faces of the
    // pager are shown.
    paged->setTotalPageSize(12);
    paged->setCurrentPage(3);
    QObject::connect(paged, &zibPager::PageChange, paged, [paged](int direction) {
        // NextPage steps forward and any other direction steps back. A step outside
        // 1..TotalPageSize is dropped: Next on page 12 gives 13, which is ignored.
        const int next = paged->CurrentPage() + (direction == zibPager::NextPage ? 1 : -1);
        if (next >= 1 && next <= paged->TotalPageSize())
            paged->setCurrentPage(next);
    });
    pagers->addWidget(fresh);
    pagers->addWidget(paged);
    pagers->addStretch();
    column->addLayout(pagers);

    window.resize(800, 340);
    window.show();
    window.activateWindow();
    // Focus on the second live button shows the focus look beside the normal ones.
    buttons.at(1)->setFocus();

    if (parser.isSet(shot)) {
        const QString file = parser.value(shot);
        QTimer::singleShot(200, &window, [&] {
            // A hover look lasts only while the pointer stays: the link turns red
            // and back again, the navigation button is grabbed in its hover look.
            QCursor::setPos(linkButtons.at(1)->mapToGlobal(QPoint(4, 4)));
            // Both inner timers start when the first fires: the pointer moves to the navigation
            // button 200 ms later, and the grab comes 400 ms later, about 600 ms after start.
            QTimer::singleShot(200, &window, [&] {
                QCursor::setPos(bar->button(2)->mapToGlobal(QPoint(30, 12)));
            });
            QTimer::singleShot(400, &window, [&] {
                window.grab().save(file);
                app.quit();
            });
        });
    }
    // Without --screenshot the gallery runs until its window is closed.
    return app.exec();
}
