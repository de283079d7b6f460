// Every spreadsheet export of the program, run in a process that loads what
// `textoria` loads: this program links the same libraries (the embedded
// browser's included, and with them the system's zip library), which a check
// below holds it to. Each kind of export is written through its own page, and
// LibreOffice reads every file back, all in one conversion.
#include "automation/frminteractivegraf.h"
#include "support/signwaits.h"
#include "automation/frminteractivesms.h"
#include "controls/zibpager.h"
#include "core/db/database.h"
#include "core/db/recordset.h"
#include "core/db/sqlutil.h"
#include "core/platform/prompt.h"
#include "core/sheets/spreadsheetexport.h"
#include "core/sheets/spreadsheetreader.h"
#include "phonebook/frmteldef.h"
#include "reports/frmsmsreport.h"
#include "standins/standincontext.h"
#include "support/contactseed.h"
#include "support/testdatabase.h"
#include "ui/folderpicker.h"
#include "ui/searchwindow.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQueryModel>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <dlfcn.h>
#include <link.h>

#include <functional>
#include <memory>

namespace {

// The child run with the system's zip library preloaded: what it exports.
const char *const childVariable = "TST_EXPORTS_CHILD_FILE";

// Output of a program, or a null text when it did not run to a clean end.
QString output(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The shared objects a program loads, by name, with their paths ("ldd").
QMap<QString, QString> sharedObjects(const QString &program)
{
    QMap<QString, QString> objects;
    static const QRegularExpression line(QStringLiteral("^\\s*(\\S+)(?: => (\\S+))? \\(0x[0-9a-f]+\\)$"));
    for (const QString &l : output(QStringLiteral("ldd"), {program}).split(u'\n')) {
        const QRegularExpressionMatch m = line.match(l);
        if (!m.hasMatch() || m.captured(1).startsWith(u"linux-vdso"))
            continue;
        const QString path = m.captured(2).isEmpty() ? m.captured(1) : m.captured(2);
        objects.insert(QFileInfo(m.captured(1)).fileName(), QFileInfo(path).canonicalFilePath());
    }
    return objects;
}

// The dynamic symbols an object defines ("nm -D --defined-only").
QSet<QString> definedSymbols(const QString &path)
{
    QSet<QString> names;
    for (const QString &l : output(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), path})
                                .split(u'\n')) {
        const QStringList parts = l.split(u' ', Qt::SkipEmptyParts);
        if (parts.size() == 3)
            names.insert(parts.at(2).section(u'@', 0, 0));
    }
    return names;
}

// Where the system's loader cache finds the zip library ("ldconfig -p").
QString minizipFromCache()
{
    static const QRegularExpression entry(QStringLiteral("^\\s*libminizip\\.so\\.1 \\(([^)]*)\\) => (\\S+)$"));
    for (const QString &l : output(QStringLiteral("/sbin/ldconfig"), {QStringLiteral("-p")}).split(u'\n')) {
        const QRegularExpressionMatch m = entry.match(l);
        if (m.hasMatch() && m.captured(1).contains(QStringLiteral("x86-64")))
            return m.captured(2);
    }
    return {};
}

// A CSV text as LibreOffice writes it: comma-separated, fields with a comma,
// quote or line break quoted, quotes doubled.
QList<QStringList> parseCsv(const QString &text)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            row << field;
            field.clear();
        } else if (c == u'\n') {
            row << field;
            rows << row;
            row.clear();
            field.clear();
        } else if (c != u'\r') {
            field += c;
        }
    }
    if (!field.isEmpty() || !row.isEmpty())
        rows << (row << field);
    return rows;
}

