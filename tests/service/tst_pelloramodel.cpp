// The real program driven through random sequences of what happens to a PC, each
// checked against a model of what must hold whatever happened: reminders coming
// due, messages coming in (with and without the service's ids), polls whose reply
// is lost, the provider taking, refusing or never answering, kill -9 and SIGTERM at
// any moment, backups taken (also while Pellora runs), restores of this PC's older
// backups and of another PC's file, the clock jumping days and a year either way,
// and before a run one record beside data.mdb (the inbound marks or their second
// copy, the spool, the send journal, either program's held ids) lost one way:
// deleted, a folder or a pipe in its place, or a file that cannot be read (drawn
// apart from the rest, so a seed's other steps stay as they were). What was put
// in a record's place is taken away before the next draw (one record at a time);
// an unreadable journal or spool had its file set aside, and gets it back. And a
// sent journal past its bound (a few subjects remembered, drawn apart too).
// Drawn apart too: how the provider writes its lists (the ids kept, numbered per
// day or left out, for the whole sequence; the read list's dates as given, left
// out, in another form or stamped with the moment of the listing, drawn again
// before runs), and the version whose data folder the sequence starts from (this
// one's, the version without records, the one that kept no dates, the one that
// kept messages by their date texts), made from two messages this version stored.
// And a second PC (its own data folder and Pellora) polling the same inbound
// account alongside a run (drawn apart too).
//
// What must hold (the model): every reply went at most once, and every reminder
// at most once while the send journal stood (a journal deleted or replaced takes
// with it the only record of which reminders went: from then on each may go once
// more), each taken or of unknown outcome, unless the sent journal had forgotten
// it when a data file was put in place (a restore Textoria's question called
// older than the journal remembers, or another file); each due reminder in the
// file in place went;
// every package number the provider gave sits on one log row at most, the row of a
// send that asked for it; no received message is stored twice, and each that came
// after the last restore is stored, or said in notices.log. With a second PC: no
// message that came while both files had seen the account shared is answered by
// both, and until a second PC has run, this PC's file never says the account is shared.
//
// A sequence is its seed: PELLORA_MODEL_SEED replays one (with PELLORA_MODEL_STEPS
// steps, 6 when unset); unset, CI runs a few fixed seeds (PELLORA_MODEL_SEEDS=N runs N
// more, from 100), and seed 0, a scripted
// sequence the model must catch if the journal were ignored. A failure names its
// seed and what happened.
#include "pelloraprocessfixture.h"
#include "support/childsignal.h"

#include "core/db/database.h"
#include "core/db/sentjournalfile.h"
#include "core/db/sharedaccount.h"
#include "core/db/sqlutil.h"
#include "service/sendjournal.h"
#include "core/net/gatewayprotocol.h"
#include "core/text/sharedprocs.h"
#include "core/net/inboundservice.h"
#include "provider-sim/siminbound.h"
#include "service/inboundknown.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>

namespace {
const QString Account = QStringLiteral("gelen");
constexpr int Patience = 120000;

// The numbers a gateway request went to.
QStringList numbersOf(const QJsonObject &parsed)
{
    QStringList out;
    for (const QJsonValue &m : parsed.value(QStringLiteral("messages")).toArray())
        out << m.toObject().value(QStringLiteral("number")).toString().right(10);
    for (const QJsonValue &n : parsed.value(QStringLiteral("numbers")).toArray())
        out << n.toString().right(10);
    return out;
}

bool refusedReply(const ProviderSimulator::LogEntry &e)
{
    static const QStringList codes{"01", "02", "03", "04", "05"};
    if (e.replyBody.startsWith(QLatin1String("ID")))
        return false;
    return codes.contains(e.replyBody.trimmed()) || (e.replyStatus >= 400 && e.replyStatus < 500);
}
} // namespace

// The sequence's choices: from the seed, or (seed 0) from a script first, so one
// sequence the model must catch is always among those run.
class Chooser
{
public:
    Chooser(quint32 seed, QList<int> script) : m_rng(seed), m_script(std::move(script)) {}
    int pick(int bound) { return m_script.isEmpty() ? int(m_rng.bounded(bound)) : m_script.takeFirst(); }
    int pick(int lowest, int bound) { return m_script.isEmpty() ? int(m_rng.bounded(lowest, bound)) : m_script.takeFirst(); }

private:
    QRandomGenerator m_rng;
    QList<int> m_script;
};

