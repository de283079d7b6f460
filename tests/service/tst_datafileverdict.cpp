// What tells an older data file (a backup restored) or another one survives the
// loss of any one record kept beside data.mdb: the inbound marks and their second
// copy, the inbound spool, the held package ids of either program, the send
// journal. Each record is lost its own way (deleted, a folder or a pipe in its
// place, damaged, unreadable) or kept; the file in place is the same file, an
// older copy or another file. Whatever was lost, a record that knows and is left
// tells it; nothing lost makes the same file look older or another; and a word,
// once taken, is not said again to the same file.
#include "core/db/datafileidentity.h"
#include "core/db/heldpackageids.h"
#include "core/db/schema.h"
#include "core/db/sendtrace.h"
#include "core/db/sqlutil.h"
#include "core/platform/prompt.h"
#include "core/text/sharedprocs.h"
#include "service/datafileverdict.h"
#include "service/inboundmarks.h"
#include "service/inboundspool.h"
#include "service/sendjournal.h"
#include "service/servicefiles.h"
#include "service/servicejournal.h"
#include "support/filelimit.h"
#include "support/seededcases.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {
enum class Truth { Same, Older, Other };
enum class Loss { Kept, Deleted, Folder, Pipe, Damaged, Unreadable };
const QStringList LossNames{"kept", "deleted", "folder", "pipe", "damaged", "unreadable"};
const QStringList TruthNames{"same", "older", "other"};
// The records, in the order a case draws their losses.
const QStringList Records{"marks", "marks-copy", "spool", "held-pellora", "held-textoria", "journal"};

InboundMarks::Verdict expected(Truth truth)
{
    return truth == Truth::Older ? InboundMarks::Verdict::Older
           : truth == Truth::Other ? InboundMarks::Verdict::Other
                                   : InboundMarks::Verdict::Same;
}

QString verdictName(InboundMarks::Verdict v)
{
    return v == InboundMarks::Verdict::Older ? QStringLiteral("older")
           : v == InboundMarks::Verdict::Other ? QStringLiteral("other")
                                               : QStringLiteral("same");
}
} // namespace

class TestDataFileVerdict : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void anyOneRecordLeftTells_data();
    void anyOneRecordLeftTells();
    void generatedLossesNeverHideNorInvent();
    void theJournalsWordInTheFileTellsOnce();
    void aHeldIdWhoseSendIsGoneTellsAnOlderFile();
    void aHeldIdWrittenBeforeAStopTellsNothing_data();
    void aHeldIdWrittenBeforeAStopTellsNothing();
    void aHeldIdWhoseSendIsGoneTellsFromTheNextStart_data();
    void aHeldIdWhoseSendIsGoneTellsFromTheNextStart();
    void anIdleTickWritesNeitherCopy();
    void aGoneCopyIsWrittenAgainAtTheNextTick_data();
    void aGoneCopyIsWrittenAgainAtTheNextTick();
    void twoCopiesThatDisagree_data();
    void twoCopiesThatDisagree();
    void aFullDiskLeavesBothCopiesAsTheyWere();

private:
    QString path(const QString &record) const;
    QSqlDatabase open(const QString &name);
    void close(const QString &name);
    // The file's life up to the judging: named, backed up, a tick that stored,
    // every record written naming the file as it then was; then the file in
    // place made `truth`.
    void live(Truth truth);
    void lose(const QString &record, Loss loss);
    // The same file's life, with nothing waiting in the spool and no id held (the
    // journal names the file): the marks alone tell an older copy.
    void liveWithMarksAlone();
    // The morning's backup put in place of data.mdb.
    void restoreBackup();
    // What a tick's start says of the file in place (`settle`: and takes it in).
    InboundMarks::Verdict judge(bool settle = false);

    std::unique_ptr<QTemporaryDir> m_dir;
    int m_connections = 0;
};

void TestDataFileVerdict::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestDataFileVerdict::cleanup()
{
    m_dir.reset();
}