// The first sheet of every file as LibreOffice shows its cells, by file:
// one conversion for them all (each start of the office takes seconds).
QMap<QString, QList<QStringList>> officeCells(const QStringList &files, QString *why)
{
    QMap<QString, QList<QStringList>> cells;
    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (office.isEmpty()) {
        *why = QStringLiteral("soffice is not installed (scripts/install-deps installs libreoffice-calc-nogui)");
        return cells;
    }
    QTemporaryDir work;
    const QString out = work.filePath(QStringLiteral("csv"));
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(office, QStringList{QStringLiteral("--headless"),
                                QStringLiteral("-env:UserInstallation=file://") + work.filePath(QStringLiteral("profile")),
                                QStringLiteral("--convert-to"),
                                QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1"), QStringLiteral("--outdir"),
                                out}
                        + files);
    if (!p.waitForFinished(180000) || p.exitCode() != 0) {
        *why = QStringLiteral("soffice failed: ") + QString::fromUtf8(p.readAll());
        return cells;
    }
    for (const QString &file : files) {
        QFile csv(QDir(out).filePath(QFileInfo(file).completeBaseName() + QStringLiteral(".csv")));
        if (csv.open(QIODevice::ReadOnly))
            cells.insert(file, parseCsv(QString::fromUtf8(csv.readAll())));
    }
    return cells;
}

// The first sheet as the program's own reader shows it, heading line first.
QList<QStringList> readerCells(const QString &path)
{
    SpreadsheetReader reader;
    SpreadsheetReader::Table table;
    if (!reader.open(path) || !reader.readSheet(0, &table))
        return {};
    QList<QStringList> cells{table.header};
    cells += table.rows;
    return cells;
}

// Rows made as wide as the widest, empty cells as "": LibreOffice writes
// every line to the sheet's last column, the reader stops at a line's last cell.
QList<QStringList> squared(QList<QStringList> rows)
{
    qsizetype width = 0;
    for (const QStringList &r : std::as_const(rows))
        width = std::max(width, r.size());
    for (QStringList &r : rows) {
        for (QString &c : r)
            c = c.isNull() ? QStringLiteral("") : c;
        while (r.size() < width)
            r << QStringLiteral("");
    }
    return rows;
}

// The records the preloaded child writes, and what LibreOffice shows of them.
RecordSet childRecords()
{
    RecordSet records;
    for (const char *name : {"Ad", "GsmNo", "Adet", "Tarih", "Zaman"})
        records.appendField(QString::fromLatin1(name));
    records.appendRow({QStringLiteral("Çağrı Işıkoğlu"), QStringLiteral("05321234560"), qlonglong(5321234567),
                       QDate(2024, 3, 1), QDateTime(QDate(2024, 3, 1), QTime(10, 15))});
    records.appendRow({QStringLiteral("Şükrü Öztürk"), QStringLiteral("5324445566"), 42, QDate(1980, 12, 31),
                       QDateTime(QDate(2008, 3, 15), QTime(23, 59, 59))});
    return records;
}
const QList<QStringList> childCells{
    {"Ad", "GsmNo", "Adet", "Tarih", "Zaman"},
    {"Çağrı Işıkoğlu", "05321234560", "5321234567", "01.03.2024", "01.03.2024 10:15:00"},
    {"Şükrü Öztürk", "5324445566", "42", "31.12.1980", "15.03.2008 23:59:59"},
};

// The child: which object the loader took first after the program itself,
// then one export. Exit code 0 when it was written.
int childExport(const QString &path)
{
    static int argc = 1;
    static char name[] = "tst_exports";
    static char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QString first;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            auto *name = static_cast<QString *>(data);
            const QString object = QString::fromLocal8Bit(info->dlpi_name);
            if (object.isEmpty() || object.contains(QStringLiteral("vdso")))
                return 0;
            *name = object;
            return 1;
        },
        &first);
    QTextStream(stdout) << "first: " << first << Qt::endl;
    RecordSet records = childRecords();
    ScriptedPrompt prompt;
    const bool ok = ExportToExcel(records, path, childCells.first(), prompt);
    QTextStream(stderr) << prompt.texts().join(u'|');
    return ok ? 0 : 1;
}