class TestPelloraModel : public PelloraProcessFixture
{
    Q_OBJECT

private slots:
    void init() { setUpFolder(); }
    void cleanup()
    {
        m_second.reset();
        m_secondConfig.reset();
        tearDownFolder();
    }
    void sequencesHoldTheModel_data();
    void sequencesHoldTheModel();

private:
    struct Model
    {
        QDateTime now;
        QStringList reminders;        // numbers of the reminders ever entered
        QStringList senders;          // of the inbound messages ever queued
        QStringList sinceRestore;     // senders queued since the last restore
        QStringList backups;          // files taken
        QList<qsizetype> journalLost; // where the provider's log stood when the journal was lost
        QStringList putInPlace;       // what stands in a record's place now
        QHash<QString, QString> setAside; // a record's file set aside -> its place
        int next = 0;
        QStringList steps;            // what happened, for the failure's words
        // Numbers that may be sent to again: sent before a data file was put in place
        // (by a restore that Textoria's question said was older than the journal
        // remembers, or behind the programs' backs) and no longer named by the
        // journal, past its bound.
        QSet<QString> mayRepeat;
        // The second PC: whether it has run yet, and the senders queued while both
        // files had seen the account shared, with the steps they came in.
        bool secondRan = false;
        QList<QPair<QString, int>> queuedAt; // sender, step
        QList<bool> bothSeenAt;              // per step, before its run
    };

    QString dataFile() const { return QDir(homePath()).filePath(QStringLiteral("data.mdb")); }
    void replaceDataFile(const QString &with, bool anotherPc, Model &model);
    // A copy of data.mdb as it is now (also while Pellora runs), kept for a restore.
    void takeBackup(Model &model, const QString &what)
    {
        const QString backup = QDir(homePath()).filePath(QStringLiteral("yedek-%1.mdb").arg(model.backups.size()));
        QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("VACUUM INTO ?"), {backup}));
        model.backups << backup;
        model.steps << what;
    }
    void runSegment(ProviderSimulator &sim, Chooser &rng, Model &model, bool withSecond = false);
    // The second PC's folder: a file of its own (another identity) on the same account.
    void makeSecondPc();
    bool onSecondFile(const std::function<bool(const QSqlDatabase &)> &use) { return onDataFileIn(m_second->path(), use); }
    std::optional<SharedAccount::State> sharedOn(const QSqlDatabase &db)
    {
        return SharedAccount::load(db, Account);
    }
    std::unique_ptr<QTemporaryDir> m_second, m_secondConfig;
    // Before a run: what the last draw put in a record's place taken away, then
    // one record beside data.mdb lost one way, or none.
    void loseRecords(QRandomGenerator &records, const ProviderSimulator &sim, Model &model);
    void repairRecords(Model &model);
    // Before a run: the read list's dates written another way (or left).
    void renderDates(QRandomGenerator &renderings, ProviderSimulator &sim, Model &model);
    // The folder as an earlier version left it: two messages stored and answered,
    // then its known set in that version's form.
    void startFromEarlierVersion(int version, ProviderSimulator &sim, Model &model);
    void check(const ProviderSimulator &sim, const Model &model, quint32 seed);
    // The numbers sent to so far that the sent journal no longer names (read where
    // it is: set aside for a while by the model, or nothing of it when something
    // else stands in its place).
    QSet<QString> forgottenNumbers(const ProviderSimulator &sim, const Model &model)
    {
        QSet<QString> out;
        for (const auto &entry : sim.log()) {
            if (entry.service == QLatin1String("gateway"))
                for (const QString &n : numbersOf(entry.parsed))
                    out.insert(n);
        }
        const QString place = SendJournal::fileIn(homePath());
        const QString file = model.setAside.key(place, place);
        if (!QFileInfo(file).isFile() || QFileInfo(file).isSymLink())
            return out;
        SendJournal journal(file);
        for (const SendJournal::Entry &e : journal.entries())
            for (const SendJournal::Subject &s : e.subjects)
                out.remove(s.number.right(10));
        return out;
    }
};

void TestPelloraModel::sequencesHoldTheModel_data()
{
    QTest::addColumn<quint32>("seed");
    bool given = false;
    const quint32 seed = qEnvironmentVariable("PELLORA_MODEL_SEED").toUInt(&given);
    if (given) {
        QTest::addRow("seed %u", seed) << seed;
        return;
    }
    for (const quint32 s : {0u, 7u, 19u, 29u, 42u}) // 29: a journal past its bound
        QTest::addRow("seed %u", s) << s;
    // PELLORA_MODEL_SEEDS=N: seeds 100 to 100+N-1 besides.
    const int more = qEnvironmentVariableIntValue("PELLORA_MODEL_SEEDS");
    for (int s = 0; s < more; ++s)
        QTest::addRow("seed %u", 100u + quint32(s)) << 100u + quint32(s);
}

