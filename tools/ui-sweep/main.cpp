// Pictures of every page (each of its tabs) and every dialog, and a list of the
// texts that do not fit the control that shows them:
//   ui-sweep [--wider-font] FOLDER
// It runs where the program runs, on a real X server (xvfb-run, QT_QPA_PLATFORM=xcb,
// QTWEBENGINE_DISABLE_SANDBOX=1 for the MMS preview too), so it measures with the
// fonts users see; offscreen it measures with that platform's fonts. It saves
// FOLDER/<page>[-tabN].png and FOLDER/<dialog>.png and prints one line per
// suspect ("cut", "wraps", "outside", "overlaps"). The pages are filled with
// realistic rows first (long Turkish names, dates with times, every status text,
// a fetched report, more than 10,000 contacts, long keyword texts), and dialogs
// open over the page the program opens them from. Every list is checked as its
// viewport shows it, as it opens and at its last cell: a column caption, or a
// date, time, number or status word shown cut within its column or by the
// viewport's edge; and every chart label. The exit status is the number of
// texts shown cut (captions, their Turkish capitals, grid cells, chart labels),
// so the suite fails on one; the other lines are pointers for a look by eye.
// --wider-font spaces the letters 12 % further apart: the sweep must then find
// cuts (the suite checks that it does).
#include "automation/agendastore.h"
#include "automation/automessagestore.h"
#include "automation/frmajandagir.h"
#include "controls/wraptabwidget.h"
#include "automation/frmgsmekle.h"
#include "automation/frminteractivegraf.h"
#include "automation/frminteractivesmsprm.h"
#include "automation/frmotomsgcustf.h"
#include "core/db/sqlutil.h"
#include "core/platform/secretstore.h"
#include "import/frmverial.h"
#include "import/verial2.h"
#include "mms/mmspreviewdialog.h"
#include "phonebook/frmcustomfieldchange.h"
#include "phonebook/frmgrupkisiekle.h"
#include "phonebook/frmteldef.h"
#include "phonebook/frmteldefkisi.h"
#include "phonebook/frmyenigrup.h"
#include "provider-sim/providersimulator.h"
#include "reports/frmgrafik.h"
#include "reports/frmsmsreport.h"
#include "shell/aboutbox.h"
#include "shell/logindialog.h"
#include "shell/mainwindow.h"
#include "shell/textoriaapp.h"
#include "standins/scratchdatabase.h"
#include "standins/standincontext.h"
#include "support/captionfit.h"
#include "support/gridfit.h"
#include "ui/appcontext.h"
#include "ui/outsideconnectiondialog.h"
#include "ui/page.h"
#include "ui/pageregistry.h"
#include "ui/pagestates.h"
#include "ui/searchwindow.h"
#include "ui/waitbox.h"

#include <QAbstractButton>
#include <QAbstractAxis>
#include <QBarCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QScrollBar>
#include <QTableView>
#include <QTreeView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTextStream>

#include <functional>
#include <memory>

namespace {

QTextStream out(stdout);
int cuts = 0; // texts shown cut: the exit status

void report(const QString &where, QWidget *w, const QString &what, const QString &text, int need, int have)
{
    ++cuts;
    out << where << ": " << w->objectName() << " (" << w->metaObject()->className() << ") " << what << " \""
        << QString(text).replace(QLatin1Char('\n'), QStringLiteral("\\n")).replace(QLatin1Char('\r'), QString())
        << "\" needs " << need << " px, has " << have << "\n";
}

bool isLeaf(QWidget *w)
{
    return qobject_cast<QLabel *>(w) || qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w)
        || w->inherits("TavXpButton") || w->inherits("QComboBox") || w->inherits("QDateTimeEdit")
        || w->inherits("QAbstractSpinBox") || w->inherits("LabelControl");
}