// The simulated provider as a program of its own (this process links nothing
// the real program does not).
class SimulatorProcess
{
public:
    bool start()
    {
        m_process.setProgram(QStringLiteral(PROVIDER_SIM_PROGRAM));
        m_process.setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--demo")});
        m_process.start();
        static const QRegularExpression listening(QStringLiteral("listening on (\\S+)"));
        QString said;
        while (m_process.waitForReadyRead(10000)) {
            said += QString::fromUtf8(m_process.readAllStandardOutput());
            const QRegularExpressionMatch m = listening.match(said);
            if (m.hasMatch()) {
                url = QUrl(m.captured(1));
                return true;
            }
        }
        return false;
    }
    ~SimulatorProcess()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    QUrl url;

private:
    QProcess m_process;
};

template<typename T>
T *namedChild(QWidget *page, const char *name)
{
    // A pager's own parts carry names too ("Text1"): they are skipped.
    for (T *c : page->findChildren<T *>(QString::fromLatin1(name))) {
        if (!qobject_cast<zibPager *>(c->parentWidget()))
            return c;
    }
    return nullptr;
}

} // namespace

class TestExports : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void sameLibrariesAsTheProgram();
    void oneZipLibrary();
    void everyKindReadsBack_data();
    void everyKindReadsBack();
    void groupFilesStayInTheFolder();
    void preloadedZipLibrary();

private:
    void seed();
    void exportPhoneBook();
    void exportReports();
    void exportReceived();
    void answerAndExport(const QString &name, const std::function<void()> &start);
    QString file(const QString &name) const { return m_out.filePath(name); }

    QTemporaryDir m_out;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<StandInContext> m_app;
    std::unique_ptr<SearchWindowHost> m_search;
    QStringList m_written; // every file an export wrote
    QString m_childOutput;
    bool m_childOk = false;
    QMap<QString, QList<QStringList>> m_office;
    QString m_officeFailure;
};

void TestExports::initTestCase()
{
    QVERIFY(m_out.isValid());
    m_db = std::make_unique<TestDatabase>();
    QVERIFY(m_db->isValid());
    m_app = std::make_unique<StandInContext>(QDateTime(QDate(2024, 3, 2), QTime(12, 0)));
    m_app->logIn();
    m_app->ctx.dataFolder = m_db->folder();
    m_search = std::make_unique<SearchWindowHost>(m_app->ctx);
    m_app->ctx.search = m_search.get();
    seed();

    exportPhoneBook();
    exportReports();
    exportReceived();

    // The same export in a child that has the system's zip library loaded
    // ahead of everything else, as the desktop's preloads or another library
    // can put it.
    const QString minizip = minizipFromCache();
    QVERIFY2(!minizip.isEmpty(), "ldconfig -p names no libminizip.so.1 (package libminizip1)");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_PRELOAD"), minizip);
    env.insert(QString::fromLatin1(childVariable), file(QStringLiteral("preloaded.xlsx")));
    // An AddressSanitizer build wants its runtime first; the preload is the point here.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(60000));
    m_childOk = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    m_childOutput = QString::fromUtf8(child.readAllStandardOutput()) + QString::fromUtf8(child.readAllStandardError());
    if (m_childOk)
        m_written << file(QStringLiteral("preloaded.xlsx"));

    m_office = officeCells(m_written, &m_officeFailure);
}

void TestExports::cleanupTestCase()
{
    m_search.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_db.reset();
}

