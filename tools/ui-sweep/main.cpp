// Pictures of every page (each of its tabs) and every dialog, and a list of the
// texts that do not fit the control that shows them:
//   ui-sweep FOLDER
// (offscreen, or under xvfb-run with QTWEBENGINE_DISABLE_SANDBOX=1 for the MMS preview too)
// saves FOLDER/<page>[-tabN].png and FOLDER/<dialog>.png and prints one line per
// suspect ("cut", "wraps", "outside", "overlaps"). Meant for a look by eye after
// a change of fonts or forms; the pictures are the judge, the list a pointer.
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
#include "phonebook/frmteldefkisi.h"
#include "phonebook/frmyenigrup.h"
#include "provider-sim/providersimulator.h"
#include "reports/frmgrafik.h"
#include "shell/aboutbox.h"
#include "shell/logindialog.h"
#include "shell/mainwindow.h"
#include "shell/textoriaapp.h"
#include "standins/scratchdatabase.h"
#include "standins/standincontext.h"
#include "support/captionfit.h"
#include "ui/appcontext.h"
#include "ui/outsideconnectiondialog.h"
#include "ui/page.h"
#include "ui/pageregistry.h"
#include "ui/pagestates.h"
#include "ui/searchwindow.h"
#include "ui/waitbox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTextStream>

#include <functional>
#include <memory>

namespace {

QTextStream out(stdout);

void report(const QString &where, QWidget *w, const QString &what, const QString &text, int need, int have)
{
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
        report(where, w, QStringLiteral("wraps (fits its height)"), fit->text, fit->need, fit->have);
}

// Texts that do not fit, children outside their parent, leaf controls on top of
// each other.
void sweep(const QString &where, QWidget *top)
{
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
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        QTextStream(stderr) << "usage: ui-sweep FOLDER\n";
        return 2;
    }
    const QDir folder(args.at(1));
    ScratchDatabase home;
    ProviderSimulator sim;
    if (!home.isValid() || !sim.start(0))
        return 1;
    QSqlDatabase db = home.db();
    const QStringList first{"Ali", "Ayşe", "Çağrı", "İsmail", "Işıl", "Mehmet", "Şule", "Zeynep"};
    const QStringList last{"Yılmaz", "Kaya", "Demir", "Şahin", "Çelik", "Öztürk", "Aydın", "Kılıç"};
    for (int i = 0; i < 24; ++i)
        Sql::exec(db, QStringLiteral("INSERT INTO TelDef (GsmNo,Ad,Soyad,Sehir,EMail,DGun) VALUES (?,?,?,?,?,?)"),
                  {QString::number(5321000000LL + i * 7919), first.at(i % 8), last.at((i * 3) % 8),
                   QStringLiteral("Ankara"), QStringLiteral("kisi%1@ornek.com").arg(i), QStringLiteral("15031980")});
    Sql::exec(db, QStringLiteral("INSERT INTO Grup (Grup) VALUES ('Ankara'),('İzmir'),('Müşteriler')"));
    Sql::exec(db, QStringLiteral("INSERT INTO KisiGrup (kisiid, grupid) SELECT id, 1 FROM TelDef WHERE id % 3 = 0"));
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

    QList<std::pair<QString, std::function<QWidget *()>>> dialogs{
        {QStringLiteral("frmAjandaGir"), [&] { return new frmAjandaGir(ctx, {}); }},
        {QStringLiteral("frmGsmEkle"), [&] { static QLineEdit target; return new frmGsmEkle(prompt, &target); }},
        {QStringLiteral("frmInteractiveGraf"), [&] { return new frmInteractiveGraf(ctx); }},
        {QStringLiteral("frmInteractiveSMSprm"), [&] { static QString p; return new frmInteractiveSMSprm(prompt, p); }},
        {QStringLiteral("frmOtoMsgCustF"), [&] { static QString f; return new frmOtoMsgCustF(prompt, f); }},
        {QStringLiteral("frmVeriAl"), [&] { return new frmVeriAl(ctx); }},
        {QStringLiteral("VeriAl2"), [&] { return new VeriAl2(ctx); }},
        {QStringLiteral("frmCustomFieldChange"), [&] { return new frmCustomFieldChange(ctx); }},
        {QStringLiteral("frmGrupKisiEkle"), [&] { return new frmGrupKisiEkle(ctx, 1); }},
        {QStringLiteral("frmTelDefKisi"), [&] { return new frmTelDefKisi(ctx, 3); }},
        {QStringLiteral("frmYeniGrup"), [&] { return new frmYeniGrup(ctx); }},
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
    return 0;
}
