#include "shell/startup.h"

#include "core/platform/atomicfile.h"

#include "core/db/clientconfig.h"
#include "core/db/database.h"
#include "core/db/heldpackageids.h"
#include "core/db/pellorastatus.h"
#include "core/db/sendtrace.h"
#include "sms/sendreply.h"
#include "ui/configreload.h"
#include "core/platform/datafolder.h"
#include "core/appstate.h"
#include "core/platform/prompt.h"
#include "core/text/sharedprocs.h"
#include "core/platform/shell.h"
#include "core/platform/instancelock.h"
#include "import/importruns.h"
#include "settings/databasebackup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <unistd.h>

Startup::Startup(Deps deps) : m_deps(std::move(deps)) {}

Startup::~Startup() = default;

bool Startup::needsLoginDialog(const QString &reply, const QString &saveSet)
{
    if (saveSet != QLatin1String("1"))
        return true;
    // No connection, an empty reply or a web page instead of a reply, and a
    // refused login ("01", and "03" which the gateway also uses for it).
    if (reply == QLatin1String("-1") || reply.isEmpty() || reply.contains(QLatin1String("<HTML>"), Qt::CaseInsensitive))
        return true;
    return reply == QLatin1String("01") || reply == QLatin1String("03");
}

static void initShellResources()
{
    Q_INIT_RESOURCE(shell);
}

void Startup::ensurePicturesFolder(const QString &dataFolder)
{
    initShellResources();
    const QDir data(dataFolder);
    const QString pictures = data.filePath(QStringLiteral("pictures"));
    if (FolderExists(pictures))
        return;
    if (!data.mkpath(QStringLiteral("pictures")))
        return;
    // The placeholder beside the program, else the one built in.
    QString source = data.filePath(QStringLiteral("nopicture.jpg"));
    if (!FileExists(source))
        source = QStringLiteral(":/shell/nopicture.jpg");
    const QString target = QDir(pictures).filePath(QStringLiteral("nopicture.jpg"));
    QFile placeholder(source);
    if (placeholder.open(QIODevice::ReadOnly) && AtomicFile::write(target, placeholder.readAll()))
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                          | QFileDevice::ReadOther);
}

void Startup::tellUnsettledSends()
{
    // Package ids an earlier run received but could not write: written now into
    // their own sends' rows and said as what they are, not as sends of unknown
    // outcome; one whose send a restore took away is said as such.
    std::optional<HeldPackageIds> own;
    HeldPackageIds *held = m_deps.held;
    if (!held)
        held = &own.emplace(HeldPackageIds::fileIn(m_deps.dataFolder, SendTrace::TextoriaTable));
    held->readFile();
    if (const QString damage = held->takeDamage(); !damage.isEmpty())
        m_deps.prompt->message(damage, QStringLiteral("Uyarı"), Prompt::Icon::Warning);
    QString error;
    if (closing() || !Db::OpenDatabase(&error))
        return;
    const HeldPackageIds::Outcome outcome = held->writeHeld(Db::DbConnection(), &error);
    for (const HeldPackageIds::Held &h : outcome.written)
        m_deps.prompt->message(HeldPackageIds::writtenText(h), QStringLiteral("Uyarı"), Prompt::Icon::Information);
    for (const HeldPackageIds::Held &h : outcome.lost)
        m_deps.prompt->message(HeldPackageIds::lostText(h), QStringLiteral("Uyarı"), Prompt::Icon::Warning);
    if (closing())
        return; // taken, they would be said to nobody
    // Pellora's own: it says them only in its notices, which nobody reads before
    // it goes on; here the user sees them, each once.
    if (const auto pellora = HeldPackageIds::takeUnsaidServiceLosses(Db::DbConnection(), &error)) {
        for (const HeldPackageIds::LostRow &l : *pellora)
            m_deps.prompt->message(HeldPackageIds::lostRowText(l.msgid, l.state, l.moment), QStringLiteral("Uyarı"),
                                   Prompt::Icon::Warning);
    } else {
        qWarning("held ids kept by Pellora cannot be read: %s", qPrintable(error));
    }
    const auto sends = SendTrace(Db::DbConnection()).takeUnsettled(held->tokens(), &error);
    if (!sends) {
        qWarning("unsettled sends cannot be read: %s", qPrintable(error));
        return;
    }
    for (const SendTrace::Send &send : *sends)
        m_deps.prompt->message(SendReply::boxText(SendReply::unsettledLines(send.msgtype, send.moment, send.count,
                                                                            send.logId == 0)),
                               QStringLiteral("Uyarı"), Prompt::Icon::Warning);
}