void TestPelloraModel::replaceDataFile(const QString &with, bool anotherPc, Model &model)
{
    Db::CloseDatabase();
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(dataFile() + suffix);
    QVERIFY(QFile::copy(with, dataFile()));
    QFile::setPermissions(dataFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    Db::adoptReplacedFile();
    QVERIFY(Db::OpenDatabase());
    if (anotherPc) {
        // Another PC's file: its own identity and counter, its own inbox, and
        // nothing of what this PC stored known to it.
        const QSqlDatabase db = Db::DbConnection();
        QVERIFY(Sql::exec(db, QStringLiteral("UPDATE DataFile SET ident = ?, counter = counter + 50, step = ?"),
                          {QStringLiteral("baska-pc-%1").arg(model.next), QStringLiteral("adim-%1").arg(model.next)}));
        QVERIFY(Sql::exec(db, QStringLiteral("DELETE FROM int_msgbox")));
        QVERIFY(Sql::exec(db, QStringLiteral("DELETE FROM int_return")));
        QVERIFY(Sql::exec(db, QStringLiteral("DELETE FROM InboundKnown")));
        ++model.next;
    }
    model.sinceRestore.clear();
}

void TestPelloraModel::repairRecords(Model &model)
{
    for (const QString &junk : std::as_const(model.putInPlace)) {
        // Only what still stands there: a journal set aside by Pellora has a new
        // file of Pellora's in its place, which stays.
        const QFileInfo there(junk);
        if (there.isDir() && !there.isSymLink())
            QVERIFY(QDir(junk).removeRecursively());
        else if (there.isSymLink() || (there.exists() && !there.isFile()))
            QVERIFY(QFile::remove(junk));
    }
    model.putInPlace.clear();
    for (auto it = model.setAside.cbegin(); it != model.setAside.cend(); ++it)
        QVERIFY(QFile::rename(it.key(), it.value()));
    model.setAside.clear();
}

void TestPelloraModel::loseRecords(QRandomGenerator &records, const ProviderSimulator &sim, Model &model)
{
    repairRecords(model);
    if (QTest::currentTestFailed())
        return;
    static const QStringList files{QStringLiteral("pellora-inbound.marks"), QStringLiteral("pellora-inbound.marks-copy"),
                                   QStringLiteral("pellora-inbound.spool"), QStringLiteral("pellora-sent-journal.db"),
                                   QStringLiteral("pellora-held-package-ids.json"), QStringLiteral("held-package-ids.json")};
    static const QStringList losses{QStringLiteral("deleted"), QStringLiteral("a folder"), QStringLiteral("a pipe"),
                                    QStringLiteral("unreadable")};
    // Half the runs lose nothing.
    const int draw = int(records.bounded(2 * files.size()));
    if (draw >= files.size())
        return;
    const QString name = files.at(draw);
    const QString file = QDir(homePath()).filePath(name);
    QString loss = losses.at(int(records.bounded(losses.size())));
    // What only the spool or held ids hold (messages, package ids) is never in
    // the model's hands to destroy: there, when they hold something, it is made
    // unreadable for a while instead.
    const bool holds = QFileInfo::exists(file);
    if ((name.contains(QLatin1String("spool")) || name.contains(QLatin1String("held"))) && holds)
        loss = losses.last();
    if (loss == losses.last() && holds && !name.contains(QLatin1String("marks"))) {
        // An unreadable journal or spool holds Pellora's work until it reads: its
        // file comes back at the next draw.
        const QString aside = file + QStringLiteral(".aside");
        QVERIFY(QFile::rename(file, aside));
        model.setAside.insert(aside, file);
    } else if (QFileInfo(file).isDir()) {
        QVERIFY(QDir(file).removeRecursively());
    } else {
        QFile::remove(file);
    }
    if (name == QLatin1String("pellora-sent-journal.db") && loss != losses.last())
        model.journalLost << sim.log().size();
    if (loss == losses.at(1))
        QVERIFY(QDir().mkdir(file));
    else if (loss == losses.at(2))
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    else if (loss == losses.last())
        QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), file));
    if (loss != losses.first())
        model.putInPlace << file;
    model.steps << QStringLiteral("%1 %2").arg(name, loss);
}