void TestExports::seed()
{
    QSqlDatabase db = m_db->db();
    const QStringList captions{"Kan Grubu", "Mesleği", "Alan 3", "Alan 4", "Alan 5",
                               "Alan 6",    "Alan 7",  "Alan 8", "Alan 9", "Alan 10"};
    for (int i = 0; i < captions.size(); ++i)
        QVERIFY(Sql::exec(db, QStringLiteral("UPDATE CustomFields SET caption = ? WHERE name = ?"),
                          {captions.at(i), QStringLiteral("cf%1").arg(i + 1, 2, 10, QLatin1Char('0'))}));
    const qint64 sukru = ContactSeed::contact(
        db, {{"GsmNo", "5321112233"}, {"Ad", "Şükrü"}, {"Soyad", "Öztürkoğlu"}, {"Adres", "Gül Sok. No:5"},
             {"Sehir", "İzmir"}, {"Telefon", "02321234567"}, {"EMail", "sukru@ornek.com.tr"}, {"DGun", "15031980"},
             {"EvYil", "12062005"}, {"cf01", "0 Rh+"}, {"cf02", "Öğretmen"}});
    const qint64 ayse = ContactSeed::contact(
        db, {{"GsmNo", "5324445566"}, {"Ad", "Ayşe"}, {"Soyad", "Çağlar"}, {"Sehir", "Muğla"}, {"cf02", "Mühendis"}});
    const qint64 ismail =
        ContactSeed::contact(db, {{"GsmNo", "5321234560"}, {"Ad", "İsmail"}, {"Soyad", "Işıkoğlu"}, {"Sehir", "Çanakkale"}});
    const qint64 izmir = ContactSeed::group(db, QStringLiteral("İzmir Şube"));
    QVERIFY(ContactSeed::member(db, sukru, izmir) && ContactSeed::member(db, ayse, izmir));
    QVERIFY(ContactSeed::member(db, ismail, ContactSeed::group(db, QStringLiteral("Ankara"))));
    QVERIFY(ContactSeed::member(db, ayse, ContactSeed::group(db, QStringLiteral("../dışarı"))));
    ContactSeed::group(db, QStringLiteral("Boş"));

    // The delivery reports the simulated provider has for these packages.
    for (const auto &[msgid, type, when] : {std::tuple{"100001", "Gruplara SMS Gönder", "2024-03-01 10:15:00"},
                                            std::tuple{"100002", "Hızlı SMS", "2024-03-02 09:00:00"}})
        QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO GidenMesaj (msgid, msgtype, msgbody, msgdate) VALUES (?, ?, ?, ?)"),
                          {QString::fromUtf8(msgid), QString::fromUtf8(type), QStringLiteral("metin"),
                           QString::fromUtf8(when)}));

    for (const auto &[when, gsmno, msg] :
         {std::tuple{"2008-03-15 10:00:00", "5321111111", "Günaydın, BİLGİ istiyorum"},
          std::tuple{"2008-03-15 11:30:05", "5322222222", "Şehir: Çanakkale"},
          std::tuple{"2008-03-16 08:00:00", "5323333333", "=1+1"}})
        QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO int_msgbox (msgdate, gsmno, msg) VALUES (?, ?, ?)"),
                          {QString::fromUtf8(when), QString::fromUtf8(gsmno), QString::fromUtf8(msg)}));
}

// Runs an export, answering its questions as a user would (Yes, the file's
// name, Yes to making it); it has to end in the completion box.
void TestExports::answerAndExport(const QString &name, const std::function<void()> &start)
{
    ScriptedPrompt &prompt = m_app->prompt;
    prompt.clear();
    prompt.queueAnswer(Prompt::Answer::Yes);
    prompt.queuePath(file(name));
    prompt.queueAnswer(Prompt::Answer::Yes);
    start();
    QVERIFY2(prompt.last() && prompt.last()->text == u"Excel Dosyasına Veri Aktarımı Tamamlanmıştır",
             qPrintable(name + QStringLiteral(": ") + prompt.texts().join(u'|')));
    m_written << file(name);
}