void checkText(const QString &where, QWidget *w)
{
    if (auto *bar = qobject_cast<WrapTabBar *>(w)) {
        for (int i = 0; i < bar->count(); ++i) {
            const QString text = captionfit::withoutMnemonics(bar->tabText(i));
            const QRect room = bar->titleRect(i);
            const QRect need = bar->fontMetrics().boundingRect(QRect(0, 0, room.width(), 10000),
                                                               Qt::AlignCenter | Qt::TextWordWrap, text);
            if (need.width() > room.width() || need.height() > room.height())
                report(where, w, QStringLiteral("tab %1 cut").arg(i), text, need.height(), room.height());
        }
        return;
    }
    if (auto *bar = qobject_cast<QTabBar *>(w)) {
        for (int i = 0; i < bar->count(); ++i) {
            const QString text = captionfit::withoutMnemonics(bar->tabText(i));
            const int need = bar->fontMetrics().horizontalAdvance(text);
            const int have = bar->tabRect(i).width() - bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
            if (need > have)
                report(where, w, QStringLiteral("tab %1 elided").arg(i), text, need, have);
        }
        return;
    }
    const std::optional<CaptionFit> fit = captionFit(w);
    if (!fit)
        return;
    if (!fit->fits())
        report(where, w, QStringLiteral("cut (%1)").arg(fit->what), fit->text, fit->need, fit->have);
    else if (w->inherits("TavXpButton") && w->fontMetrics().horizontalAdvance(fit->text) > w->width())
        out << where << ": " << w->objectName() << " wraps (fits its height) \"" << fit->text << "\"\n";
}

// Texts a list must show whole whatever its width: numbers, dates and times,
// and the status words of the reports and lists.
bool mustShowWhole(const QString &text)
{
    static const QRegularExpression numeric(QStringLiteral("^[0-9][0-9 .:/+-]*$"));
    static const QStringList words{"Beklemede",  "İletildi",  "Zaman Aşımı", "Reddedildi", "İletilmedi",
                                   "Gönderildi", "Gönderilemedi"};
    return numeric.match(text).hasMatch() || words.contains(text);
}

// Whether a column lets its texts run on past its edge: a free text (names,
// messages) the view stretches.
bool freeColumn(const QHeaderView *header, int c)
{
    return header->sectionResizeMode(c) == QHeaderView::Stretch
        || (header->stretchLastSection() && header->logicalIndex(header->count() - 1) == c);
}

// The cells in sight that must show whole, as the viewport shows them now:
// within their column, and not cut by the viewport's edges (which move with the
// row numbers and the scroll bars the list needs).
void checkGridInView(const QString &where, QAbstractItemView *grid, const QString &position)
{
    const QHeaderView *header = gridHeader(grid);
    QAbstractItemModel *model = grid->model();
    const int offset = header->offset();
    const int width = grid->viewport()->width();
    // The rows in sight.
    const int first = std::max(0, grid->indexAt(QPoint(0, 0)).row());
    int last = grid->indexAt(QPoint(0, grid->viewport()->height() - 1)).row();
    if (last < 0)
        last = model->rowCount() - 1;
    // Whether the columns would fit the viewport without the vertical scroll bar
    // and with row numbers two digits shorter.
    int total = 0;
    for (int c = 0; c < header->count(); ++c) {
        if (!header->isSectionHidden(c))
            total += header->sectionSize(c);
    }
    const int slack = grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid)
                      + 2 * grid->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    const bool fits = total <= width + slack;
    // The columns holding texts that must show whole, with one of them.
    QMap<int, QString> samples;
    for (int c = 0; c < header->count(); ++c) {
        if (header->isSectionHidden(c) || header->sectionSize(c) == 0 || freeColumn(header, c))
            continue;
        for (int r = first; r <= last; ++r) {
            const QString text = model->index(r, c).data().toString();
            if (mustShowWhole(text)) {
                samples.insert(c, text);
                break;
            }
        }
    }
    for (auto it = samples.cbegin(); it != samples.cend(); ++it) {
        const int c = it.key();
        for (int r = first; r <= last; ++r) {
            const QString text = model->index(r, c).data().toString();
            if (mustShowWhole(text) && !cellShows(grid, c, text)) {
                report(where, grid, QStringLiteral("column %1 cell cut %2").arg(c).arg(position), text, 0,
                       header->sectionSize(c));
                break;
            }
        }
        const int left = header->sectionPosition(c) - offset;
        const int right = left + header->sectionSize(c);
        // A list laid out to fit (its columns would, but for the vertical
        // scroll bar or wider row numbers) shows them all, also when the user
        // went down to its last cell; a wider one scrolls sideways to them.
        if (!fits)
            continue;
        if (left < 0)
            report(where, grid, QStringLiteral("column %1 cut by the left edge %2").arg(c).arg(position), it.value(),
                   right - left, right);
        else if (right > width)
            report(where, grid,
                   QStringLiteral("column %1 %2 %3")
                       .arg(c)
                       .arg(left < width ? QStringLiteral("cut by the right edge") : QStringLiteral("out of sight"))
                       .arg(position),
                   it.value(), right, width);
    }
}