namespace {
const QStringList DateRenderings{QString(), QStringLiteral("datesAbsent"), QStringLiteral("datesReformatted"),
                                 QStringLiteral("datesRestamped")};
const QStringList IdRenderings{QString(), QStringLiteral("idsRenumbered"), QStringLiteral("idsAbsent")};
const QStringList EarlierVersions{QStringLiteral("this version's"), QStringLiteral("the version without records"),
                                  QStringLiteral("the version without dates"), QStringLiteral("the version of dated messages")};

// What the account has read, as the provider lists it now.
InboundMessageList readList(const ProviderSimulator &sim)
{
    QNetworkAccessManager net;
    QNetworkRequest request(sim.baseUrl().resolved(QUrl(QStringLiteral("/xmlapi.aspx"))));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/xml"));
    QNetworkReply *reply = net.post(request, QByteArrayLiteral("<GathrixMain><UserName>gelen</UserName><PassWord>"
                                                               "gelen123</PassWord><Action>0</Action><List>REC "
                                                               "READ</List></GathrixMain>"));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    reply->deleteLater();
    return InboundMessageList::parse(QString::fromUtf8(reply->readAll()));
}
} // namespace

void TestPelloraModel::renderDates(QRandomGenerator &renderings, ProviderSimulator &sim, Model &model)
{
    if (renderings.bounded(3) != 0)
        return;
    const QString kind = DateRenderings.at(int(renderings.bounded(DateRenderings.size())));
    sim.removeSwitches(DateRenderings);
    if (!kind.isEmpty())
        sim.addSwitch({QStringLiteral("inbound"), SimInbound::ReadAction, kind, {}, 200, 0});
    model.steps << QStringLiteral("read list's dates: %1").arg(kind.isEmpty() ? QStringLiteral("as given") : kind);
}

void TestPelloraModel::startFromEarlierVersion(int version, ProviderSimulator &sim, Model &model)
{
    model.steps << QStringLiteral("folder of %1").arg(EarlierVersions.at(version));
    for (int i = 0; i < 2; ++i) {
        const QString sender = QStringLiteral("90535%1").arg(1000000 + model.next++, 7, 10, QLatin1Char('0'));
        sim.queueInbound(Account, sender, QStringLiteral("önce %1").arg(i));
        model.senders << sender;
        model.sinceRestore << sender;
    }
    sim.setNow(model.now);
    QProcess service;
    QVERIFY(startFast(service, sim, model.now.toString(Qt::ISODate), 1500));
    QVERIFY(QTest::qWaitFor([&] { return count(QStringLiteral("int_msgbox")) == 2; }, Patience));
    QVERIFY(waitForPolls(sim, 2));
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("UPDATE pellorastatus SET status = '0'")));
    QVERIFY(service.waitForFinished(Patience));
    if (version == 0)
        return;
    const QSqlDatabase db = Db::DbConnection();
    const InboundMessageList read = readList(sim);
    QCOMPARE(read.messages.size(), 2);
    QVERIFY(Sql::exec(db, QStringLiteral("DELETE FROM InboundKnown")));
    QVERIFY(Sql::exec(db, QStringLiteral("DELETE FROM PelloraJournal WHERE kind = 'inbound-listed'")));
    if (version == 1) {
        // No record of any message or poll: its inbox rows are all it left.
        QVERIFY(Sql::exec(db, QStringLiteral("DELETE FROM PelloraJournal WHERE kind LIKE 'inbound%'")));
        return;
    }
    for (const InboundMessageList::Message &m : read.messages) {
        const InboundKnown::Listed listed{m.id, m.gsmno, m.msgbody, m.date};
        const QByteArray kept = version == 2 ? InboundKnown::undatedIdentity(m.id, m.gsmno, m.msgbody)
                                             : InboundKnown::lastVersionIdentity(listed);
        QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO InboundKnown (account, ident, n) VALUES (?, ?, 1) "
                                             "ON CONFLICT (account, ident) DO UPDATE SET n = n + 1"),
                          {Account, kept}));
    }
    // Its record of the account's polls, in its form.
    QVERIFY(Sql::exec(db, QStringLiteral("UPDATE PelloraJournal SET state = replace(state, ' undated', '') "
                                         "WHERE kind = 'inbound-state'")));
}

void TestPelloraModel::makeSecondPc()
{
    m_second = std::make_unique<QTemporaryDir>();
    m_secondConfig = std::make_unique<QTemporaryDir>();
    QVERIFY(m_second->isValid() && m_secondConfig->isValid());
    QVERIFY(copyAsAnotherPc(m_second->path()));
}

