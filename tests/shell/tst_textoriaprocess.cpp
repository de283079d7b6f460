#include "core/platform/instancelock.h"
#include "support/childsignal.h"
#include "support/signwaits.h"
#include "provider-sim/providersimulator.h"
#include "shell/softwaredrawing.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QThread>

#include <csignal>
#include <functional>
#include <QLockFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

// The real program on a real X server: what its start says when it cannot have
// its data folder's lock, and how it ends. The box is closed with xdotool as a
// user would close it.
class TestTextoriaProcess : public QObject
{
    Q_OBJECT

private slots:
    void lockThatCannotBeHad_data();
    void lockThatCannotBeHad();
    void folderFilesOpenToOthersAreClosedAtStart();
    void leftLockIsTakenOverAndSignalCloses_data();
    void leftLockIsTakenOverAndSignalCloses();
    void killedAtStartAlwaysStartsAgain();
    void drawingChosenOnlyWhereTheUserChoseNothing_data();
    void drawingChosenOnlyWhereTheUserChoseNothing();
    void startPageShownWithoutAGraphicsDriver_data();
    void startPageShownWithoutAGraphicsDriver();
};

namespace {
// The id of the visible window titled `title`, waited for up to 30 s.
QString windowTitled(const QString &title)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"),
                                             QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                             QLatin1Char('^') + title + QLatin1Char('$')});
    if (!search.waitForFinished(30000)) {
        search.kill();
        search.waitForFinished();
        return {};
    }
    return QString::fromLatin1(search.readAllStandardOutput()).split(QLatin1Char('\n')).first().trimmed();
}
// Whether the window `id` shows a drawn page: a white area at least 200×100
// with dark text in it (what a start page is; a web view that draws nothing
// leaves no such area). `says` tells what was seen.
bool pageDrawn(const QString &id, QString *says)
{
    if (id.isEmpty()) {
        *says = QStringLiteral("no main window");
        return false;
    }
    QProcess grab;
    grab.start(QStringLiteral("import"), {QStringLiteral("-window"), id, QStringLiteral("png:-")});
    if (!grab.waitForFinished(60000) || grab.exitCode() != 0) {
        *says = QStringLiteral("no picture of the window");
        return false;
    }
    const QImage shot = QImage::fromData(grab.readAllStandardOutput()).convertToFormat(QImage::Format_RGB32);
    QRect white;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixel(x, y) == qRgb(255, 255, 255))
                white |= QRect(x, y, 1, 1);
    int dark = 0;
    for (int y = white.top(); y <= white.bottom(); ++y)
        for (int x = white.left(); x <= white.right(); ++x)
            dark += qGray(shot.pixel(x, y)) < 96;
    *says = QStringLiteral("window %1×%2: white area %3×%4, %5 dark pixels in it")
                .arg(shot.width()).arg(shot.height()).arg(white.width()).arg(white.height()).arg(dark);
    return white.width() >= 200 && white.height() >= 100 && dark >= 100;
}
QByteArray readLock(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// Starts the real program on the data folder `home`, its settings in `config`.
void start(QProcess &textoria, const QString &home, const QString &config)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TEXTORIA_HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("TEXTORIA_SECRET_BACKEND"), QStringLiteral("file"));
    env.insert(QStringLiteral("TEXTORIA_PROVIDER_URL"), QStringLiteral("http://127.0.0.1:1"));
    textoria.setProcessEnvironment(env);
    textoria.start(QStringLiteral(TEXTORIA_PROGRAM), {});
}
} // namespace

void TestTextoriaProcess::lockThatCannotBeHad_data()
{
    QTest::addColumn<QString>("setUp");
    QTest::addColumn<QString>("title");  // the box's
    QTest::addColumn<QString>("reason"); // the second line on the error output; empty: none
    QTest::addColumn<int>("exitCode");
    QTest::newRow("heldByALivingCopy") << "held" << "Uyarı" << QString() << 0;
    QTest::newRow("folderNamedLikeTheLock") << "folder" << "Textoria" << "Bu adda bir klasör var." << 2;
    // As root nothing but a read-only file system stops a write.
    QTest::newRow("readOnlyFileSystem") << "readonly" << "Textoria"
                                        << "Veri klasörü salt okunur bir yerde; dosya yazılamıyor." << 2;
}