QString TestDataFileVerdict::path(const QString &record) const
{
    const ServiceFiles files{m_dir->path()};
    if (record == u"marks")
        return files.inboundPollMarks();
    if (record == u"marks-copy")
        return InboundMarks::copyOf(files.inboundPollMarks());
    if (record == u"spool")
        return files.inboundSpool();
    if (record == u"held-pellora")
        return HeldPackageIds::fileIn(m_dir->path(), SendTrace::ServiceTable);
    if (record == u"held-textoria")
        return HeldPackageIds::fileIn(m_dir->path(), SendTrace::TextoriaTable);
    if (record == u"journal")
        return SendJournal::fileIn(m_dir->path());
    return ServiceFiles{m_dir->path()}.database();
}

QSqlDatabase TestDataFileVerdict::open(const QString &name)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path(QStringLiteral("data.mdb")));
    if (!db.open())
        qWarning("data.mdb cannot be opened");
    return db;
}

void TestDataFileVerdict::close(const QString &name)
{
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
}

void TestDataFileVerdict::live(Truth truth)
{
    const QString backup = m_dir->filePath(QStringLiteral("yedek.mdb"));
    const QDateTime now(QDate(2026, 3, 6), QTime(10, 0));
    {
        QSqlDatabase db = open(QStringLiteral("live"));
        QVERIFY(Schema::create(db));
        QVERIFY(ServiceJournal(db).ensure());
        {
            InboundMarks first(path(QStringLiteral("marks")));
            first.look(db);
            QVERIFY(first.settle());
        }
        QVERIFY(Sql::exec(db, QStringLiteral("VACUUM INTO ?"), {backup})); // this morning's backup
        {
            InboundMarks storing(path(QStringLiteral("marks")));
            storing.look(db);
            QCOMPARE(storing.verdictFor(QStringLiteral("hesap"), 1), InboundMarks::Verdict::Same);
            QVERIFY(storing.settle());
            Sql::Transaction tx(db);
            QVERIFY(tx.begin());
            QString error;
            QVERIFY2(storing.riseOnce(db, &error), qPrintable(error));
            QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO int_msgbox (msgdate, gsmno, msg) VALUES (?, "
                                                 "'905321111111', 'b')"),
                              {DateTimeText(now)}));
            QVERIFY(tx.commit());
            storing.committed();
        }
        const auto file = DataFileIdentity::read(db);
        QVERIFY(file && file->counter == 1);
        // A message that could not be stored waits in the spool, naming the file as it was.
        QVERIFY(InboundSpool(path(QStringLiteral("spool")))
                    .write({{QStringLiteral("hesap"), QString(), QStringLiteral("905322222222"), QStringLiteral("c"),
                             now, QString(), true}},
                           *file));
        // A send of each program whose id is held (a log row its own): its trace's token is in the file.
        for (const QString &table : {SendTrace::ServiceTable, SendTrace::TextoriaTable}) {
            const QString token = QStringLiteral("token-") + table;
            QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO SendToken (tbl, trace, token) VALUES (?, 1, ?)"),
                              {table, token}));
            const QJsonObject held{{"table", table},        {"trace", 1},         {"log", 1},
                                   {"token", token},        {"msgid", "4711"},    {"msgtype", "Tebrik"},
                                   {"count", 1},            {"moment", DateTimeText(now)}, {"file", file->ident}};
            QFile out(path(table == SendTrace::ServiceTable ? QStringLiteral("held-pellora")
                                                            : QStringLiteral("held-textoria")));
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(QJsonDocument(held).toJson(QJsonDocument::Compact) + '\n');
        }
        // The journal's newest send named the file, and its package id came.
        SendJournal journal(path(QStringLiteral("journal")));
        SendJournal::Entry send{QStringLiteral("gonderim-1"), {}, {}, QStringLiteral("Gönderim"), QStringLiteral("Ajanda"),
                                QStringLiteral("m"), now, {}};
        send.file = file->ident;
        QString error;
        QVERIFY2(journal.begin(send, &error), qPrintable(error));
        QVERIFY2(journal.settle(send.token, SendOutcome::Taken, QStringLiteral("4712"), &error), qPrintable(error));
        QCOMPARE(SendJournal::lastFileNamed(m_dir->path()), std::optional<QString>(file->ident));
    }
    close(QStringLiteral("live"));
    if (truth == Truth::Same)
        return;
    QVERIFY(QFile::remove(path(QStringLiteral("data.mdb"))));
    QVERIFY(QFile::copy(backup, path(QStringLiteral("data.mdb")))); // Geri Yükle
    if (truth == Truth::Other) {
        // Another PC's file: an identity of its own, its counter far on.
        {
            QSqlDatabase db = open(QStringLiteral("other"));
            QVERIFY(Sql::exec(db, QStringLiteral("UPDATE DataFile SET ident = 'baska-pc', counter = 40, step = 'x'")));
        }
        close(QStringLiteral("other"));
    }
}

