/*
 * Gives tests that run the pellora program a throwaway home and config folder whose data.mdb is
 * opened through Db. It starts the program with an environment pointing it at those folders and at
 * the provider simulator, then reads back what it did from the database, the simulator's request
 * log and notices.log. setUpFolder must run before anything that uses homePath or the database,
 * and tearDownFolder undoes it. The waiting helpers tell polls apart by counting "inbound" entries
 * in the simulator log.
 */
#include "pelloraprocessfixture.h"

#include "core/db/database.h"
#include "core/db/sqlutil.h"
#include "core/platform/secretstore.h"

#include <QFile>
#include <QTest>

void PelloraProcessFixture::setUpFolder()
{
    m_homeDir = std::make_unique<QTemporaryDir>();
    m_configDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_homeDir->isValid() && m_configDir->isValid());
    // Dropping any connection left by an earlier test before setting the path makes the following
    // open use this test's data.mdb and not a previous folder's file.
    Db::removeDbConnection();
    Db::setDatabasePath(QDir(homePath()).filePath(QStringLiteral("data.mdb")));
    QVERIFY(Db::OpenDatabase()); // Textoria's first start made the file
}

void PelloraProcessFixture::tearDownFolder()
{
    // The connection is closed and the path cleared before the temporary folders are reset, so the
    // connection no longer has the database file open when its folder is deleted.
    Db::removeDbConnection();
    Db::setDatabasePath(QString());
    m_homeDir.reset();
    m_configDir.reset();
}

QProcessEnvironment PelloraProcessFixture::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TEXTORIA_HOME"), homePath());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_configDir->path());
    env.insert(QStringLiteral("TEXTORIA_SECRET_BACKEND"), QStringLiteral("file"));
    // startService keeps this loopback port-1 address, while startFast replaces it with the
    // simulator's address.
    env.insert(QStringLiteral("TEXTORIA_PROVIDER_URL"), QStringLiteral("http://127.0.0.1:1"));
    return env;
}

QString PelloraProcessFixture::status()
{
    // Failures come back as "<closed>" when the database cannot be opened and "<unreadable>" when
    // the query yields no value, so a test comparing statuses sees which step failed.
    if (!Db::OpenDatabase())
        return QStringLiteral("<closed>");
    const auto v = Sql::scalar(Db::DbConnection(), QStringLiteral("SELECT status FROM pellorastatus"));
    return v ? v->toString() : QStringLiteral("<unreadable>");
}

bool PelloraProcessFixture::startService(QProcess &p, const QString &program)
{
    p.setProcessEnvironment(environment());
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // An empty program means the built PELLORA_PROGRAM; the result says only that the process
    // started, not that it is ready.
    p.start(program.isEmpty() ? QStringLiteral(PELLORA_PROGRAM) : program, {});
    return p.waitForStarted();
}

void PelloraProcessFixture::prepareAccount(ProviderSimulator &sim)
{
    sim.clearState();
    QVERIFY(sim.start(0));
    // The gateway account name is user and company joined by a dash, matching the 'ali' and 'K7'
    // columns of the clientconfig row below.
    sim.setGatewayAccount({QStringLiteral("ali-K7"), QStringLiteral("gizli"), 1000, {QString()}, false});
    sim.setInboundAccount(QStringLiteral("gelen"), QStringLiteral("gelen123"));
    QVERIFY(Db::OpenDatabase());
    const QSqlDatabase db = Db::DbConnection();
    // Each table is emptied before its single row goes in, so calling this twice still leaves
    // exactly one row per table.
    QVERIFY(Sql::exec(db, QStringLiteral("DELETE FROM clientconfig")));
    QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO clientconfig VALUES ('', '', 'ali', '', 'K7', '1', '', '', '')")));
    QVERIFY(Sql::exec(db, QStringLiteral("DELETE FROM int_Settings")));
    QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO int_Settings VALUES ('1', 'gelen', '', '1', 'Teşekkürler')")));
    // Secrets go through the file backend in the home folder, the same backend that environment()
    // selects for the program.
    SecretStore secrets(homePath(), SecretStore::Backend::File);
    QVERIFY(secrets.write(SecretStore::gatewayKey(), QStringLiteral("gizli")));
    QVERIFY(secrets.write(SecretStore::inboundKey(), QStringLiteral("gelen123")));
}