std::optional<QString> Startup::readOnlyWarning(const QString &dataFolder)
{
    const QString path = QDir(dataFolder).filePath(QStringLiteral("data.mdb"));
    const QFileInfo file(path);
    if (!file.exists())
        return std::nullopt;
    // The file and its folder (where the database's journal files are made) both;
    // one of ours whose mode forbids its owner to write counts as read-only also
    // for a user the system lets write it anyway (root).
    const auto writable = [](const QFileInfo &info) {
        if (info.ownerId() == uint(::geteuid()) && !info.permissions().testFlag(QFileDevice::WriteOwner))
            return false;
        return info.isWritable();
    };
    if (writable(file) && writable(QFileInfo(dataFolder)))
        return std::nullopt;
    return QStringLiteral("Textoria veri dosyası (%1) salt okunur. Gönderimler ve gelen mesajlar kaydedilemez, Pellora "
                          "çalışamaz. Lütfen dosyanın ve bulunduğu klasörün yazılabilir olmasını sağlayınız; sistem "
                          "yöneticinize başvurunuz.")
        .arg(path);
}

void Startup::tellPelloraHold()
{
    // Pellora says it only in its notices; here the user sees why nothing goes.
    const PelloraHold::Hold hold = PelloraHold::read(m_deps.dataFolder);
    if (!closing() && !hold.isNull())
        m_deps.prompt->message(PelloraHold::startText(hold), QStringLiteral("Uyarı"), Prompt::Icon::Warning);
}

void Startup::tellUnsettledImports()
{
    if (closing() || !Db::OpenDatabase())
        return;
    for (const QString &text : ImportRuns::takeUnsettled(Db::DbConnection()))
        m_deps.prompt->message(text, QStringLiteral("Uyarı"), Prompt::Icon::Warning);
}

Startup::Outcome Startup::run()
{
    m_instanceLock = std::make_unique<ProcessLock>(QDir(m_deps.dataFolder).filePath(QStringLiteral("textoria.lock")));
    QString lockError;
    switch (InstanceLock::take(*m_instanceLock, &lockError)) {
    case InstanceLock::Attempt::HeldElsewhere:
        m_deps.prompt->message(QStringLiteral("Program Zaten Çalışıyor."), QStringLiteral("Uyarı"),
                               Prompt::Icon::Information);
        return Outcome::AlreadyRunning;
    case InstanceLock::Attempt::Failed:
        // Said on the error output too, for a start from a terminal or a launcher's log.
        QTextStream(stderr) << lockError << Qt::endl;
        m_deps.prompt->message(lockError, QStringLiteral("Textoria"), Prompt::Icon::Critical);
        return Outcome::LockFailed;
    case InstanceLock::Attempt::Taken:
        // A copy that ended without letting it go: said once, on the error output
        // for a launcher's log and in a box for the user.
        if (const QString takenOver = m_instanceLock->takenOver(); !takenOver.isEmpty()) {
            QTextStream(stderr) << takenOver << Qt::endl;
            m_deps.prompt->message(takenOver, QStringLiteral("Uyarı"), Prompt::Icon::Information);
        }
        break;
    }
    if (closing())
        return Outcome::Cancelled;

    // What a kill left behind is put right before anything else reads the file.
    DatabaseBackup::recoverInterruptedRestore();
    DatabaseBackup::recoverInterruptedBackup();
    ensurePicturesFolder(m_deps.dataFolder);
    if (const auto warning = readOnlyWarning(m_deps.dataFolder))
        m_deps.prompt->message(*warning, QStringLiteral("Uyarı"), Prompt::Icon::Critical);
    AppState &state = *m_deps.state;
    state.RestartPending = false;
    if (closing())
        return Outcome::Cancelled;
    ReloadClientConfig(state, *m_deps.prompt, *m_deps.secrets);
    if (closing())
        return Outcome::Cancelled;

    const QString reply = m_deps.accountInfo(state.gatewayUserName(), state.VantrelPassword);
    if (needsLoginDialog(reply, state.VantrelSaveSet)) {
        if (!m_deps.loginDialog() || closing())
            return Outcome::Cancelled;
    }

    tellUnsettledSends();
    tellUnsettledImports();
    tellPelloraHold();
    if (closing())
        return Outcome::Cancelled;

    // Pellora refuses a second instance by itself; its start is not reported.
    m_deps.shell->startProgram(m_deps.pelloraProgram, {});
    return Outcome::ShowMainWindow;
}

void Startup::releaseLock()
{
    if (m_instanceLock)
        m_instanceLock->unlock();
}
