// Pellora's records beside data.mdb name the data file they belong to. A spool of
// received messages left by a run that was killed finds in place the file it
// waited for, an older copy of it, another PC's file or a file from before
// identities: each of its messages is stored once in the file in place and
// answered once, whatever was stored before the kill, and a changed file is said.
// Held package ids go to their own send's row only: in another file an id of an
// earlier version (no token) is never matched by its row's fields.
//
// INBOUND_IDENTITY_SEED replays one case of the generated test.
#include "servicejobrig.h"

#include "core/db/datafileidentity.h"
#include "service/inboundpoll.h"
#include "service/inboundspool.h"
#include "service/servicejournal.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

namespace {
const QString InboundUser = ServiceJobRig::InboundUser;
const QStringList FileKinds{QStringLiteral("same"), QStringLiteral("older copy"), QStringLiteral("another PC's"),
                            QStringLiteral("before identities")};
} // namespace

class TestRecordIdentity : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup() { m_rig.reset(); }
    void aKilledRunsSpoolIsStoredOnceInWhateverFile_data();
    void aKilledRunsSpoolIsStoredOnceInWhateverFile();
    void anEarlierVersionsSpoolIsReadOnceAndNamedAnew();
    void heldIdsGoOnlyToTheirOwnSend_data();
    void heldIdsGoOnlyToTheirOwnSend();

private:
    void poll() { InboundPoll(*m_rig->context, Db::DbConnection()).run(); }
    QSqlDatabase db() const { return Db::DbConnection(); }
    int count(const QString &sql, const QVariantList &binds = {})
    {
        return Sql::scalar(db(), QStringLiteral("SELECT count(*) FROM ") + sql, binds).value_or(-1).toInt();
    }
    // Another file put in place of data.mdb, as a restore does.
    void replaceWith(const QString &copy)
    {
        Db::CloseDatabase();
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(m_rig->db.path() + suffix);
        QVERIFY(QFile::copy(copy, m_rig->db.path()));
        Db::adoptReplacedFile();
        QVERIFY(Db::OpenDatabase());
        m_rig->gateway = std::make_unique<Pellora::Gateway>(m_rig->provider, m_rig->buffers);
    }
    QString backup(const QString &name)
    {
        const QString path = QDir(m_rig->db.folder()).filePath(name);
        QFile::remove(path);
        if (!Sql::exec(db(), QStringLiteral("VACUUM INTO ?"), {path}))
            return {};
        return path;
    }
    // The file in place made `kind` of the copy `older` (taken before the spool's messages came).
    void putInPlace(const QString &kind, const QString &older)
    {
        if (kind == QLatin1String("same"))
            return;
        replaceWith(older);
        if (kind == QLatin1String("another PC's"))
            QVERIFY(Sql::exec(db(), QStringLiteral("UPDATE DataFile SET ident = 'another-pc', counter = 500")));
        else if (kind == QLatin1String("before identities"))
            QVERIFY(Sql::exec(db(), QStringLiteral("DELETE FROM DataFile")));
    }

    std::unique_ptr<ServiceJobRig> m_rig;
};

void TestRecordIdentity::init()
{
    qputenv("TEXTORIA_SECRET_BACKEND", "file");
    m_rig = std::make_unique<ServiceJobRig>();
    QVERIFY(m_rig->ok);
    QVERIFY(m_rig->useInboundAccount());
    ServiceJobRig::setInboundSettings(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("Teşekkürler"));
    poll(); // the account's history is known
    m_rig->sim.clearLog();
}

void TestRecordIdentity::aKilledRunsSpoolIsStoredOnceInWhateverFile_data()
{
    QTest::addColumn<quint32>("seed");
    bool given = false;
    const quint32 seed = qEnvironmentVariable("INBOUND_IDENTITY_SEED").toUInt(&given);
    if (given) {
        QTest::addRow("seed %u", seed) << seed;
        return;
    }
    for (quint32 s = 0; s < 24; ++s)
        QTest::addRow("seed %u", s) << s;
}