void TestExports::exportPhoneBook()
{
    ScriptedPrompt &prompt = m_app->prompt;
    frmTelDef page(m_app->ctx);
    page.load();

    answerAndExport(QStringLiteral("kisiler.xlsx"), [&] { page.exportContacts(); });

    // The members are exported from the Gruplar tab, where they are read.
    auto *tabs = namedChild<QTabWidget>(&page, "SSTab1");
    QVERIFY(tabs);
    tabs->setCurrentIndex(tabs->indexOf(namedChild<QWidget>(&page, "tabGruplar")));
    auto *groups = namedChild<QTableView>(&page, "DataGrid2");
    QVERIFY(groups);
    for (int r = 0; r < page.groups()->rowCount(); ++r) {
        if (page.groups()->index(r, 1).data().toString() == u"İzmir Şube")
            groups->setCurrentIndex(page.groups()->index(r, 1));
    }
    answerAndExport(QStringLiteral("uyeler.xlsx"), [&] { page.exportMembers(); });

    const QString folder = file(QStringLiteral("gruplar"));
    QVERIFY(QDir().mkpath(folder));
    prompt.clear();
    prompt.queueAnswer(Prompt::Answer::Yes);
    prompt.queuePath(folder);
    page.exportEveryGroup();
    QCOMPARE(prompt.last()->text, QStringLiteral("Kayıt aktarma işlemi tamamlandı."));
    for (const QString &name : QDir(folder).entryList(QDir::Files))
        m_written << QDir(folder).filePath(name);
    for (const ScriptedPrompt::Shown &box : std::as_const(prompt.shown))
        QVERIFY2(box.icon != Prompt::Icon::Critical, qPrintable(box.text));
}

void TestExports::exportReports()
{
    SimulatorProcess sim;
    QVERIFY2(sim.start(), "the simulated provider did not start");
    m_app->useProvider(sim.url, 5000);

    const struct {
        frmSMSReport::Tab tab;
        const char *file;
    } tabs[] = {{frmSMSReport::PackageTab, "rapor-paket.xlsx"},
                {frmSMSReport::DateRangeTab, "rapor-tarih.xlsx"},
                {frmSMSReport::NumberTab, "rapor-numara.xlsx"}};
    for (const auto &t : tabs) {
        frmSMSReport page(m_app->ctx);
        page.load();
        if (t.tab == frmSMSReport::PackageTab) {
            namedChild<QTableView>(&page, "DataGrid1")->selectRow(1);
            page.raporGoruntule(frmSMSReport::PackageTab);
        } else if (t.tab == frmSMSReport::DateRangeTab) {
            namedChild<QTabWidget>(&page, "SSTab1")->setCurrentIndex(1);
            namedChild<QDateEdit>(&page, "DTPicker1")->setDate(QDate(2024, 3, 1));
            namedChild<QDateEdit>(&page, "DTPicker2")->setDate(QDate(2024, 3, 2));
            page.raporGoruntule(frmSMSReport::DateRangeTab);
        } else {
            namedChild<QTabWidget>(&page, "SSTab1")->setCurrentIndex(2);
            namedChild<QLineEdit>(&page, "Text21")->setText(QStringLiteral("5321234560"));
            namedChild<QDateEdit>(&page, "DTPicker3")->setDate(QDate(2024, 3, 1));
            page.NumaraRaporCek();
        }
        answerAndExport(QString::fromLatin1(t.file), [&] { page.ExceleGonder(t.tab); });
    }
}

void TestExports::exportReceived()
{
    frmInteractiveSMS inbox(m_app->ctx);
    inbox.load();
    answerAndExport(QStringLiteral("gelen.xlsx"), [&] { inbox.onExcel(); });

    frmInteractiveGraf query(m_app->ctx);
    QTRY_VERIFY(query.isFilled());
    query.form().DTPicker1->setDate(QDate(2008, 3, 15));
    query.form().DTPicker2->setDate(QDate(2008, 3, 15));
    query.onFiltrele();
    answerAndExport(QStringLiteral("sorgu.xlsx"), [&] { query.onExcel(); });
}

// What this program loads is what the real one loads, the test framework's
// own library aside: a fault that depends on the libraries in the process
// shows here as it would for the user.
void TestExports::sameLibrariesAsTheProgram()
{
    const QMap<QString, QString> real = sharedObjects(QStringLiteral(TEXTORIA_PROGRAM));
    QVERIFY2(real.contains(QStringLiteral("libQt6WebEngineCore.so.6")), "ldd of textoria failed");
    QMap<QString, QString> test = sharedObjects(QCoreApplication::applicationFilePath());
    QVERIFY(test.remove(QStringLiteral("libQt6Test.so.6")) == 1);
    QStringList missing;
    QStringList extra;
    for (auto it = real.cbegin(); it != real.cend(); ++it) {
        if (test.value(it.key()) != it.value())
            missing << it.key();
    }
    for (auto it = test.cbegin(); it != test.cend(); ++it) {
        if (!real.contains(it.key()))
            extra << it.key();
    }
    QVERIFY2(missing.isEmpty() && extra.isEmpty(),
             qPrintable(QStringLiteral("only textoria: %1; only the test: %2").arg(missing.join(u' '), extra.join(u' '))));
}