void TestDataFileVerdict::liveWithMarksAlone()
{
    live(Truth::Same);
    for (const QString &record : {QStringLiteral("spool"), QStringLiteral("held-pellora"), QStringLiteral("held-textoria")})
        lose(record, Loss::Deleted);
}

void TestDataFileVerdict::restoreBackup()
{
    QVERIFY(QFile::remove(path(QStringLiteral("data.mdb"))));
    QVERIFY(QFile::copy(m_dir->filePath(QStringLiteral("yedek.mdb")), path(QStringLiteral("data.mdb"))));
}

void TestDataFileVerdict::lose(const QString &record, Loss loss)
{
    const QString at = path(record);
    const QByteArray name = QFile::encodeName(at);
    if (loss == Loss::Kept)
        return;
    if (QFileInfo(at).isDir())
        QVERIFY(QDir(at).removeRecursively());
    else
        QFile::remove(at);
    switch (loss) {
    case Loss::Kept:
    case Loss::Deleted:
        break;
    case Loss::Folder:
        QVERIFY(QDir().mkdir(at));
        break;
    case Loss::Pipe:
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
        break;
    case Loss::Damaged: {
        QFile out(at);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("\x01\xff{yar\n");
        break;
    }
    case Loss::Unreadable:
        // A file whose reading fails (left by another user, a disk error).
        QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), at));
        break;
    }
}

InboundMarks::Verdict TestDataFileVerdict::judge(bool settle)
{
    const QString name = QStringLiteral("judge%1").arg(++m_connections);
    InboundMarks::Verdict verdict;
    {
        QSqlDatabase db = open(name);
        InboundMarks marks(path(QStringLiteral("marks")));
        marks.look(db);
        verdict = marks.verdictFor(QStringLiteral("hesap"), 1);
        if (settle && !marks.settle())
            qWarning("the verdict cannot be taken in");
    }
    close(name);
    return verdict;
}

void TestDataFileVerdict::anyOneRecordLeftTells_data()
{
    QTest::addColumn<int>("truth");
    QTest::addColumn<QString>("left"); // the one record kept; every other lost as `loss`
    QTest::addColumn<int>("loss");
    for (const Truth truth : {Truth::Older, Truth::Other}) {
        for (const QString &left : Records) {
            if (truth == Truth::Older && left == u"journal")
                continue; // its file names only the identity: its word comes with its making good (below)
            for (const Loss loss : {Loss::Deleted, Loss::Folder, Loss::Pipe, Loss::Unreadable})
                QTest::addRow("%s, only %s left, the rest %s", qPrintable(TruthNames.at(int(truth))), qPrintable(left),
                              qPrintable(LossNames.at(int(loss))))
                    << int(truth) << left << int(loss);
        }
    }
}

void TestDataFileVerdict::anyOneRecordLeftTells()
{
    QFETCH(int, truth);
    QFETCH(QString, left);
    QFETCH(int, loss);
    live(Truth(truth));
    for (const QString &record : Records) {
        if (record != left)
            lose(record, Loss(loss));
    }
    QCOMPARE(verdictName(judge(true)), verdictName(expected(Truth(truth))));
    // Taken in: the same file hears it no more.
    QCOMPARE(verdictName(judge()), verdictName(InboundMarks::Verdict::Same));
}