bool PelloraProcessFixture::startFast(QProcess &service, const ProviderSimulator &sim, const QString &start,
                                   int requestTimeoutMs, const QStringList &wrapper)
{
    QProcessEnvironment env = environment();
    // A time-out of zero or less leaves the program's own request time-out, and an empty start
    // leaves PELLORA_TEST_START unset.
    if (requestTimeoutMs > 0)
        env.insert(QStringLiteral("TEXTORIA_REQUEST_TIMEOUT_MS"), QString::number(requestTimeoutMs));
    if (!start.isEmpty())
        env.insert(QStringLiteral("PELLORA_TEST_START"), start);
    env.insert(QStringLiteral("TEXTORIA_PROVIDER_URL"), sim.baseUrl().toString());
    env.insert(QStringLiteral("PELLORA_TEST_SPEEDUP"), QStringLiteral("100"));
    service.setProcessEnvironment(env);
    service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // With a wrapper, its first element is the program and the rest are its arguments, with
    // pellora's path appended last: {"unshare", "-n"} runs "unshare -n <pellora>".
    if (wrapper.isEmpty())
        service.start(QStringLiteral(PELLORA_PROGRAM), {});
    else
        service.start(wrapper.first(), wrapper.mid(1) << QStringLiteral(PELLORA_PROGRAM));
    return service.waitForStarted();
}

int PelloraProcessFixture::count(const QString &table)
{
    // -1 stands for both an unopenable database and an unreadable count, so it cannot be mistaken
    // for an empty table's 0.
    if (!Db::OpenDatabase())
        return -1;
    const auto n = Sql::scalar(Db::DbConnection(), QStringLiteral("SELECT count(*) FROM ") + table);
    return n ? n->toInt() : -1;
}

int PelloraProcessFixture::requests(const ProviderSimulator &sim, const QString &service)
{
    int n = 0;
    // The whole log is counted, including requests made before the current phase of a test.
    for (const auto &e : sim.log())
        n += e.service == service ? 1 : 0;
    return n;
}

QString PelloraProcessFixture::notices() const
{
    QFile log(QDir(homePath()).filePath(QStringLiteral("notices.log")));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QStringLiteral("<no notices.log>");
}

bool PelloraProcessFixture::waitForNextPoll(const ProviderSimulator &sim)
{
    // Waiting for the count to exceed seen + 1, for example reaching 5 when 3 were logged, needs
    // two more polls to begin, so one starts after the poll that may already be running.
    const int seen = requests(sim, QStringLiteral("inbound"));
    // A guard, not a bound: a loaded machine may take long between two polls.
    return QTest::qWaitFor([&] { return requests(sim, QStringLiteral("inbound")) > seen + 1; }, 60000);
}