// One zip implementation in the process: no object the program loads, nor the
// program itself, defines a name the system's zip library defines, and every
// such name this process resolves lands in that library.
void TestExports::oneZipLibrary()
{
    const QMap<QString, QString> objects = sharedObjects(QStringLiteral(TEXTORIA_PROGRAM));
    const QString minizip = objects.value(QStringLiteral("libminizip.so.1"));
    QVERIFY2(!minizip.isEmpty(), "textoria does not load libminizip.so.1");
    QCOMPARE(minizip, QFileInfo(minizipFromCache()).canonicalFilePath());
    const QSet<QString> zipNames = definedSymbols(minizip);
    QVERIFY(zipNames.contains(QStringLiteral("zipOpen3")) && zipNames.contains(QStringLiteral("unzOpen2_64")));

    QStringList clashes;
    QStringList paths = objects.values();
    paths << QFileInfo(QStringLiteral(TEXTORIA_PROGRAM)).canonicalFilePath();
    for (const QString &path : std::as_const(paths)) {
        if (path == minizip)
            continue;
        const QSet<QString> shared = definedSymbols(path).intersect(zipNames);
        if (!shared.isEmpty())
            clashes << path + QStringLiteral(": ") + QStringList(shared.cbegin(), shared.cend()).join(u',');
    }
    QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join(u'\n')));

    for (const QString &name : zipNames) {
        void *symbol = dlsym(RTLD_DEFAULT, name.toLatin1().constData());
        Dl_info info{};
        QVERIFY2(symbol && dladdr(symbol, &info) && info.dli_fname, qPrintable(name));
        QVERIFY2(QFileInfo(QFile::decodeName(info.dli_fname)).canonicalFilePath() == minizip,
                 qPrintable(name + QStringLiteral(" resolves into ") + QFile::decodeName(info.dli_fname)));
    }
}