// Pellora started on the model's clock, ended after a random while by kill -9, by
// SIGTERM or by the stop status; a backup may be taken while it runs. `withSecond`:
// the second PC's Pellora runs alongside, from before it starts until after it ends.
void TestPelloraModel::runSegment(ProviderSimulator &sim, Chooser &rng, Model &model, bool withSecond)
{
    sim.setNow(model.now);
    QProcess second;
    if (withSecond) {
        QVERIFY(startFast(second, sim, model.now.toString(Qt::ISODate), 1500,
                          {QStringLiteral("/usr/bin/env"), QStringLiteral("TEXTORIA_HOME=") + m_second->path(),
                           QStringLiteral("XDG_CONFIG_HOME=") + m_secondConfig->path()}));
        model.secondRan = true;
        model.steps << QStringLiteral("second PC running");
    }
    const auto stopSecond = qScopeGuard([&] {
        if (!withSecond)
            return;
        QVERIFY(onSecondFile([](const QSqlDatabase &db) {
            return Sql::exec(db, QStringLiteral("UPDATE pellorastatus SET status = '0'"));
        }));
        QVERIFY(second.waitForFinished(Patience));
    });
    QProcess service;
    QVERIFY(startFast(service, sim, model.now.toString(Qt::ISODate), 1500));
    const int runMs = rng.pick(300, 3000);
    if (rng.pick(3) == 0) {
        QTest::qWait(runMs / 2);
        takeBackup(model, QStringLiteral("backup while running"));
        QTest::qWait(runMs / 2);
    } else {
        QTest::qWait(runMs);
    }
    switch (rng.pick(3)) {
    case 0:
        model.steps << QStringLiteral("kill -9 after %1 ms").arg(runMs);
        QVERIFY(killAndSettle(service, sim));
        break;
    case 1: {
        model.steps << QStringLiteral("SIGTERM after %1 ms").arg(runMs);
        signalChild(service, SIGTERM);
        QVERIFY(service.waitForFinished(Patience));
        break;
    }
    default: {
        model.steps << QStringLiteral("stop asked after %1 ms").arg(runMs);
        QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("UPDATE pellorastatus SET status = '0'")));
        QVERIFY(service.waitForFinished(Patience));
        break;
    }
    }
    QVERIFY(QTest::qWaitFor([&] { return !sim.busy(); }, 10000));
}