// Seeded cases over: the file in place (the same, an older copy, another PC's, one
// from before identities), the spool's messages (with the service's id or
// without, twins without one), and the moment of the kill (before the flush, after
// each of its messages was stored, after the last was stored and before the
// spool went).
void TestRecordIdentity::aKilledRunsSpoolIsStoredOnceInWhateverFile()
{
    QFETCH(quint32, seed);
    QRandomGenerator rng(seed);
    const QString fileKind = FileKinds.at(int(rng.bounded(FileKinds.size())));
    const QString where = QStringLiteral("seed %1 (%2)").arg(seed).arg(fileKind);

    // This morning's backup, then a tick that stores a message: the file goes on.
    const QString older = backup(QStringLiteral("yedek.mdb"));
    QVERIFY(!older.isEmpty());
    m_rig->sim.queueInbound(InboundUser, QStringLiteral("905320000099"), QStringLiteral("önce"));
    poll();
    QCOMPARE(count(QStringLiteral("int_msgbox WHERE msg = 'önce'")), 1);

    // The spool a tick left when data.mdb refused its list.
    const int n = 1 + int(rng.bounded(4));
    QList<InboundSpool::Entry> entries;
    QHash<QString, int> times; // text -> how many messages carry it
    for (int i = 0; i < n; ++i) {
        const bool withId = rng.bounded(10) < 6;
        const QString text = QStringLiteral("mesaj %1").arg(i);
        InboundSpool::Entry e{InboundUser, withId ? QString::number(9100 + i) : QString(),
                              QStringLiteral("90532000%1").arg(1000 + i), text, m_rig->clock.now(), QString(), true};
        entries << e;
        ++times[text];
        if (!withId && rng.bounded(5) == 0) {
            entries << e; // the same words from the same number in the same second: two messages
            ++times[text];
        }
    }
    const auto placed = DataFileIdentity::read(db());
    QVERIFY(placed);
    const InboundSpool spool(m_rig->files.inboundSpool());
    QVERIFY(spool.write(entries, *placed));
    QFile spoolFile(spool.path());
    QVERIFY(spoolFile.open(QIODevice::ReadOnly));
    const QByteArray left = spoolFile.readAll();
    spoolFile.close();

    // Killed after `stored` of them were stored (the service switched off, so none
    // is answered before the kill); the spool is on disk as the kill left it.
    const int stored = int(rng.bounded(entries.size() + 1));
    const int inboxBefore = count(QStringLiteral("int_msgbox"));
    ServiceJobRig::setInboundSettings(QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("Teşekkürler"));
    QVERIFY(Sql::exec(db(), QStringLiteral("CREATE TEMP TRIGGER killed AFTER INSERT ON main.int_msgbox WHEN (SELECT "
                                           "count(*) FROM main.int_msgbox) > %1 BEGIN SELECT RAISE(ABORT, 'killed'); END")
                                .arg(inboxBefore + stored)));
    QVERIFY(Sql::exec(db(), QStringLiteral("CREATE TEMP TRIGGER kept BEFORE DELETE ON main.PelloraJournal WHEN old.kind "
                                           "= 'inbound-spooled' BEGIN SELECT RAISE(ABORT, 'killed'); END")));
    poll();
    QVERIFY(Sql::exec(db(), QStringLiteral("DROP TRIGGER temp.killed")));
    QVERIFY(Sql::exec(db(), QStringLiteral("DROP TRIGGER temp.kept")));
    QCOMPARE(count(QStringLiteral("int_msgbox")), inboxBefore + stored);
    ServiceJobRig::setInboundSettings(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("Teşekkürler"));
    QVERIFY(spoolFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    spoolFile.write(left);
    spoolFile.close();
    m_rig->prompt.shown.clear();

    putInPlace(fileKind, older);
    poll();
    poll();

    QVERIFY2(!spool.exists(), qPrintable(where));
    for (auto it = times.cbegin(); it != times.cend(); ++it) {
        QVERIFY2(count(QStringLiteral("int_msgbox WHERE msg = ?"), {it.key()}) == it.value(),
                 qPrintable(where + QStringLiteral(": \"%1\" stored %2 times")
                                        .arg(it.key())
                                        .arg(count(QStringLiteral("int_msgbox WHERE msg = ?"), {it.key()}))));
    }
    // Each answered once, across the files: none was answered before the kill.
    for (const InboundSpool::Entry &e : std::as_const(entries)) {
        const QString to = e.gsmno.right(10);
        const auto sent = m_rig->sentSms();
        const qsizetype answers = std::count_if(sent.cbegin(), sent.cend(), [&](const SentSms &s) { return s.number == to; });
        QVERIFY2(answers == times.value(e.msgbody), qPrintable(where + QStringLiteral(": %1 answered %2 times").arg(to).arg(answers)));
    }
    // A changed file is said; the file it waited for is not.
    QStringList said;
    for (const auto &shown : m_rig->prompt.shown)
        said << shown.text;
    const QStringList changed = said.filter(QStringLiteral("veri dosyası değişmiş"));
    const bool storedHere = fileKind != QLatin1String("same");
    QVERIFY2(changed.size() == (storedHere ? 1 : 0), qPrintable(where + QLatin1Char('\n') + said.join(u'\n')));
    if (storedHere)
        QVERIFY2(changed.first().contains(fileKind == QLatin1String("older copy") ? QStringLiteral("eski bir kopyası")
                                                                                 : QStringLiteral("başka bir veri dosyası")),
                 qPrintable(changed.first()));
    // The poll answered nothing twice afterwards either.
    const qsizetype replies = m_rig->sentSms().size();
    poll();
    QCOMPARE(m_rig->sentSms().size(), replies);
}

// A spool of the version before is a bare list and names no file: read once as
// the file in place's; written again (the file refused it), it names that file.
void TestRecordIdentity::anEarlierVersionsSpoolIsReadOnceAndNamedAnew()
{
    const InboundSpool spool(m_rig->files.inboundSpool());
    QFile f(spool.path());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("[{\"account\":\"%1\",\"id\":\"\",\"gsmno\":\"905321110000\",\"msgbody\":\"eski biçim\","
                           "\"received\":\"2026-03-02T09:00:00\",\"date\":\"\"},{\"account\":\"%1\",\"id\":\"\","
                           "\"gsmno\":\"905321110001\",\"msgbody\":\"ikinci\",\"received\":\"2026-03-02T09:00:00\","
                           "\"date\":\"\"}]")
                .arg(InboundUser)
                .toUtf8());
    f.close();
    QVERIFY(Sql::exec(db(), QStringLiteral("CREATE TEMP TRIGGER refused AFTER INSERT ON main.int_msgbox WHEN NEW.msg = "
                                           "'ikinci' BEGIN SELECT RAISE(ABORT, 'disk dolu'); END")));
    poll();
    QVERIFY(Sql::exec(db(), QStringLiteral("DROP TRIGGER temp.refused")));
    QCOMPARE(count(QStringLiteral("int_msgbox WHERE msg = 'eski biçim'")), 1);
    QList<InboundSpool::Entry> waiting;
    DataFileIdentity::Id named;
    QVERIFY(spool.read(&waiting, nullptr, nullptr, &named));
    QCOMPARE(waiting.size(), 1);
    QCOMPARE(named.ident, DataFileIdentity::read(db())->ident);
    QVERIFY((QFile::permissions(spool.path()) & 0x00FF) == 0); // owner-only
    poll();
    QVERIFY(!spool.exists());
    QCOMPARE(count(QStringLiteral("int_msgbox WHERE msg IN ('eski biçim', 'ikinci')")), 2);
}