void TestExports::everyKindReadsBack_data()
{
    // Each file's first lines as LibreOffice shows them (the rest of each
    // file must read as the program's own reader reads it), and its line count.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<QStringList>>("first");
    QTest::addColumn<int>("lines");
    const QStringList phonebook{"GsmNo", "Ad",        "Soyad",   "Adres",  "Sehir",  "Telefon", "Fax",
                                "EMail", "DGun",      "EvYil",   "Kan Grubu", "Mesleği", "Alan 3", "Alan 4",
                                "Alan 5", "Alan 6",   "Alan 7",  "Alan 8", "Alan 9", "Alan 10"};
    const QStringList sukru{"5321112233", "Şükrü", "Öztürkoğlu", "Gül Sok. No:5", "İzmir", "02321234567", "",
                            "sukru@ornek.com.tr", "15031980", "12062005", "0 Rh+", "Öğretmen"};
    const QStringList ayse{"5324445566", "Ayşe", "Çağlar", "", "Muğla", "", "", "", "", "", "", "Mühendis"};
    const QStringList ismail{"5321234560", "İsmail", "Işıkoğlu", "", "Çanakkale"};
    using Lines = QList<QStringList>;
    QTest::newRow("contacts") << "kisiler.xlsx" << Lines{phonebook, sukru, ayse, ismail} << 4;
    QTest::newRow("group members") << "uyeler.xlsx" << Lines{phonebook, ayse, sukru} << 3;
    QTest::newRow("group İzmir Şube") << "gruplar/İzmir Şube.xlsx" << Lines{phonebook, ayse, sukru} << 3;
    QTest::newRow("group Ankara") << "gruplar/Ankara.xlsx" << Lines{phonebook, ismail} << 2;
    QTest::newRow("report package")
        << "rapor-paket.xlsx"
        << Lines{{"GsmNo", "Ad", "Soyad", "Durum"}, {"5321234560", "İsmail", "Işıkoğlu", "İletildi"}} << 11;
    QTest::newRow("report date range")
        << "rapor-tarih.xlsx"
        << Lines{{"MsgID", "GsmNo", "Ad", "Soyad", "Durum"}, {"100001-1", "5321234560", "İsmail", "Işıkoğlu", "İletildi"}}
        << 13;
    QTest::newRow("report number history")
        << "rapor-numara.xlsx" << Lines{{"MSGID", "Tarih"}, {"100001", "01.03.2024 10:15:00"}} << 3;
    QTest::newRow("inbox") << "gelen.xlsx"
                           << Lines{{"id", "msgdate", "gsmno", "msg"},
                                    {"3", "16.03.2008 08:00:00", "5323333333", "=1+1"},
                                    {"2", "15.03.2008 11:30:05", "5322222222", "Şehir: Çanakkale"},
                                    {"1", "15.03.2008 10:00:00", "5321111111", "Günaydın, BİLGİ istiyorum"}}
                           << 4;
    QTest::newRow("query window") << "sorgu.xlsx"
                                  << Lines{{"id", "msgdate", "gsmno", "msg"},
                                           {"2", "15.03.2008 11:30:05", "5322222222", "Şehir: Çanakkale"},
                                           {"1", "15.03.2008 10:00:00", "5321111111", "Günaydın, BİLGİ istiyorum"}}
                                  << 3;
}

void TestExports::everyKindReadsBack()
{
    QFETCH(QString, name);
    QFETCH(QList<QStringList>, first);
    QFETCH(int, lines);
    QVERIFY2(m_officeFailure.isEmpty(), qPrintable(m_officeFailure));
    const QString path = file(name);
    QVERIFY2(m_written.contains(path), qPrintable(QStringLiteral("not written: ") + m_written.join(u' ')));
    QVERIFY2(m_office.contains(path), "LibreOffice did not convert it");
    const QList<QStringList> office = squared(m_office.value(path));
    QCOMPARE(office.size(), lines);
    const QList<QStringList> expected = squared(first + QList<QStringList>{QStringList(office.first().size())});
    QCOMPARE(office.mid(0, first.size()), expected.mid(0, first.size()));
    QCOMPARE(office, squared(readerCells(path)));
}

// The file of every group with members, named after it and inside the folder
// chosen, and nothing else in it.
void TestExports::groupFilesStayInTheFolder()
{
    QStringList names = QDir(file(QStringLiteral("gruplar"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    names.sort();
    QCOMPARE(names, (QStringList{"Ankara.xlsx", "_dışarı.xlsx", "İzmir Şube.xlsx"}));
    QCOMPARE(squared(m_office.value(file(QStringLiteral("gruplar/_dışarı.xlsx")))).value(1).mid(0, 3),
             (QStringList{"5324445566", "Ayşe", "Çağlar"}));
    QCOMPARE(QDir(m_out.path()).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden), QStringList());
}

// With the system's zip library loaded first, ahead of everything the program
// links, an export still writes a workbook LibreOffice reads cell for cell.
void TestExports::preloadedZipLibrary()
{
    QVERIFY2(m_childOk, qPrintable(m_childOutput));
    QVERIFY2(m_childOutput.contains(QStringLiteral("first: ") + minizipFromCache()), qPrintable(m_childOutput));
    QVERIFY2(m_officeFailure.isEmpty(), qPrintable(m_officeFailure));
    QCOMPARE(squared(m_office.value(file(QStringLiteral("preloaded.xlsx")))), childCells);
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(childVariable))
        return childExport(qEnvironmentVariable(childVariable));
    QApplication app(argc, argv);
    TestExports test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_exports.moc"
