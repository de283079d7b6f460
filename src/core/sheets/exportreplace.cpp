#include "core/sheets/exportreplace.h"

#include "core/platform/atomicfile.h"
#include "core/platform/pendingfiles.h"
#include "core/platform/offthread.h"
#include "core/text/sharedprocs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QTextBoundaryFinder>

#include <filesystem>
#include <memory>

namespace {

// What a temporary name adds to the file's own: "." before it, ".XXXXXX.part" after.
constexpr int partNameExtra = 1 + 12;

SpreadsheetExport::Replacement cannotReplace(const QString &path)
{
    SpreadsheetExport::Replacement failed;
    failed.path = path;
    failed.description = QStringLiteral("\"%1\" dosyası silinemedi. Dosya başka bir program tarafından "
                                        "kullanılıyor ya da silme izniniz yok.")
                             .arg(QDir::toNativeSeparators(path));
    failed.step = QStringLiteral("Mevcut Excel dosyası silinemiyor");
    return failed;
}

} // namespace

namespace SpreadsheetExport {

QString fitFileName(const QString &name, int maxBytes)
{
    if (name.toUtf8().size() <= maxBytes)
        return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    // An "extension" that leaves no room for a base is cut as part of the name.
    const bool keepExtension = dot > 0 && name.mid(dot).toUtf8().size() < maxBytes;
    const QString extension = keepExtension ? name.mid(dot) : QString();
    const QString base = keepExtension ? name.left(dot) : name;
    const qsizetype room = maxBytes - extension.toUtf8().size();
    // Cut at grapheme edges, so no emoji or accented letter is left in halves.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, base);
    graphemes.toEnd();
    qsizetype cut = base.size();
    while (cut > 0 && QStringView(base).first(cut).toUtf8().size() > room)
        cut = std::max<qsizetype>(graphemes.toPreviousBoundary(), 0);
    return base.first(cut) + extension;
}

QString fittedPath(const QString &path)
{
    const QFileInfo file(path);
    const QString name = fitFileName(file.fileName());
    return name == file.fileName() ? path : file.dir().filePath(name);
}

Replacement writeReplacing(const OpenRows &open, const QString &asked, const QStringList &headings,
                           const WaitBox &wait)
{
    Replacement result;
    const QString path = fittedPath(asked);
    result.path = path;
    // A link is written where it leads: the new file is made beside the file
    // it names and renamed over that one, and the link stays.
    QString loop;
    const QString destination = AtomicFile::targetOf(path, &loop);
    if (destination.isEmpty()) {
        Replacement failed = cannotReplace(path);
        failed.description += QLatin1Char(' ') + loop;
        return failed;
    }
    const QFileInfo target(destination);
    // The temporary name is the file's own with more around it: cut to what
    // the file system takes, or the file could never be made.
    const QString partBase = target.absolutePath() + QStringLiteral("/.")
                             + fitFileName(target.fileName(), MaxNameBytes - partNameExtra);
    QString part;
    {
        QTemporaryFile probe(partBase + QStringLiteral(".XXXXXX.part"));
        probe.setAutoRemove(false);
        const bool opened = probe.open();
        if (opened && !probe.fileName().isEmpty()) {
            part = probe.fileName();
        } else if (opened) {
            // Said open with no name to it: nothing can be written there.
            result.description = temporaryFileFailed();
            result.step = stepWriting();
            return result;
        } else if (FileExists(destination)) {
            return cannotReplace(path);
        } else {
            // Nothing to keep; the writer reports why the file cannot be made.
            part = partBase + QStringLiteral(".part");
        }
    }
    // Known while it stands: an end that leaves this function no moment removes it too.
    const PendingFiles::Held pending(part);
    bool written = false;
    bool stoppedThere = false;
    const auto work = [&](OffThread::Job &job) {
        reachStep(Step::OpenRows);
        std::unique_ptr<RowSource> rows = job.stopped() ? nullptr : open(job, &result.description);
        if (!rows) {
            result.step = stepWriting();
            if (result.description.isEmpty())
                result.description = QStringLiteral("Kayıtlar okunamadı.");
        } else {
            written = writeWorkbook(*rows, part, headings, wait, job, &result.description, &result.step, path);
        }
        if (!written)
            QFile::remove(part);
        stoppedThere = job.stopped();
    };
    OffThread::Job here; // the job of a write run where it is called
    if (wait.run)
        wait.run(work);
    else
        work(here);
    // The last step that changes the user's file: a stop that came before it
    // (a "Vazgeç", the window closed, the program's end) is heard here too.
    if (written)
        reachStep(Step::Replace);
    const bool stopped = stoppedThere || (wait.stopped && wait.stopped());
    if (!written || stopped) {
        QFile::remove(part);
        if (stopped) {
            result.outcome = Replacement::Outcome::Stopped;
            result.description.clear();
            result.step.clear();
        }
        return result;
    }
    // Synced, given the old file's permissions, renamed over it, the folder synced.
    QString why;
    if (!AtomicFile::replace(part, path, &why)) {
        QFile::remove(part);
        Replacement failed = cannotReplace(path);
        if (!why.isEmpty())
            failed.description += QLatin1Char(' ') + why;
        return failed;
    }
    result.outcome = Replacement::Outcome::Written;
    return result;
}

} // namespace SpreadsheetExport
