// "Yedekle" on the settings page as the user waits for it, on a data.mdb of N
// contacts (ContactSeed's, every column filled) each a member of one group:
// its seconds, the peak memory while it ran and the longest the GUI thread's
// event loop went without a turn, beside a peer: sqlite3's own ".backup" of
// the same file into the same folder.
//
// Then "Geri Yükle" of that backup, the same figures beside a shell peer doing
// the same plain work (copy the chosen file beside the live one, sqlite3's
// integrity_check of the copy, copy the live file aside, rename); and the
// restore stopped at each of its steps, by "Vazgeç" and by SIGTERM (heard by the
// program's signal watch, which ends every job as the program's close does):
// the time from the stop to the page's handler having returned, the old file
// kept.
//
//   QT_QPA_PLATFORM=offscreen bench_backup [--rows N]

#include "controls/tavxpbutton.h"
#include "core/db/database.h"
#include "core/db/pellorastatus.h"
#include "core/platform/instancelock.h"
#include "core/platform/offthread.h"
#include "core/platform/terminationwatch.h"
#include "ui/waitbox.h"
#include "core/db/sqlutil.h"
#include "core/platform/prompt.h"
#include "loopstretch.h"
#include "settings/frmayarlar.h"
#include "standins/scratchdatabase.h"
#include "standins/standincontext.h"
#include "support/contactseed.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int rows = 100000;
    const QStringList args = app.arguments();
    if (const qsizetype i = args.indexOf(QStringLiteral("--rows")); i > 0 && i + 1 < args.size())
        rows = args.at(i + 1).toInt();

    ScratchDatabase scratch;
    QTemporaryDir out;
    if (!scratch.isValid() || !out.isValid())
        return 1;
    QSqlDatabase db = scratch.db();
    ContactSeed::many(db, rows);
    const qint64 group = ContactSeed::group(db, QStringLiteral("Herkes"));
    Sql::exec(db, QStringLiteral("INSERT INTO KisiGrup (kisiid, grupid) SELECT id, ? FROM TelDef"), {group});
    Sql::exec(db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    std::printf("contacts: %d, data.mdb %.0f MiB\n", ContactSeed::count(db, "TelDef"),
                QFileInfo(scratch.path()).size() / 1048576.0);

    StandInContext standIn;
    frmAyarlar page(standIn.ctx);
    // Not load(): the backup tab reads nothing stored, the account tabs need a keyring.
    page.show();
    page.form().Option1->click();
    page.form().Text16->setText(out.path());
    standIn.prompt.queueAnswer(Prompt::Answer::Yes); // start it
    standIn.prompt.queueAnswer(Prompt::Answer::No);  // the folder not opened after
    const LoopFigures f = measureLoop([&] { emit page.form().TavXpButton8->Click(); });
    const QString said = standIn.prompt.last() ? standIn.prompt.last()->text : QString();
    const QString backup = QDir(out.path()).filePath(QStringLiteral("data.mdb"));
    std::printf("Yedekle: %.2f s  peak %.1f MiB  longest stretch without an event-loop turn %.1f ms  (backup %.0f MiB, "
                "said \"%s\")\n",
                f.seconds, f.peakMiB, f.stretchMs, QFileInfo(backup).size() / 1048576.0, qPrintable(said.simplified()));

    QElapsedTimer t;
    t.start();
    const int peer = QProcess::execute(QStringLiteral("sqlite3"),
                                       {scratch.path(), QStringLiteral(".backup '%1'").arg(out.filePath("peer.mdb"))});
    std::printf("peer (sqlite3 .backup): %.2f s%s\n", t.nsecsElapsed() / 1e9, peer == 0 ? "" : " (failed)");
    if (!said.contains(QStringLiteral("başarıyla")))
        return 1;

    // "Geri Yükle" of the backup just made, the program's end stood in for.
    page.form().Option2->click();
    standIn.prompt.queuePath(backup);
    emit page.form().TavXpButton7->Click();
    standIn.prompt.queueAnswer(Prompt::Answer::Yes);
    const LoopFigures r = measureLoop([&] { emit page.form().TavXpButton8->Click(); });
    const QString restored = standIn.prompt.last() ? standIn.prompt.last()->text : QString();
    std::printf("Geri Yükle: %.2f s  peak %.1f MiB  longest stretch without an event-loop turn %.1f ms  (said \"%s\")\n",
                r.seconds, r.peakMiB, r.stretchMs, qPrintable(restored.simplified()));
    if (!restored.contains(QStringLiteral("başarıyla")))
        return 1;

    // The peer: the same copies, check and rename, on files of its own.
    const QString peerLive = out.filePath(QStringLiteral("peer-live.mdb"));
    QFile::copy(scratch.path(), peerLive);
    t.restart();
    const int restorePeer = QProcess::execute(
        QStringLiteral("sh"),
        {QStringLiteral("-c"),
         QStringLiteral("cp \"$1\" \"$2.restore\" && sqlite3 \"$2.restore\" 'PRAGMA integrity_check' >/dev/null && "
                        "cp \"$2\" \"$2.bak\" && sync \"$2.restore\" \"$2.bak\" && mv \"$2.restore\" \"$2\""),
         QStringLiteral("peer"), backup, peerLive});
    const double peerSeconds = t.nsecsElapsed() / 1e9;
    std::printf("peer (cp, sqlite3 integrity_check, cp, sync, mv): %.2f s%s  ratio %.2f\n", peerSeconds,
                restorePeer == 0 ? "" : " (failed)", r.seconds / peerSeconds);

    // Stopped at each step: from the stop to the handler's return.
    TerminationWatch termination;
    QObject::connect(&termination, &TerminationWatch::requested, [] { OffThread::endEveryJob(); });
    const QStringList steps{QStringLiteral("Seçilen veri dosyası kopyalanıyor..."),
                            QStringLiteral("Seçilen veri dosyası denetleniyor..."),
                            QStringLiteral("Pellora'nın kapanması bekleniyor..."),
                            QStringLiteral("Mevcut veri dosyası saklanıyor...")};
    // One contact more than the backup: a restore that went through would lose it.
    Db::OpenDatabase();
    Sql::exec(Db::DbConnection(), QStringLiteral("INSERT INTO TelDef (GsmNo, Ad) VALUES ('5999999999', 'Sonra')"));
    const auto before = Sql::scalar(Db::DbConnection(), QStringLiteral("SELECT COUNT(*) FROM TelDef"));
    double longest = 0;
    bool allKept = true;
    for (const QString &step : steps) {
        for (const bool bySignal : {false, true}) {
            // Pellora holds its lock through its step, so that the stop lands there.
            const auto pellora = PelloraLock::make(QFileInfo(Db::databasePath()).absolutePath());
            if (step == steps.at(2))
                pellora->tryLock(0);
            standIn.prompt.queuePath(backup);
            emit page.form().TavXpButton7->Click();
            standIn.prompt.queueAnswer(Prompt::Answer::Yes);
            QElapsedTimer sinceStop;
            QTimer look;
            look.setInterval(1);
            QObject::connect(&look, &QTimer::timeout, [&] {
                frmBekle *box = frmBekle::shared();
                if (!box || !box->isVisible() || box->stepText() != step)
                    return;
                look.stop();
                sinceStop.start();
                if (bySignal)
                    ::raise(SIGTERM);
                else
                    box->requestStop();
            });
            look.start();
            emit page.form().TavXpButton8->Click();
            const double ms = sinceStop.isValid() ? sinceStop.nsecsElapsed() / 1e6 : -1;
            pellora->unlock();
            OffThread::beginAnew();
            Db::OpenDatabase();
            const auto after = Sql::scalar(Db::DbConnection(), QStringLiteral("SELECT COUNT(*) FROM TelDef"));
            const bool kept = after && before && *after == *before && !QFile::exists(Db::databasePath() + ".restore");
            allKept = allKept && kept && ms >= 0;
            longest = std::max(longest, ms);
            std::printf("stopped by %s at \"%s\": %.1f ms to the handler's return%s\n",
                        bySignal ? "SIGTERM" : "Vazgeç", qPrintable(step), ms,
                        ms < 0 ? " (the step was not seen)" : kept ? ", the old file kept" : ", THE FILE CHANGED");
        }
    }
    std::printf("longest from a stop to the handler's return: %.1f ms\n", longest);
    return allKept ? 0 : 1;
}