void TestPelloraModel::check(const ProviderSimulator &sim, const Model &model, quint32 seed)
{
    const QString replay = QStringLiteral("seed %1 (PELLORA_MODEL_SEED=%1 replays it): %2")
                               .arg(seed)
                               .arg(model.steps.join(QStringLiteral("; ")));
    // Each reminder and each reply at most once: taken, or of unknown outcome.
    // A reminder is counted between two losses of the journal; a reply, known by
    // the message it answers in data.mdb too, whatever was lost.
    QSet<QString> answering;
    for (const QString &sender : model.senders)
        answering.insert(sender.right(10));
    QHash<QString, int> went;
    QHash<QString, QString> numberOf; // what `went` counts -> its number
    QHash<QString, int> rows; // package number -> its log rows
    QHash<QString, QStringList> askedBy; // package number -> the numbers of its request
    const auto log = sim.log();
    for (qsizetype i = 0; i < log.size(); ++i) {
        const auto &e = log.at(i);
        if (e.service != QLatin1String("gateway") || (!e.parsed.contains(QStringLiteral("messages"))
                                                      && !e.parsed.contains(QStringLiteral("numbers"))))
            continue;
        const QStringList numbers = numbersOf(e.parsed);
        const auto era = std::count_if(model.journalLost.cbegin(), model.journalLost.cend(),
                                       [i](qsizetype at) { return at <= i; });
        if (!refusedReply(e)) {
            for (const QString &n : numbers) {
                const QString key = era == 0 || answering.contains(n)
                                        ? n
                                        : QStringLiteral("%1 (after %2 journal losses)").arg(n).arg(era);
                ++went[key];
                numberOf.insert(key, n);
            }
        }
        if (e.replyBody.startsWith(QLatin1String("ID")))
            askedBy.insert(GatewayProtocol::packageIdFromReply(e.replyBody), numbers);
    }
    // A second PC: a message read by one PC and read back by the other's lost poll
    // before both had seen the account shared may be answered by both (what cannot
    // be told apart then); from the step both files had seen it, and while they
    // kept it, none may.
    QSet<QString> mayGoTwice;
    for (const auto &[sender, step] : model.queuedAt) {
        bool strict = true;
        for (qsizetype k = step; k < model.bothSeenAt.size(); ++k)
            strict = strict && model.bothSeenAt.at(k);
        if (!strict && model.secondRan)
            mayGoTwice.insert(sender.right(10));
    }
    for (auto it = went.cbegin(); it != went.cend(); ++it)
        QVERIFY2(it.value() <= (mayGoTwice.contains(numberOf.value(it.key())) ? 2 : 1)
                     || model.mayRepeat.contains(numberOf.value(it.key())),
                 qPrintable(QStringLiteral("%1 went %2 times; %3").arg(it.key()).arg(it.value()).arg(replay)));

    const QSqlDatabase db = Db::DbConnection();
    // Each due reminder of the file in place went (marked sent, and its number asked once).
    const auto due = Sql::rows(db, QStringLiteral("SELECT gsmno, status FROM Ajanda WHERE msgdate <= ?"),
                               {DateTimeText(model.now)});
    QVERIFY(due);
    for (const Sql::Row &r : *due) {
        QVERIFY2(r.at(1).toString() == QLatin1String("1"),
                 qPrintable(QStringLiteral("reminder to %1 still waits; %2").arg(r.at(0).toString(), replay)));
        QVERIFY2(went.value(r.at(0).toString().right(10)) <= 1 || model.mayRepeat.contains(r.at(0).toString().right(10)),
                 qPrintable(replay));
    }
    // Every package number on one row at most, and only one the provider gave.
    const auto logged = Sql::rows(db, QStringLiteral("SELECT msgid, count(*) FROM GidenMesaj WHERE msgid <> '' "
                                                     "GROUP BY msgid"));
    QVERIFY(logged);
    for (const Sql::Row &r : *logged) {
        const QString msgid = r.at(0).toString();
        rows.insert(msgid, r.at(1).toInt());
        QVERIFY2(r.at(1).toInt() == 1, qPrintable(QStringLiteral("package %1 on %2 rows; %3")
                                                      .arg(msgid).arg(r.at(1).toInt()).arg(replay)));
        QVERIFY2(askedBy.contains(msgid), qPrintable(QStringLiteral("package %1 was never given; %2").arg(msgid, replay)));
    }
    // No received message stored twice; each since the last restore stored.
    const auto inbox = Sql::rows(db, QStringLiteral("SELECT gsmno, count(*) FROM int_msgbox GROUP BY gsmno"));
    QVERIFY(inbox);
    QSet<QString> stored;
    for (const Sql::Row &r : *inbox) {
        QVERIFY2(r.at(1).toInt() == 1, qPrintable(QStringLiteral("%1 stored %2 times; %3")
                                                      .arg(r.at(0).toString()).arg(r.at(1).toInt()).arg(replay)));
        stored.insert(r.at(0).toString());
    }
    // What the second PC read, each once there; a restore here takes what it read
    // before this PC's next run for what this PC had read (its history): it is in
    // one inbox or the other.
    if (model.secondRan) {
        std::optional<QList<Sql::Row>> there;
        QVERIFY(onSecondFile([&](const QSqlDatabase &second) {
            there = Sql::rows(second, QStringLiteral("SELECT gsmno, count(*) FROM int_msgbox GROUP BY gsmno"));
            return bool(there);
        }));
        for (const Sql::Row &r : *there) {
            QVERIFY2(r.at(1).toInt() == 1, qPrintable(QStringLiteral("%1 stored %2 times on the second PC; %3")
                                                          .arg(r.at(0).toString()).arg(r.at(1).toInt()).arg(replay)));
            stored.insert(r.at(0).toString());
        }
    }
    const QString said = notices();
    for (const QString &sender : model.sinceRestore)
        QVERIFY2(stored.contains(sender) || said.contains(sender),
                 qPrintable(QStringLiteral("%1 never stored nor said; %2").arg(sender, replay)));
}