void PelloraProcessFixture::prepareDueWork(const QStringList &kinds, int agendaEntries)
{
    const QSqlDatabase db = Db::DbConnection();
    // on turns a kind's presence in kinds into the "1" or "0" that the OtoMsg flag columns hold.
    const auto on = [&](const char *kind) { return QLatin1String(kinds.contains(QLatin1String(kind)) ? "1" : "0"); };
    QVERIFY(Sql::exec(db, QStringLiteral("DELETE FROM OtoMsg")));
    // The third flag is set when either "custom" or "custom2" is asked for, since both share it.
    QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO OtoMsg VALUES (?, 'İyi ki doğdun [##Ad##]', ?, 'Mutlu yıllar', ?)"),
                      {on("birthday"), on("anniversary"),
                       kinds.contains(QStringLiteral("custom")) || kinds.contains(QStringLiteral("custom2"))
                           ? QStringLiteral("1") : QStringLiteral("0")}));
    if (kinds.contains(QStringLiteral("birthday")))
        QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO TelDef (GsmNo, Ad, DGun) VALUES ('5321111111', 'Ayşe', '02031990')")));
    if (kinds.contains(QStringLiteral("anniversary")))
        QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO TelDef (GsmNo, Ad, EvYil) VALUES ('5322222222', 'Can', '02032010')")));
    if (kinds.contains(QStringLiteral("custom"))) {
        QVERIFY(Sql::exec(db, QStringLiteral("UPDATE CustomFields SET caption = 'Üyelik', type = 'Tarih' WHERE name = 'cf03'")));
        QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO OtoMsgCustF (CustFName, Msg) VALUES ('Üyelik', 'Üyeliğiniz kutlu olsun')")));
        QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO TelDef (GsmNo, Ad, cf03) VALUES ('5323333333', 'Ece', '02032015')")));
    }
    if (kinds.contains(QStringLiteral("custom2"))) {
        QVERIFY(Sql::exec(db, QStringLiteral("UPDATE CustomFields SET caption = 'Kayıt', type = 'Tarih' WHERE name = 'cf04'")));
        QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO OtoMsgCustF (CustFName, Msg) VALUES ('Kayıt', 'Kayıt gününüz')")));
        QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO TelDef (GsmNo, Ad, cf04) VALUES ('5324444444', 'Nur', '02032016')")));
    }
    if (kinds.contains(QStringLiteral("agenda"))) {
        // Numbers are 53399988 plus the index padded to two digits, so entry 3 gets 5339998803;
        // from entry 100 on, the suffix has three digits.
        for (int i = 0; i < agendaEntries; ++i)
            QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO Ajanda (msgdate, gsmno, msg, status) VALUES "
                                                 "('2026-03-02 09:00:00', ?, 'Toplantı', '0')"),
                              {QStringLiteral("53399988%1").arg(i, 2, 10, QLatin1Char('0'))}));
    }
}

bool PelloraProcessFixture::killAndSettle(QProcess &service, ProviderSimulator &sim)
{
    // After the kill, false is returned if the process has not finished within 10 s; otherwise the
    // wait until the simulator is idle lets it answer what the dead process sent.
    service.kill();
    if (!service.waitForFinished(10000))
        return false;
    return QTest::qWaitFor([&] { return !sim.busy(); }, 10000);
}

bool PelloraProcessFixture::waitForPolls(const ProviderSimulator &sim, int polls)
{
    for (int i = 0; i < polls; ++i) {
        if (!waitForNextPoll(sim))
            return false;
    }
    return true;
}

bool PelloraProcessFixture::copyAsAnotherPc(const QString &folder)
{
    // The steps are joined by &&, so a failed secrets copy skips the database copy, and the
    // identity update runs only after SQLite's VACUUM INTO has written the copy to the bound path.
    return QFile::copy(QDir(homePath()).filePath(QStringLiteral("secrets.json")),
                       QDir(folder).filePath(QStringLiteral("secrets.json")))
           && Sql::exec(Db::DbConnection(), QStringLiteral("VACUUM INTO ?"),
                        {QDir(folder).filePath(QStringLiteral("data.mdb"))})
           && onDataFileIn(folder, [](const QSqlDatabase &db) {
                  return Sql::exec(db, QStringLiteral("UPDATE DataFile SET ident = 'ikinci-pc', step = 'ikinci'"));
              });
}

bool PelloraProcessFixture::onDataFileIn(const QString &folder, const std::function<bool(const QSqlDatabase &)> &use)
{
    bool ok = false;
    {
        // The inner block destroys this handle before removeDatabase runs, because Qt expects no
        // live QSqlDatabase for a name when it is removed; the 30 s busy time-out lets statements
        // wait on locks held by other connections.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("another-folder"));
        db.setDatabaseName(QDir(folder).filePath(QStringLiteral("data.mdb")));
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000"));
        // use is only called when the file opened.
        ok = db.open() && use(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("another-folder"));
    return ok;
}