void checkGrid(const QString &where, QAbstractItemView *grid)
{
    const QHeaderView *header = gridHeader(grid);
    QAbstractItemModel *model = grid->model();
    if (!header || !model || !header->isVisible())
        return;
    for (int c = 0; c < header->count(); ++c) {
        if (header->isSectionHidden(c) || header->sectionSize(c) == 0)
            continue;
        const QString caption = model->headerData(c, Qt::Horizontal).toString();
        if (!caption.isEmpty() && !headerShows(grid, c, caption))
            report(where, grid, QStringLiteral("column %1 caption cut").arg(c), caption, 0, header->sectionSize(c));
    }
    // As the list opens, and at its last cell (the widest row numbers) as a
    // user who went there (Ctrl+End) has it in sight.
    QApplication::processEvents();
    checkGridInView(where, grid, QStringLiteral("at the top"));
    int column = -1;
    for (int v = header->count() - 1; v >= 0 && column < 0; --v) {
        if (!header->isSectionHidden(header->logicalIndex(v)))
            column = header->logicalIndex(v);
    }
    if (model->rowCount() == 0 || column < 0)
        return;
    const int hOffset = header->offset();
    const QModelIndex bottom = model->index(model->rowCount() - 1, column);
    grid->scrollTo(bottom);
    QApplication::processEvents();
    checkGridInView(where, grid, QStringLiteral("at the last row"));
    grid->scrollToTop();
    if (auto *bar = grid->horizontalScrollBar())
        bar->setValue(hOffset);
    QApplication::processEvents();
}

void checkChart(const QString &where, QChartView *view)
{
    QChart *chart = view->chart();
    for (QAbstractAxis *axis : chart->axes()) {
        if (!axis->isVisible() || !axis->labelsVisible())
            continue;
        if (axis->labelsTruncated()) {
            report(where, view, QStringLiteral("chart labels cut"), view->objectName(), 0, 0);
            continue;
        }
        // Upright texts under the bars must end within the chart, not past its edge.
        auto *categories = qobject_cast<QBarCategoryAxis *>(axis);
        if (!categories || qAbs(axis->labelsAngle()) != 90 || axis->alignment() != Qt::AlignBottom)
            continue;
        const QFontMetrics fm(axis->labelsFont());
        for (const QString &label : categories->categories()) {
            const int need = fm.horizontalAdvance(label);
            const int have = int(chart->size().height() - chart->plotArea().bottom()) - 6; // the tick marks
            if (need > have) {
                report(where, view, QStringLiteral("chart label past the edge"), label, need, have);
                break;
            }
        }
    }
}

// Texts that do not fit, children outside their parent, leaf controls on top of
// each other.
void sweep(const QString &where, QWidget *top)
{
    for (QAbstractItemView *grid : top->findChildren<QAbstractItemView *>()) {
        if (grid->isVisibleTo(top) && !grid->isWindow())
            checkGrid(where, grid);
    }
    for (QChartView *chart : top->findChildren<QChartView *>()) {
        if (chart->isVisibleTo(top))
            checkChart(where, chart);
    }
    const QList<QWidget *> all = top->findChildren<QWidget *>();
    for (QWidget *w : all) {
        if (!w->isVisibleTo(top) || w->isWindow())
            continue;
        checkText(where, w);
        QWidget *parent = w->parentWidget();
        if (parent && !parent->inherits("QStackedWidget") && !parent->inherits("QAbstractScrollArea")
            && parent->objectName() != QLatin1String("qt_scrollarea_viewport") && isLeaf(w)
            && !parent->rect().contains(w->geometry()))
            out << where << ": " << w->objectName() << " (" << w->metaObject()->className() << ") outside its parent "
                << parent->objectName() << ": " << w->geometry().x() << "," << w->geometry().y() << " "
                << w->width() << "x" << w->height() << " in " << parent->width() << "x" << parent->height() << "\n";
        if (!parent || !isLeaf(w))
            continue;
        for (QObject *o : parent->children()) {
            auto *s = qobject_cast<QWidget *>(o);
            if (!s || s <= w || !isLeaf(s) || !s->isVisibleTo(top) || s->isWindow())
                continue;
            const QRect both = w->geometry() & s->geometry();
            if (both.width() > 1 && both.height() > 1)
                out << where << ": " << w->objectName() << " overlaps " << s->objectName() << " by " << both.width()
                    << "x" << both.height() << "\n";
        }
    }
}