void TestDataFileVerdict::generatedLossesNeverHideNorInvent()
{
    SeededCases generated("DATAFILE_VERDICT_SEED", "DATAFILE_VERDICT_CASES", 40);
    for (int i = 0; i < generated.cases; ++i) {
        const Truth truth = Truth(generated.random.bounded(3));
        QList<Loss> losses;
        QStringList said;
        for (qsizetype r = 0; r < Records.size(); ++r) {
            // Kept half the time, else lost one of five ways.
            const int draw = int(generated.random.bounded(10));
            losses << (draw < 5 ? Loss::Kept : Loss(draw - 4));
            said << Records.at(r) + QLatin1Char('=') + LossNames.at(int(losses.last()));
        }
        const QString what = QStringLiteral("case %1 of seed %2: %3; %4")
                                 .arg(i)
                                 .arg(generated.seed)
                                 .arg(TruthNames.at(int(truth)), said.join(QLatin1Char(' ')));
        init();
        live(truth);
        for (qsizetype r = 0; r < Records.size(); ++r)
            lose(Records.at(r), losses.at(r));
        if (QTest::currentTestFailed())
            return;
        // Who knows: every record but the journal's file knows an older copy by
        // itself; every one knows another file.
        bool told = false;
        for (qsizetype r = 0; r < Records.size(); ++r)
            told = told || (losses.at(r) == Loss::Kept && (truth == Truth::Other || Records.at(r) != u"journal"));
        const InboundMarks::Verdict want = told ? expected(truth) : InboundMarks::Verdict::Same;
        const InboundMarks::Verdict got = judge(true);
        QVERIFY2(got == want, qPrintable(QStringLiteral("%1: said %2, not %3").arg(what, verdictName(got), verdictName(want))));
        const InboundMarks::Verdict again = judge();
        QVERIFY2(again == InboundMarks::Verdict::Same,
                 qPrintable(QStringLiteral("%1: said %2 again once taken in").arg(what, verdictName(again))));
    }
}

// The send journal's making good found a send of this file that the file lacks:
// the word it left in the file tells an older copy with every record beside the
// file gone, and once taken it is gone.
void TestDataFileVerdict::theJournalsWordInTheFileTellsOnce()
{
    live(Truth::Older);
    for (const QString &record : Records)
        lose(record, Loss::Deleted);
    {
        QSqlDatabase db = open(QStringLiteral("word"));
        const QDateTime now(QDate(2026, 3, 6), QTime(11, 0));
        QVERIFY(ServiceJournal(db).add(ServiceJournal::FileOlderThanSends, QString(), now.date(), QString(), now));
    }
    close(QStringLiteral("word"));
    QCOMPARE(verdictName(judge(true)), verdictName(InboundMarks::Verdict::Older));
    QCOMPARE(verdictName(judge()), verdictName(InboundMarks::Verdict::Same));
}

// Each program's held id whose send the file no longer holds (its trace and log
// row both gone) tells an older copy; one whose trace is settled into its log row
// (a stop between the file's write and the held file's) does not.
void TestDataFileVerdict::aHeldIdWhoseSendIsGoneTellsAnOlderFile()
{
    live(Truth::Same);
    for (const QString &record : Records) {
        if (!record.startsWith(QLatin1String("held")))
            lose(record, Loss::Deleted);
    }
    {
        QSqlDatabase db = open(QStringLiteral("settled"));
        QVERIFY(Sql::exec(db, QStringLiteral("DELETE FROM SendToken")));
        for (const QString &table : {SendTrace::ServiceTable, SendTrace::TextoriaTable})
            QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO GidenMesaj (msgid, msgtype, msgbody, msgdate, sendid) "
                                                 "VALUES ('4711', 'Tebrik', 'm', '2026-03-06 10:00:00', ?)"),
                              {QStringLiteral("token-") + table}));
    }
    close(QStringLiteral("settled"));
    QCOMPARE(verdictName(judge()), verdictName(InboundMarks::Verdict::Same));
    {
        QSqlDatabase db = open(QStringLiteral("gone"));
        QVERIFY(Sql::exec(db, QStringLiteral("DELETE FROM GidenMesaj")));
    }
    close(QStringLiteral("gone"));
    QCOMPARE(verdictName(judge(true)), verdictName(InboundMarks::Verdict::Older));
    QCOMPARE(verdictName(judge()), verdictName(InboundMarks::Verdict::Same));
}