void TestTextoriaProcess::lockThatCannotBeHad()
{
    QFETCH(QString, setUp);
    QFETCH(QString, title);
    QFETCH(QString, reason);
    QFETCH(int, exitCode);

    QTemporaryDir home;
    QTemporaryDir config;
    QVERIFY(home.isValid() && config.isValid());
    const QString lockPath = QDir(home.path()).filePath(QStringLiteral("textoria.lock"));
    QLockFile held(lockPath);
    auto unmount = qScopeGuard([&] {
        if (setUp == u"readonly")
            QProcess::execute(QStringLiteral("umount"), {home.path()});
    });
    if (setUp == u"held") {
        QVERIFY(held.tryLock(0));
    } else if (setUp == u"folder") {
        QVERIFY(QDir(home.path()).mkdir(QStringLiteral("textoria.lock")));
    } else {
        QCOMPARE(QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                                            QStringLiteral("-o"), QStringLiteral("ro,size=1m"),
                                                            QStringLiteral("tmpfs"), home.path()}),
                 0);
    }

    QProcess textoria;
    start(textoria, home.path(), config.path());
    QVERIFY(textoria.waitForStarted());

    const QString box = windowTitled(title);
    QVERIFY2(!box.isEmpty(), qPrintable(QStringLiteral("no box titled ") + title));
    QCOMPARE(textoria.state(), QProcess::Running); // the box waits for the user
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), box}), 0);
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")}), 0);
    QVERIFY(textoria.waitForFinished(20000));
    QCOMPARE(textoria.exitStatus(), QProcess::NormalExit);
    QCOMPARE(textoria.exitCode(), exitCode);

    const QString err = QString::fromUtf8(textoria.readAllStandardError());
    if (reason.isEmpty()) {
        QVERIFY2(!err.contains(QStringLiteral("Kilit dosyası")), qPrintable(err));
    } else {
        QVERIFY2(err.contains(QStringLiteral("Kilit dosyası oluşturulamıyor: ") + lockPath + QLatin1Char('\n')
                              + reason),
                 qPrintable(err));
    }
    // Nothing was made in the folder: no data file, no pictures.
    QVERIFY(!QFile::exists(QDir(home.path()).filePath(QStringLiteral("data.mdb"))));
    QVERIFY(!QFile::exists(QDir(home.path()).filePath(QStringLiteral("pictures"))));
}

// Files an older version or a copy left readable by others lose those rights as
// the program starts, even a start that goes no further than "already running".
void TestTextoriaProcess::folderFilesOpenToOthersAreClosedAtStart()
{
    QTemporaryDir home;
    QTemporaryDir config;
    QVERIFY(home.isValid() && config.isValid());
    const QDir dir(home.path());
    QLockFile held(dir.filePath(QStringLiteral("textoria.lock")));
    QVERIFY(held.tryLock(0));
    const QStringList names{QStringLiteral("data.mdb"),     QStringLiteral("data.mdb-wal"), QStringLiteral("notices.log"),
                            QStringLiteral("secrets.json"), QStringLiteral("data.mdb.bak"), QStringLiteral("pellora.lock")};
    for (const QString &name : names + QStringList{QStringLiteral("kendi-notum.txt")}) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                 | QFileDevice::ReadOther));
    }
    QProcess textoria;
    start(textoria, home.path(), config.path());
    QVERIFY(textoria.waitForStarted());
    const QString box = windowTitled(QStringLiteral("Uyarı"));
    QVERIFY(!box.isEmpty());
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::ReadOther;
    for (const QString &name : names)
        QVERIFY2(!(QFile::permissions(dir.filePath(name)) & others), qPrintable(name));
    QVERIFY(QFile::permissions(dir.filePath(QStringLiteral("kendi-notum.txt"))) & QFileDevice::ReadOther);
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), box}), 0);
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")}), 0);
    QVERIFY(textoria.waitForFinished(20000));
    QCOMPARE(textoria.exitCode(), 0);
}