void shoot(const QDir &folder, const QString &name, QWidget *w)
{
    QApplication::processEvents();
    w->grab().save(folder.filePath(name + QStringLiteral(".png")));
    sweep(name, w);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    // A wider font than the program's (its letters spaced 12 % further apart):
    // texts that fit only just are then cut, and the sweep must say so.
    if (args.size() == 3 && args.at(1) == QLatin1String("--wider-font")) {
        QFont font = QApplication::font();
        font.setLetterSpacing(QFont::PercentageSpacing, 112);
        QApplication::setFont(font);
        args.removeAt(1);
    }
    if (args.size() != 2) {
        QTextStream(stderr) << "usage: ui-sweep [--wider-font] FOLDER\n";
        return 2;
    }
    const QDir folder(args.at(1));
    QDir().mkpath(folder.path());
    ScratchDatabase home;
    ProviderSimulator sim;
    if (!home.isValid() || !sim.start(0))
        return 1;
    QSqlDatabase db = home.db();
    // Realistic rows: long Turkish names, two-line addresses, dates with times,
    // every status text.
    const QStringList first{"Ali", "Ayşe Gülşen", "Çağrı", "İsmail Hakkı", "Işıl", "Mehmet Şükrü", "Şule", "Zeynep"};
    const QStringList last{"Yılmaz", "Kaya", "Demirçelik", "Şahinoğlu", "Çelik", "Öztürkmenoğlu", "Aydın", "Kılıç"};
    for (int i = 0; i < 24; ++i)
        Sql::exec(db,
                  QStringLiteral("INSERT INTO TelDef (GsmNo,Ad,Soyad,Adres,Sehir,Telefon,Fax,EMail,DGun,EvYil) "
                                 "VALUES (?,?,?,?,?,?,?,?,?,?)"),
                  {QString::number(5321000000LL + i * 7919), first.at(i % 8), last.at((i * 3) % 8),
                   QStringLiteral("Atatürk Bulvarı No: 114/7\nÇankaya"), QStringLiteral("Ankara"),
                   QStringLiteral("3124567890"), QStringLiteral("3124567891"), QStringLiteral("kisi%1@ornek.com").arg(i),
                   QStringLiteral("15031980"), QStringLiteral("28082004")});
    // A long note in a custom field, for the detail panel.
    Sql::exec(db, QStringLiteral("UPDATE TelDef SET cf02 = 'Özel açıklama ğüşiöç ĞÜŞİÖÇ ve uzun bir devamı'"));
    // Past 10,000 contacts the row numbers take five digits: the lists' widest.
    {
        Sql::Transaction many(db);
        many.begin();
        for (int i = 0; i < 10000; ++i)
            Sql::exec(db, QStringLiteral("INSERT INTO TelDef (GsmNo,Ad,Soyad,Sehir,Telefon,DGun) VALUES (?,?,?,?,?,?)"),
                      {QString::number(5420000000LL + i), QStringLiteral("Zübeyde"), last.at(i % 8),
                       QStringLiteral("İzmir"), QStringLiteral("2324567890"), QStringLiteral("01011990")});
        many.commit();
    }
    Sql::exec(db, QStringLiteral("INSERT INTO Grup (Grup) VALUES ('Ankara'),('İzmir Şubesi Müşterileri'),('Müşteriler')"));
    Sql::exec(db, QStringLiteral("INSERT INTO KisiGrup (kisiid, grupid) SELECT id, 1 FROM TelDef WHERE id % 3 = 0"));
    const QStringList kinds{"Kayıtlara SMS Gönder", "Gruplara SMS Gönder", "Dosyadan SMS Gönder", "Hızlı SMS Gönder"};
    for (int i = 0; i < 12; ++i) {
        const QString when = QDateTime(QDate(2026, 3, 2), QTime(23, 59, 58)).addSecs(-i * 3607).toString(Qt::ISODate)
                                 .replace(QLatin1Char('T'), QLatin1Char(' '));
        Sql::exec(db, QStringLiteral("INSERT INTO GidenMesaj (msgid, msgtype, msgbody, msgdate) VALUES (?,?,?,?)"),
                  {QString::number(48123456 + i), kinds.at(i % 4),
                   QStringLiteral("Sayın müşterimiz, Şubat kampanyamız başladı. Ayrıntılar için şubelerimize uğrayınız."),
                   when});
        Sql::exec(db, QStringLiteral("INSERT INTO Ajanda (msgdate, gsmno, msg, status) VALUES (?,?,?,'0')"),
                  {when, QString::number(5321000000LL + i * 7919), QStringLiteral("Randevunuzu hatırlatırız: Çarşamba 14:30")});
        Sql::exec(db, QStringLiteral("INSERT INTO int_msgbox (msgdate, gsmno, msg) VALUES (?,?,?)"),
                  {when, QString::number(905321000000LL + i * 7919),
                   QStringList{"BİLGİ", "BILGI KAMPANYA", "bilgi almak istiyorum", "İPTAL", "KATILIYORUM ÇEKİLİŞ"}.at(i % 5)});
    }
    // The query window's chart: long keyword texts, and more different texts
    // than its width has bars for.
    for (int i = 0; i < 60; ++i)
        Sql::exec(db, QStringLiteral("INSERT INTO int_msgbox (msgdate, gsmno, msg) VALUES (?,?,?)"),
                  {QStringLiteral("2026-03-01 12:00:00"), QString::number(905331000000LL + i),
                   i < 12 ? QStringLiteral("ŞİKAYET ÜRÜN GELMEDİ İSTANBUL ŞUBESİ")
                   : i < 20 ? QStringLiteral("ÖNERİ MAĞAZA ÇALIŞMA SAATLERİ UZATILSIN LÜTFEN")
                            : QStringLiteral("güzel hizmet için teşekkürler %1").arg(i)});
    // A delivery report of every status, for the report page's list.
    QString report;
    for (int i = 0; i < 400; ++i)
        report += QStringLiteral("%1 90%2 %3\n").arg(48123456).arg(5321000000LL + (i % 24) * 7919 + (i / 24) * 13)
                      .arg(QStringList{"1", "3", "5", "6"}.at(i % 4));
    // The interactive-SMS page's inbox with replies, a keyword rule and its settings.
    const QString inbound = QStringLiteral("INSERT INTO int_msgbox (msgdate, gsmno, msg) VALUES (?, ?, ?)");
    const QString answered = QStringLiteral("INSERT INTO int_return (g_id, returnmsg) VALUES (?, ?)");
    Sql::exec(db, inbound, {"2026-03-02 09:12:30", "5321234567", "bilgi ismail"});
    Sql::exec(db, answered, {Sql::lastInsertId(db), "Sayın Yılmaz"});
    Sql::exec(db, inbound, {"2026-03-02 09:40:02", "5337654321", "bilgi ayşe"});
    Sql::exec(db, answered, {Sql::lastInsertId(db), "Sayın Kaya"});
    Sql::exec(db, inbound, {"2026-03-01 18:01:00", "5421112233", "kampanya"});
    Sql::exec(db, QStringLiteral("INSERT INTO int_parametre VALUES ('BILGI', '1', 'Ad', 'Sayın [##Soyad##]', '1', "
                                 "'Kayıt bulunamadı')"));
    Sql::exec(db, QStringLiteral("UPDATE int_Settings SET dgType = '2', Type1Msg = 'Mesajınız alındı'"));
    // The automatic-messages page's agenda and greetings, one on a date field of the user's.
    AgendaStore agenda(db);
    agenda.add(QDateTime(QDate(2026, 3, 2), QTime(9, 30)), QStringLiteral("5321234567"),
               QStringLiteral("Diş randevusu 10:00'da"));
    agenda.add(QDateTime(QDate(2026, 3, 2), QTime(16, 0)), QStringLiteral("5427654321"),
               QStringLiteral("Toplantı hatırlatması"));
    Sql::exec(db, QStringLiteral("UPDATE CustomFields SET caption = 'Üyelik Tarihi', type = 'Tarih' WHERE name = 'cf01'"));
    AutoMessageStore greetings(db);
    greetings.add(QStringLiteral("Üyelik Tarihi"));
    greetings.updateMessage(QStringLiteral("Üyelik Tarihi"),
                            QStringLiteral("Sayın [##Ad##], üyeliğinizin yıldönümü kutlu olsun"));
    greetings.save({true, QStringLiteral("İyi ki doğdun [##Ad##]!"), true,
                    QStringLiteral("Evlilik yıldönümünüz kutlu olsun [##Ad##] [##Soyad##]"), true});

    StandInContext standIn(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
    standIn.logIn(); // the simulator's demo account
    standIn.state.ClientName = QStringLiteral("Demo Bayi Ltd.");
    standIn.state.ClientVersion = QStringLiteral("3.5");
    standIn.useProvider(sim.baseUrl(), 2000);
    ScriptedPrompt &prompt = standIn.prompt;
    SecretStore secrets(home.folder(), SecretStore::Backend::File);
    AppContext &ctx = standIn.ctx;
    ctx.secrets = &secrets;
    ctx.dataFolder = home.folder();
    SearchWindowHost search(ctx);
    ctx.search = &search;
    ctx.openImportWizard = [](QWidget *) {};
    ctx.openNewGroup = [](QWidget *) {};
    ctx.restart = [] {};
    ctx.endProgram = [] {};

    PageRegistry registry;
    TextoriaApp::registerPages(registry);
    // The web engine page needs a display of its own; its stand-in keeps the frame.
    registry.add(QStringLiteral("frmBrowser"), [](AppContext &) {
        return makePlaceholderPage(QStringLiteral("frmBrowser"), QStringLiteral("Online Servisler"), QSize(644, 478));
    });
    {
        frmMain main(ctx, registry);
        main.show();
        prompt.queueAnswer(Prompt::Answer::No);
        main.load();
        QStringList names = registry.names();
        names.sort();
        for (const QString &name : names) {
            main.DetachForm();
            main.AttachForm(name);
            Page *page = main.attachedPage();
            if (!page || page->pageName() != name) {
                out << name << ": not shown (" << (page ? page->pageName() : QStringLiteral("nothing")) << " instead)\n";
                continue;
            }
            const QList<QTabWidget *> tabs = page->findChildren<QTabWidget *>();
            if (tabs.isEmpty()) {
                shoot(folder, name, &main);
                continue;
            }
            QTabWidget *tab = tabs.first();
            for (int i = 0; i < tab->count(); ++i) {
                if (!tab->isTabEnabled(i))
                    tab->setTabEnabled(i, true);
                tab->setCurrentIndex(i);
                if (auto *reports = qobject_cast<frmSMSReport *>(page); reports && i < 2) {
                    ProviderSimulator::Switch s;
                    s.service = QStringLiteral("gateway");
                    s.action = i == 0 ? 11 : 17;
                    s.kind = QStringLiteral("reply");
                    s.param = report;
                    s.status = 200;
                    s.times = 1;
                    sim.addSwitch(s);
                    if (auto *packages = reports->findChild<QTableView *>(QStringLiteral("DataGrid1")); packages && i == 0)
                        packages->selectRow(0);
                    reports->raporGoruntule(i == 0 ? frmSMSReport::PackageTab : frmSMSReport::DateRangeTab);
                    prompt.clear();
                }
                out << name << "-tab" << i << ": tab page " << tab->currentWidget()->width() << "x"
                    << tab->currentWidget()->height() << "\n";
                shoot(folder, QStringLiteral("%1-tab%2").arg(name).arg(i), &main);
            }
        }
        // The whole screen with the wait box at its right edge, counting (under a
        // real X server, where the box has a place on the screen).
        standIn.state.ProgressTotal = 600;
        standIn.state.ProgressDone = 150;
        frmBekle *box = frmBekle::showShared(standIn.state, true, &main);
        for (int i = 0; i < 3; ++i)
            box->tick();
        QApplication::processEvents();
        main.screen()->grabWindow(0).save(folder.filePath(QStringLiteral("frmBekle-screen.png")));
        frmBekle::closeShared();
        main.DetachForm();
    }

    // The phone book's dialogs open over the page, as in the program: what the
    // page passes on to its children (a style sheet, a font) reaches them too.
    std::unique_ptr<frmTelDef> book;
    const auto phoneBook = [&] {
        if (!book)
            book = std::make_unique<frmTelDef>(ctx);
        return book.get();
    };
    QList<std::pair<QString, std::function<QWidget *()>>> dialogs{
        {QStringLiteral("frmAjandaGir"), [&] { return new frmAjandaGir(ctx, {}); }},
        {QStringLiteral("frmGsmEkle"), [&] { static QLineEdit target; return new frmGsmEkle(prompt, &target); }},
        {QStringLiteral("frmInteractiveGraf"), [&] { return new frmInteractiveGraf(ctx); }},
        {QStringLiteral("frmInteractiveSMSprm"), [&] { static QString p; return new frmInteractiveSMSprm(prompt, p); }},
        {QStringLiteral("frmOtoMsgCustF"), [&] { static QString f; return new frmOtoMsgCustF(prompt, f); }},
        {QStringLiteral("frmVeriAl"), [&] { return new frmVeriAl(ctx); }},
        {QStringLiteral("VeriAl2"), [&] { return new VeriAl2(ctx); }},
        {QStringLiteral("frmCustomFieldChange"), [&] { return new frmCustomFieldChange(ctx); }},
        {QStringLiteral("frmGrupKisiEkle"), [&] { return new frmGrupKisiEkle(ctx, 1, phoneBook()); }},
        {QStringLiteral("frmTelDefKisi"), [&] { return new frmTelDefKisi(ctx, 3, phoneBook()); }},
        {QStringLiteral("frmYeniGrup"), [&] { return new frmYeniGrup(ctx, phoneBook()); }},
        {QStringLiteral("frmGrafik"), [&] { return new frmGrafik(standIn.pages.frmGrafik); }},
        {QStringLiteral("OutsideConnectionDialog"), [&] { return new OutsideConnectionDialog(prompt); }},
        {QStringLiteral("frmSorgu"), [&] { return new frmSorgu(ctx); }},
        {QStringLiteral("frmFirstSettings"), [&] { return new frmFirstSettings(ctx); }},
        {QStringLiteral("frmAbout"), [&] { return new frmAbout(ctx); }},
        {QStringLiteral("frmBekle"), [&] { return new frmBekle(standIn.state); }},
    };
    // The MMS preview holds a web view: only on a real display (xvfb-run).
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        dialogs.append({QStringLiteral("frmMMSPrv"), [&] { return new frmMMSPrv(home.folder()); }});
    for (const auto &[name, make] : dialogs) {
        std::unique_ptr<QWidget> w(make());
        w->show();
        const QList<QTabWidget *> tabs = w->findChildren<QTabWidget *>();
        if (tabs.isEmpty()) {
            shoot(folder, name, w.get());
        } else {
            for (int i = 0; i < tabs.first()->count(); ++i) {
                tabs.first()->setCurrentIndex(i);
                shoot(folder, QStringLiteral("%1-tab%2").arg(name).arg(i), w.get());
            }
        }
        // The connection dialog shows other fields for each kind of source.
        if (auto *kind = w->findChild<QComboBox *>(QStringLiteral("cboKind"))) {
            for (int i = 1; i < kind->count(); ++i) {
                kind->setCurrentIndex(i);
                shoot(folder, QStringLiteral("%1-kind%2").arg(name).arg(i), w.get());
            }
        }
        w->close();
    }
    search.close();
    out << cuts << " texts shown cut\n";
    out.flush();
    return std::min(cuts, 125);
}