// A program stopped after a held id was written into its send's rows but before
// the held file was written anew: the next tick or start finds the id still
// held, its trace settled away (and, for a send with a log row, that row bearing
// its token). That is the same file, not an older one: nothing tells the inbound
// side otherwise, neither the held file read as it is nor the next start's
// writing of what it holds. (A send without a log row, an MMS, leaves nothing in
// the file once settled: its held id can tell nothing either way.)
void TestDataFileVerdict::aHeldIdWrittenBeforeAStopTellsNothing_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("logRow");
    QTest::addColumn<bool>("nextStart"); // the next start writes what is held
    for (const QString &table : {SendTrace::ServiceTable, SendTrace::TextoriaTable}) {
        for (const bool logRow : {true, false}) {
            for (const bool nextStart : {false, true}) {
                if (nextStart && table == SendTrace::TextoriaTable)
                    continue; // Textoria's start keeps no word for the inbound side
                QTest::addRow("%s, %s, %s", qPrintable(table), logRow ? "log row" : "no log row",
                              nextStart ? "written at the next start" : "as left")
                    << table << logRow << nextStart;
            }
        }
    }
}

void TestDataFileVerdict::aHeldIdWrittenBeforeAStopTellsNothing()
{
    QFETCH(QString, table);
    QFETCH(bool, logRow);
    QFETCH(bool, nextStart);
    live(Truth::Same);
    for (const QString &record : {QStringLiteral("held-pellora"), QStringLiteral("held-textoria")})
        lose(record, Loss::Deleted);
    const QString heldFile = path(table == SendTrace::ServiceTable ? QStringLiteral("held-pellora")
                                                                   : QStringLiteral("held-textoria"));
    const QDateTime now(QDate(2026, 3, 6), QTime(10, 30));
    {
        QSqlDatabase db = open(QStringLiteral("stopped"));
        SendTrace trace(db, table);
        const auto send = trace.begin(QStringLiteral("Tebrik"), QStringLiteral("İyi ki doğdun"), 1, now, logRow);
        QVERIFY(send);
        QVERIFY(trace.settle(*send, SendOutcome::Taken, QStringLiteral("4713")));
        const QJsonObject held{{"table", table}, {"trace", send->id}, {"log", send->logId},
                               {"token", send->token}, {"msgid", "4713"}, {"msgtype", "Tebrik"}, {"count", 1},
                               {"moment", DateTimeText(now)}, {"file", DataFileIdentity::read(db)->ident}};
        QFile out(heldFile);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(QJsonDocument(held).toJson(QJsonDocument::Compact) + '\n');
        out.close();
        if (nextStart) {
            HeldPackageIds ids(heldFile);
            ScriptedPrompt prompt;
            WriteHeldPackageIds(db, ids, prompt);
        }
    }
    close(QStringLiteral("stopped"));
    QCOMPARE(verdictName(judge()), verdictName(InboundMarks::Verdict::Same));
}

// Pellora's next start writes what it holds: an id whose send (with its log row)
// the file lacks is kept as lost and goes from the held file, and what it told
// stays in the file for the inbound side. An MMS's (no log row) tells nothing.
void TestDataFileVerdict::aHeldIdWhoseSendIsGoneTellsFromTheNextStart_data()
{
    QTest::addColumn<bool>("logRow");
    QTest::addRow("a send with a log row") << true;
    QTest::addRow("an MMS") << false;
}

void TestDataFileVerdict::aHeldIdWhoseSendIsGoneTellsFromTheNextStart()
{
    QFETCH(bool, logRow);
    liveWithMarksAlone();
    for (const QString &record : {QStringLiteral("marks"), QStringLiteral("marks-copy")})
        lose(record, Loss::Deleted);
    const QString heldFile = path(QStringLiteral("held-pellora"));
    {
        QSqlDatabase db = open(QStringLiteral("start"));
        const QJsonObject held{{"table", SendTrace::ServiceTable}, {"trace", 5}, {"log", logRow ? 9 : 0},
                               {"token", "yedekten-sonra"}, {"msgid", "4714"}, {"msgtype", "Tebrik"}, {"count", 1},
                               {"moment", "2026-03-06 10:45:00"}, {"file", DataFileIdentity::read(db)->ident}};
        QFile out(heldFile);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(QJsonDocument(held).toJson(QJsonDocument::Compact) + '\n');
        out.close();
        HeldPackageIds ids(heldFile);
        ScriptedPrompt prompt;
        QVERIFY(WriteHeldPackageIds(db, ids, prompt));
    }
    close(QStringLiteral("start"));
    QCOMPARE(HeldPackageIds::peek(heldFile).value_or(QList<HeldPackageIds::Held>{{}}).size(), 0);
    QCOMPARE(verdictName(judge(true)), logRow ? QStringLiteral("older") : QStringLiteral("same"));
    QCOMPARE(verdictName(judge()), verdictName(InboundMarks::Verdict::Same));
}