// What a killed copy left (an empty or garbage file, or one naming a process
// that is gone) is taken over and said once, on the error output and in a box;
// a signal then closes the program as its window does: the lock let go.
void TestTextoriaProcess::leftLockIsTakenOverAndSignalCloses_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("said");
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("empty, SIGTERM") << QByteArray() << "dosya boştu" << int(SIGTERM);
    QTest::newRow("garbage, SIGHUP") << QByteArray("\x01\x02 çöp") << "okunamıyordu" << int(SIGHUP);
    QTest::newRow("a gone process, SIGINT") << QByteArray("2147483000\ntextoria\nhost\n") << "kilidi tutmuyor"
                                            << int(SIGINT);
}

void TestTextoriaProcess::leftLockIsTakenOverAndSignalCloses()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, said);
    QFETCH(int, signalNumber);
    QTemporaryDir home;
    QTemporaryDir config;
    QVERIFY(home.isValid() && config.isValid());
    const QString lockPath = QDir(home.path()).filePath(QStringLiteral("textoria.lock"));
    {
        QFile f(lockPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(content), qint64(content.size()));
    }
    QProcess textoria;
    start(textoria, home.path(), config.path());
    QVERIFY(textoria.waitForStarted());
    // The box that says it waits for the user; the lock is this copy's meanwhile.
    QVERIFY(!windowTitled(QStringLiteral("Uyarı")).isEmpty());
    QCOMPARE(textoria.state(), QProcess::Running);
    QVERIFY(!ProcessLock(lockPath).tryLock(0));

    QSignalSpy finished(&textoria, &QProcess::finished);
    QCOMPARE(signalChild(textoria, signalNumber), 0);
    QVERIFY(finished.wait(60000));
    QCOMPARE(textoria.exitStatus(), QProcess::NormalExit);
    QCOMPARE(textoria.exitCode(), 0);
    QVERIFY(!QFile::exists(lockPath));
    const QString err = QString::fromUtf8(textoria.readAllStandardError());
    QCOMPARE(err.count(QStringLiteral("Kilit devralındı")), 1);
    QVERIFY2(err.contains(said) && err.contains(lockPath), qPrintable(err));
    QVERIFY2(!err.contains(QStringLiteral("Kilit dosyası oluşturulamıyor")), qPrintable(err));
    // The close came while the start waited on its box: the start went no
    // further (no data file made, no gateway asked, no sends of unknown outcome
    // taken to be said to nobody, no Pellora started).
    QVERIFY(!QFile::exists(QDir(home.path()).filePath(QStringLiteral("data.mdb"))));
    QVERIFY(!QFile::exists(QDir(home.path()).filePath(QStringLiteral("pictures"))));
}

// Killed 0–40 ms after its start or after it holds its lock, over and over:
// no run leaves the folder to a lock the next start cannot take, and a start
// after it all runs and closes on SIGTERM.
void TestTextoriaProcess::killedAtStartAlwaysStartsAgain()
{
    QTemporaryDir home;
    QTemporaryDir config;
    QVERIFY(home.isValid() && config.isValid());
    const QString lockPath = QDir(home.path()).filePath(QStringLiteral("textoria.lock"));
    constexpr int Kills = 40;
    QRandomGenerator random(11);
    int afterItsLock = 0; // kills that came once the killed copy held the lock
    for (int i = 0; i < Kills; ++i) {
        if (i % 4 == 0)
            QFile::remove(lockPath); // now and then a folder as a clean end leaves it
        QProcess textoria;
        start(textoria, home.path(), config.path());
        QVERIFY(textoria.waitForStarted(60000));
        const QByteArray mine = QByteArray::number(textoria.processId()) + '\n';
        if (i % 2) {
            // Its start is longer than 40 ms: half the kills land once it holds its lock.
            for (int spin = 0; spin < 600000 && !readLock(lockPath).startsWith(mine)
                               && textoria.state() == QProcess::Running;
                 ++spin)
                QThread::usleep(100);
        }
        QThread::usleep(1000 * random.bounded(41));
        signalChild(textoria, SIGKILL);
        QVERIFY(textoria.waitForFinished(60000));
        if (readLock(lockPath).startsWith(mine))
            ++afterItsLock;
        // What the run before left never stopped this one.
        const QString err = QString::fromUtf8(textoria.readAllStandardError());
        QVERIFY2(!err.contains(QStringLiteral("Kilit dosyası oluşturulamıyor")), qPrintable(err));
    }
    qInfo("%d kills: %d after the killed copy held its lock", Kills, afterItsLock);

    QProcess textoria;
    start(textoria, home.path(), config.path());
    QVERIFY(textoria.waitForStarted());
    // Past its lock: the file names it.
    const QByteArray mine = QByteArray::number(textoria.processId()) + '\n';
    QTRY_VERIFY_WITH_TIMEOUT(readLock(lockPath).startsWith(mine), 60000);
    QSignalSpy finished(&textoria, &QProcess::finished);
    QCOMPARE(signalChild(textoria, SIGTERM), 0);
    QVERIFY(finished.wait(60000));
    QCOMPARE(textoria.exitStatus(), QProcess::NormalExit);
    const QString err = QString::fromUtf8(textoria.readAllStandardError());
    QVERIFY2(!err.contains(QStringLiteral("Kilit dosyası oluşturulamıyor")), qPrintable(err));
    QVERIFY(!QFile::exists(lockPath));
}