void TestPelloraModel::sequencesHoldTheModel()
{
    QFETCH(quint32, seed);
    const int steps = seed == 0                                              ? 2
                      : qEnvironmentVariableIsSet("PELLORA_MODEL_STEPS") ? qEnvironmentVariableIntValue("PELLORA_MODEL_STEPS")
                                                                         : 6;
    qInfo().noquote() << QStringLiteral("seed %1, %2 steps (PELLORA_MODEL_SEED replays it)").arg(seed).arg(steps);
    // Seed 0: a reminder and this morning's backup holding it unsent, a run that
    // sends it and is stopped, that backup restored, a run: it must not go again.
    const QList<int> script = seed == 0 ? QList<int>{1, 0, 0, 2000, 1, 2, 1, 7, 0, 2000, 1, 2} : QList<int>{};
    Chooser rng(seed, script);
    // The records beside data.mdb, drawn from a generator of their own (seed 0's script stays whole).
    QRandomGenerator records(seed * 2654435761u + 1u);
    // The second PC's runs, from a generator of their own too.
    QRandomGenerator secondPc(seed * 40503u + 7u);
    ProviderSimulator sim;
    prepareAccount(sim);
    sim.setLogLimit(1000000); // two PCs' requests: every answer is counted
    makeSecondPc();
    if (QTest::currentTestFailed())
        return;
    Model model;
    model.now = QDateTime(QDate(2026, 3, 2), QTime(10, 0));
    const QSqlDatabase db = Db::DbConnection();
    QVERIFY(Sql::exec(db, QStringLiteral("UPDATE int_Settings SET dgType = '1'")));
    // A journal past its bound: a few sends remembered, the oldest forgotten
    // first (drawn from a generator of its own, so the other draws stay).
    QRandomGenerator bound(seed * 40503u + 7u);
    if (seed != 0 && bound.bounded(3) == 0) {
        const int capacity = bound.bounded(1, 4);
        QSettings ini(QDir(homePath()).filePath(QStringLiteral("pellora.ini")), QSettings::IniFormat);
        ini.setValue(QStringLiteral("SentJournalCapacity"), capacity);
        ini.sync();
        model.steps << QStringLiteral("a journal remembering %1 sends' subjects").arg(capacity);
    }
    // How the provider writes its lists, and the folder's version: drawn apart too.
    QRandomGenerator renderings(seed * 40503u + 7u);
    if (seed != 0) {
        const QString ids = IdRenderings.at(int(renderings.bounded(IdRenderings.size())));
        if (!ids.isEmpty())
            sim.addSwitch({QStringLiteral("inbound"), -1, ids, {}, 200, 0});
        model.steps << QStringLiteral("ids: %1").arg(ids.isEmpty() ? QStringLiteral("kept") : ids);
        startFromEarlierVersion(int(renderings.bounded(EarlierVersions.size())), sim, model);
        if (QTest::currentTestFailed())
            return;
    }

    for (int step = 0; step < steps; ++step) {
        // What happens while Pellora is not running.
        const int events = rng.pick(1, 4);
        for (int e = 0; e < events; ++e) {
            switch (rng.pick(10)) {
            case 0:
            case 1: { // a reminder comes due
                const QString number = QStringLiteral("533%1").arg(1000000 + model.next++, 7, 10, QLatin1Char('0'));
                QVERIFY(Sql::exec(Db::DbConnection(),
                                  QStringLiteral("INSERT INTO Ajanda (msgdate, gsmno, msg, status) VALUES (?, ?, 'Toplantı', '0')"),
                                  {DateTimeText(model.now.addSecs(-3600)), number}));
                model.reminders << number;
                model.steps << QStringLiteral("reminder %1").arg(number);
                if (rng.pick(2) == 0) // this morning's backup holds it unsent
                    takeBackup(model, QStringLiteral("backup"));
                break;
            }
            case 2:
            case 3: { // a message comes in
                const QString sender = QStringLiteral("90534%1").arg(1000000 + model.next++, 7, 10, QLatin1Char('0'));
                sim.queueInbound(Account, sender, QStringLiteral("mesaj %1").arg(model.next));
                model.queuedAt.append({sender, step});
                model.senders << sender;
                model.sinceRestore << sender;
                model.steps << QStringLiteral("message from %1").arg(sender);
                break;
            }
            case 4: { // the provider's next answer
                static const char *kinds[] = {"refused", "drop", "html500", "delay"};
                const QString kind = QString::fromLatin1(kinds[rng.pick(4)]);
                if (kind == u"refused")
                    sim.addSwitch({QStringLiteral("gateway"), -1, QStringLiteral("reply"), QStringLiteral("01"), 200, 1});
                else if (kind == u"delay")
                    sim.addSwitch({QStringLiteral("gateway"), -1, QStringLiteral("delay"), QStringLiteral("4000"), 200, 1});
                else
                    sim.addSwitch({QStringLiteral("gateway"), -1, kind, {}, 200, 1});
                model.steps << QStringLiteral("gateway %1").arg(kind);
                break;
            }
            case 5: // the next poll's reply is lost
                sim.addSwitch({QStringLiteral("inbound"), SimInbound::UnreadAction, QStringLiteral("drop"), {}, 200, 1});
                model.steps << QStringLiteral("poll lost");
                break;
            case 6: { // the clock jumps
                static const int days[] = {1, 4, 400, -1, -365};
                const int d = days[rng.pick(5)];
                model.now = model.now.addDays(d);
                model.steps << QStringLiteral("clock %1 days").arg(d);
                break;
            }
            case 7: { // a backup of this PC's is restored
                if (model.backups.isEmpty())
                    break;
                // The latest backup half the time, else any.
                const QString backup = rng.pick(2) == 0 ? model.backups.last()
                                                           : model.backups.at(rng.pick(int(model.backups.size())));
                if (SentJournalFile::olderBackup(homePath(), backup)) {
                    // Said before the restore: what the journal forgot may go again.
                    model.mayRepeat.unite(forgottenNumbers(sim, model));
                    model.steps << QStringLiteral("a backup older than the journal remembers (said)");
                }
                replaceDataFile(backup, false, model);
                model.steps << QStringLiteral("restored %1").arg(QFileInfo(backup).fileName());
                break;
            }
            case 8: // a backup (this morning's, before what comes due)
                takeBackup(model, QStringLiteral("backup"));
                break;
            default: { // another PC's file is put in place, or one from before identities
                const QString copy = QDir(homePath()).filePath(QStringLiteral("baska-%1.mdb").arg(model.next));
                QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("VACUUM INTO ?"), {copy}));
                const bool earlier = rng.pick(2) == 0;
                // Put in place behind the programs' backs: what the journal forgot may go again.
                model.mayRepeat.unite(forgottenNumbers(sim, model));
                replaceDataFile(copy, !earlier, model);
                if (earlier) {
                    // A copy of this PC's file as an earlier version kept it: no identity.
                    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("DELETE FROM DataFile")));
                    ++model.next;
                }
                model.steps << (earlier ? QStringLiteral("a file from before identities") : QStringLiteral("another PC's file"));
                break;
            }
            }
            if (QTest::currentTestFailed())
                return;
        }
        if (seed != 0) {
            loseRecords(records, sim, model);
            renderDates(renderings, sim, model);
        }
        // Whether each file has seen the account shared; a PC alone never has.
        const auto firstSeen = sharedOn(Db::DbConnection());
        std::optional<SharedAccount::State> secondSeen;
        QVERIFY(onSecondFile([&](const QSqlDatabase &db) {
            secondSeen = sharedOn(db);
            return true;
        }));
        QVERIFY(firstSeen && secondSeen);
        QVERIFY2(model.secondRan || !firstSeen->seen,
                 qPrintable(QStringLiteral("a PC alone said to share its account (seed %1): %2; %3")
                                .arg(seed)
                                .arg(SharedAccount::stateText(*firstSeen), model.steps.join(QStringLiteral("; ")))));
        model.bothSeenAt << (firstSeen->seen && secondSeen->seen);
        runSegment(sim, rng, model, seed != 0 && secondPc.bounded(3) == 0);
        if (QTest::currentTestFailed()) {
            qWarning().noquote() << "seed" << seed << ":" << model.steps.join(QStringLiteral("; "));
            return;
        }
    }

    // The last run: the provider answers, nothing stands in a record's place, and
    // everything settles (the lists written as they were).
    repairRecords(model);
    sim.removeSwitches({QStringLiteral("drop"), QStringLiteral("reply"), QStringLiteral("delay"), QStringLiteral("html500")});
    sim.setNow(model.now);
    QProcess service;
    QVERIFY(startFast(service, sim, model.now.toString(Qt::ISODate), 1500));
    QVERIFY(waitForPolls(sim, 12));
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("UPDATE pellorastatus SET status = '0'")));
    QVERIFY(service.waitForFinished(Patience));
    const auto firstSeen = sharedOn(Db::DbConnection());
    QVERIFY(firstSeen);
    QVERIFY2(model.secondRan || !firstSeen->seen,
             qPrintable(QStringLiteral("a PC alone said to share its account (seed %1): %2")
                            .arg(seed)
                            .arg(model.steps.join(QStringLiteral("; ")))));
    check(sim, model, seed);
    if (QTest::currentTestFailed()) {
        qWarning().noquote() << "notices of seed" << seed << ":\n" << notices();
        return;
    }
    qInfo().noquote() << QStringLiteral("seed %1: %2 reminders, %3 messages, %4 requests; held: %5")
                             .arg(seed)
                             .arg(model.reminders.size())
                             .arg(model.senders.size())
                             .arg(sim.log().size())
                             .arg(model.steps.join(QStringLiteral("; ")));
}

QTEST_GUILESS_MAIN(TestPelloraModel)
#include "tst_pelloramodel.moc"