void TestRecordIdentity::heldIdsGoOnlyToTheirOwnSend_data()
{
    QTest::addColumn<QString>("fileKind");
    QTest::addColumn<bool>("withToken"); // held by this version (its send's token) or an earlier one
    for (const QString &kind : FileKinds) {
        QTest::addRow("%s, with its token", qPrintable(kind)) << kind << true;
        QTest::addRow("%s, earlier version's", qPrintable(kind)) << kind << false;
    }
}

// A reminder's id is held (data.mdb refused its record); the file in place is then
// the one it was held for, an older copy (taken while the request was on its way:
// the send's rows are in it), another PC's file whose rows happen to carry the same
// row ids, kind and moment (but none of our tokens), or one from before identities.
// An earlier version's entry (no token, no file) was read once the old way by a run
// whose file still refused it, and so named anew.
void TestRecordIdentity::heldIdsGoOnlyToTheirOwnSend()
{
    QFETCH(QString, fileKind);
    QFETCH(bool, withToken);
    QString error;
    const QDateTime moment = m_rig->clock.now();
    const auto send = SendTrace(db(), SendTrace::ServiceTable)
                          .begin(QStringLiteral("Ajanda"), QStringLiteral("Toplantı"), 1, moment, true, &error);
    QVERIFY2(send, qPrintable(error));
    const QString older = backup(QStringLiteral("yolda.mdb"));
    QVERIFY(!older.isEmpty());
    const QString heldFile = HeldPackageIds::fileIn(m_rig->db.folder(), SendTrace::ServiceTable);
    {
        HeldPackageIds held(heldFile);
        held.readFile();
        held.writeHeld(db()); // the file in place is known
        held.hold({SendTrace::ServiceTable, send->id, send->logId, withToken ? send->token : QString(),
                   QStringLiteral("880001"), QStringLiteral("Ajanda"), 1, moment, {}, {}, false});
    }
    const auto fileNamed = [&] {
        QFile f(heldFile);
        return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readLine()).object() : QJsonObject();
    };
    QCOMPARE(fileNamed().value(QLatin1String("file")).toString(), DataFileIdentity::read(db())->ident);
    if (!withToken) {
        QJsonObject o = fileNamed();
        o.remove(QStringLiteral("file"));
        QFile f(heldFile);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n');
        f.close();
        QVERIFY(Sql::exec(db(), QStringLiteral("DELETE FROM SendToken"))); // its trace row had none either
        QVERIFY(Sql::exec(db(), QStringLiteral("CREATE TEMP TRIGGER refused BEFORE UPDATE ON main.GidenMesaj BEGIN "
                                               "SELECT RAISE(ABORT, 'salt okunur'); END")));
        HeldPackageIds held(heldFile);
        held.readFile();
        held.writeHeld(db());
        QVERIFY(!held.isEmpty());
        QVERIFY(Sql::exec(db(), QStringLiteral("DROP TRIGGER temp.refused")));
        QCOMPARE(fileNamed().value(QLatin1String("file")).toString(), DataFileIdentity::read(db())->ident);
    }
    putInPlace(fileKind, older);
    const bool other = fileKind == QLatin1String("another PC's") || fileKind == QLatin1String("before identities");
    if (other || !withToken)
        QVERIFY(Sql::exec(db(), QStringLiteral("DELETE FROM SendToken")));

    HeldPackageIds held(heldFile);
    held.readFile();
    const HeldPackageIds::Outcome outcome = held.writeHeld(db());
    QVERIFY(held.isEmpty());
    // Its own send's row is in every file but another one.
    QCOMPARE(outcome.written.size(), other ? 0 : 1);
    QCOMPARE(count(QStringLiteral("GidenMesaj WHERE msgid = '880001'")), other ? 0 : 1);
    if (other) {
        QCOMPARE(outcome.lost.size(), 1);
        QVERIFY2(HeldPackageIds::lostText(outcome.lost.first()).contains(QStringLiteral("başka bir veri dosyası")),
                 qPrintable(HeldPackageIds::lostText(outcome.lost.first())));
        QCOMPARE(count(QStringLiteral("PelloraJournal WHERE kind = ? AND ref = '880001'"), {HeldPackageIds::LostKind}), 1);
    }
}

QTEST_GUILESS_MAIN(TestRecordIdentity)
#include "tst_recordidentity.moc"