// A tick that finds the file as the marks name it and stores nothing leaves both
// copies as they are (neither is written anew: each keeps its inode).
void TestDataFileVerdict::anIdleTickWritesNeitherCopy()
{
    live(Truth::Same);
    const auto inode = [this](const QString &record) {
        struct stat st {};
        return ::stat(QFile::encodeName(path(record)).constData(), &st) == 0 ? qint64(st.st_ino) : qint64(-1);
    };
    const qint64 marks = inode(QStringLiteral("marks"));
    const qint64 copy = inode(QStringLiteral("marks-copy"));
    QVERIFY(marks > 0 && copy > 0);
    QCOMPARE(verdictName(judge(true)), verdictName(InboundMarks::Verdict::Same));
    QCOMPARE(inode(QStringLiteral("marks")), marks);
    QCOMPARE(inode(QStringLiteral("marks-copy")), copy);
}

// A folder of the version that kept the marks once (no second copy), or one copy
// deleted: the next tick, idle as it may be, writes it again from the other, not
// the next store, which may be days away. A backup restored later is told with
// the other copy lost then (nothing waits in the spool, no id is held, and the
// journal names the file: the marks alone tell).
void TestDataFileVerdict::aGoneCopyIsWrittenAgainAtTheNextTick_data()
{
    QTest::addColumn<QString>("gone");  // before the idle tick
    QTest::addColumn<QString>("later"); // with the backup restored
    QTest::addColumn<int>("loss");      // how the second is lost
    for (const Loss loss : {Loss::Deleted, Loss::Folder, Loss::Unreadable}) {
        QTest::addRow("an earlier version's folder, then the marks %s", qPrintable(LossNames.at(int(loss))))
            << QStringLiteral("marks-copy") << QStringLiteral("marks") << int(loss);
        QTest::addRow("the marks deleted, then their copy %s", qPrintable(LossNames.at(int(loss))))
            << QStringLiteral("marks") << QStringLiteral("marks-copy") << int(loss);
    }
}

void TestDataFileVerdict::aGoneCopyIsWrittenAgainAtTheNextTick()
{
    QFETCH(QString, gone);
    QFETCH(QString, later);
    QFETCH(int, loss);
    liveWithMarksAlone();
    lose(gone, Loss::Deleted);
    QCOMPARE(verdictName(judge(true)), verdictName(InboundMarks::Verdict::Same));
    QVERIFY(QFileInfo(path(gone)).isFile());
    restoreBackup();
    lose(later, Loss(loss));
    QCOMPARE(verdictName(judge()), verdictName(InboundMarks::Verdict::Older));
}

// The two copies disagree: a kill between their writes (the rise written to the
// first and not to the second, the store not committed then; the settle after a
// committed store written to the first only), or a copy put in from a folder of
// earlier days (an older state of this file, another file's). The first copy,
// read whole, is the marks: the same file is the same file, and a backup restored
// is told older. After a kill the second, read alone, says the same, and tells the
// backup by itself.
void TestDataFileVerdict::twoCopiesThatDisagree_data()
{
    QTest::addColumn<QString>("first");  // the marks' text: %1 the file's identity, %2 its step, %3 the rise's
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("committed"); // the store committed: the file's counter rose to 2
    QTest::addColumn<bool>("killed");    // left by a kill: the second copy is ours
    const QString now1 = QStringLiteral("{\"file\":\"%1\",\"now\":{\"counter\":1,\"step\":\"%2\"}}");
    const QString rise = QStringLiteral("{\"file\":\"%1\",\"now\":{\"counter\":2,\"step\":\"%3\"},"
                                        "\"before\":{\"counter\":1,\"step\":\"%2\"}}");
    const QString now2 = QStringLiteral("{\"file\":\"%1\",\"now\":{\"counter\":2,\"step\":\"%3\"}}");
    const QString stale = QStringLiteral("{\"file\":\"%1\",\"now\":{\"counter\":0,\"step\":\"eski\"}}");
    const QString foreign = QStringLiteral("{\"file\":\"baska-pc\",\"now\":{\"counter\":9,\"step\":\"x\"}}");
    QTest::addRow("killed between the rise's writes") << rise << now1 << false << true;
    QTest::addRow("killed between the settle's writes") << now2 << rise << true << true;
    QTest::addRow("a copy of an older state put in") << now1 << stale << false << false;
    QTest::addRow("another file's copy put in") << now1 << foreign << false << false;
}