QTEST_GUILESS_MAIN(TestTextoriaProcess)
void TestTextoriaProcess::drawingChosenOnlyWhereTheUserChoseNothing_data()
{
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QStringList>("set");
    const QString software = QStringLiteral("QT_QUICK_BACKEND=software");
    const QString noGl = QStringLiteral("QT_XCB_GL_INTEGRATION=none");
    const QString flags = QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu --disable-software-rasterizer");
    QTest::newRow("nothing given") << QStringList{} << QStringList{software, noGl, flags};
    QTest::newRow("a backend of the user's") << QStringList{QStringLiteral("QT_QUICK_BACKEND=rhi")} << QStringList{};
    QTest::newRow("a GL integration of the user's")
        << QStringList{QStringLiteral("QT_XCB_GL_INTEGRATION=xcb_egl")} << QStringList{};
    QTest::newRow("an empty GL integration is still the user's")
        << QStringList{QStringLiteral("QT_XCB_GL_INTEGRATION=")} << QStringList{};
    QTest::newRow("browser flags of the user's kept, ours added")
        << QStringList{QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS=--remote-debugging-port=9222  --lang=tr")}
        << QStringList{software, noGl,
                       QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS=--remote-debugging-port=9222 --lang=tr "
                                      "--disable-gpu --disable-software-rasterizer")};
    QTest::newRow("a scene graph driver of the user's")
        << QStringList{QStringLiteral("QSG_RHI_BACKEND=vulkan")} << QStringList{};
    for (const QString &own : {QStringLiteral("--use-gl=egl"), QStringLiteral("--enable-gpu-rasterization"),
                               QStringLiteral("--ignore-gpu-blocklist"), QStringLiteral("--use-angle=vulkan"),
                               QStringLiteral("--enable-features=Vulkan,WebGL2")}) {
        QTest::addRow("the browser's own driver %s", qPrintable(own))
            << QStringList{QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS=--lang=tr ") + own} << QStringList{};
    }
    QTest::newRow("a flag already given not repeated")
        << QStringList{QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu")} << QStringList{software, noGl, flags};
}

void TestTextoriaProcess::drawingChosenOnlyWhereTheUserChoseNothing()
{
    QFETCH(QStringList, given);
    QFETCH(QStringList, set);
    QProcessEnvironment env;
    for (const QString &pair : given)
        env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    QStringList made;
    for (const auto &[name, value] : SoftwareDrawing::settingsFor(env))
        made << QString::fromLatin1(name) + QLatin1Char('=') + QString::fromLocal8Bit(value);
    QCOMPARE(made, set);
}

void TestTextoriaProcess::startPageShownWithoutAGraphicsDriver_data()
{
    QTest::addColumn<QString>("userChoice");
    QTest::addColumn<bool>("driverLoaded");
    QTest::newRow("as installed") << QString() << false;
    // The user's own choice stands (and shows this test sees a driver when one is loaded).
    QTest::newRow("the user's GLX") << QStringLiteral("glx") << true;
}

// The real program logged in to its start page (a web view): with nothing
// chosen by the user no graphics driver is mapped into it, while the page is
// up; with the user's own GL integration the driver is there.
void TestTextoriaProcess::startPageShownWithoutAGraphicsDriver()
{
    QFETCH(QString, userChoice);
    QFETCH(bool, driverLoaded);
    ProviderSimulator sim;
    QVERIFY(sim.start(0));
    sim.answerCurrentVersions();
    QTemporaryDir home;
    QTemporaryDir config;
    QVERIFY(home.isValid() && config.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &name : {QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("QT_XCB_GL_INTEGRATION"),
                                QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS")})
        env.remove(name);
    if (!userChoice.isEmpty())
        env.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), userChoice);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    env.insert(QStringLiteral("TEXTORIA_HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    env.insert(QStringLiteral("TEXTORIA_SECRET_BACKEND"), QStringLiteral("file"));
    env.insert(QStringLiteral("TEXTORIA_PROVIDER_URL"), sim.baseUrl().toString());
    QProcess textoria;
    textoria.setProcessEnvironment(env);
    textoria.start(QStringLiteral(TEXTORIA_PROGRAM), {});
    QVERIFY(textoria.waitForStarted());
    const auto ended = qScopeGuard([&textoria] {
        if (textoria.state() != QProcess::NotRunning) {
            signalChild(textoria, SIGTERM);
            if (!textoria.waitForFinished(60000))
                textoria.kill();
        }
    });
    // The simulator answers on this thread: its turns come while the test waits.
    auto waitFor = [](const std::function<bool()> &ready, int ms) {
        QDeadlineTimer deadline(ms);
        while (!ready() && !deadline.hasExpired())
            QTest::qWait(100);
        return ready();
    };
    QString login;
    QVERIFY(waitFor([&login] { return !(login = windowTitled(QStringLiteral("Textoria Kullanıcı Girişi"))).isEmpty(); },
                    60000));
    auto xdotool = [](const QStringList &args) { return QProcess::execute(QStringLiteral("xdotool"), args); };
    QCOMPARE(xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), login}), 0);
    const QStringList typed{QStringLiteral("demo"), QStringLiteral("demo123"), QStringLiteral("DEMO01")};
    for (const QString &text : typed) {
        QCOMPARE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text}), 0);
        QCOMPARE(xdotool({QStringLiteral("key"), text == typed.last() ? QStringLiteral("Return") : QStringLiteral("Tab")}),
                 0);
    }
    // The start page is up once its page is asked of the simulator; the
    // browser's renderer runs by then.
    const QString maps = QStringLiteral("/proc/%1/maps").arg(textoria.processId());
    auto mapped = [&maps] {
        QFile f(maps);
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    };
    auto rendererRuns = [&textoria] {
        QProcess ps;
        ps.start(QStringLiteral("pgrep"), {QStringLiteral("-P"), QString::number(textoria.processId()),
                                           QStringLiteral("-f"), QStringLiteral("QtWebEngineProcess")});
        ps.waitForFinished();
        return !ps.readAllStandardOutput().trimmed().isEmpty();
    };
    QVERIFY2(waitFor(rendererRuns, 90000), qPrintable(QString::fromUtf8(textoria.readAllStandardError())));
    // The page is drawn, not blank: the main window holds a white page with
    // its dark text on it.
    QString drawnSays;
    QVERIFY2(waitFor([&drawnSays] { return pageDrawn(windowTitled(QStringLiteral("Textoria")), &drawnSays); }, 90000),
             qPrintable(drawnSays + QLatin1Char('\n') + QString::fromUtf8(textoria.readAllStandardError())));
    qInfo("%s", qPrintable(drawnSays));
    QCOMPARE(textoria.state(), QProcess::Running);
    const QString now = mapped();
    QVERIFY(now.contains(QStringLiteral("libQt6WebEngineCore")));
    const bool driver = now.contains(QStringLiteral("_dri.so")) || now.contains(QStringLiteral("libLLVM"));
    QVERIFY2(driver == driverLoaded, qPrintable(now.section(QLatin1Char('\n'), 0, 0)));
}

#include "tst_textoriaprocess.moc"