void TestDataFileVerdict::twoCopiesThatDisagree()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, committed);
    QFETCH(bool, killed);
    liveWithMarksAlone();
    const QString step = DataFileIdentity::newMark();
    DataFileIdentity::Id file;
    {
        QSqlDatabase db = open(QStringLiteral("kill"));
        file = *DataFileIdentity::read(db);
        if (committed)
            QVERIFY(DataFileIdentity::raise(db, step));
    }
    close(QStringLiteral("kill"));
    const auto put = [&](const QString &record, const QString &text) {
        lose(record, Loss::Deleted);
        QFile out(path(record));
        QVERIFY(out.open(QIODevice::WriteOnly));
        QString marks = text;
        marks.replace(QLatin1String("%1"), file.ident).replace(QLatin1String("%2"), file.step).replace(QLatin1String("%3"), step);
        out.write(marks.toUtf8());
    };
    put(QStringLiteral("marks"), first);
    put(QStringLiteral("marks-copy"), second);
    QCOMPARE(verdictName(judge()), verdictName(InboundMarks::Verdict::Same));
    if (killed) {
        lose(QStringLiteral("marks"), Loss::Unreadable);
        QCOMPARE(verdictName(judge()), verdictName(InboundMarks::Verdict::Same));
        put(QStringLiteral("marks"), first);
    }
    // A backup from before both restored.
    restoreBackup();
    QCOMPARE(verdictName(judge()), verdictName(InboundMarks::Verdict::Older));
    if (killed) {
        lose(QStringLiteral("marks"), Loss::Deleted);
        QCOMPARE(verdictName(judge()), verdictName(InboundMarks::Verdict::Older));
    }
}

// A tick whose rise neither copy can take (a full disk) leaves both as they were
// and the counter where they name it: a backup restored afterwards is still told.
void TestDataFileVerdict::aFullDiskLeavesBothCopiesAsTheyWere()
{
    live(Truth::Same);
    const auto bytes = [this](const QString &record) {
        QFile f(path(record));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    };
    const QByteArray marks = bytes(QStringLiteral("marks"));
    const QByteArray copy = bytes(QStringLiteral("marks-copy"));
    QVERIFY(marks.contains("\"counter\":1"));
    QCOMPARE(copy, marks);
    {
        QSqlDatabase db = open(QStringLiteral("full"));
        InboundMarks tick(path(QStringLiteral("marks")));
        tick.look(db);
        QCOMPARE(verdictName(tick.verdictFor(QStringLiteral("hesap"), 1)), verdictName(InboundMarks::Verdict::Same));
        QVERIFY(tick.settle());
        Sql::Transaction tx(db);
        QVERIFY(tx.begin());
        withFileLimit(8, [&] {
            QString error;
            QVERIFY2(tick.riseOnce(db, &error), qPrintable(error));
        });
        QVERIFY(tx.commit());
        QCOMPARE(DataFileIdentity::read(db)->counter, 1);
    }
    close(QStringLiteral("full"));
    QCOMPARE(bytes(QStringLiteral("marks")), marks);
    QCOMPARE(bytes(QStringLiteral("marks-copy")), copy);
    QCOMPARE(verdictName(judge()), verdictName(InboundMarks::Verdict::Same));
}

QTEST_GUILESS_MAIN(TestDataFileVerdict)
#include "tst_datafileverdict.moc"
