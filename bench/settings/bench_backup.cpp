// "Yedekle" on the settings page as the user waits for it, on a data.mdb of N
// contacts (ContactSeed's, every column filled) each a member of one group:
// its seconds, the peak memory while it ran and the longest the GUI thread's
// event loop went without a turn, beside a peer: sqlite3's own ".backup" of
// the same file into the same folder.
//
//   QT_QPA_PLATFORM=offscreen bench_backup [--rows N]

#include "controls/tavxpbutton.h"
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
#include <QTemporaryDir>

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
    return restored.contains(QStringLiteral("başarıyla")) ? 0 : 1;
}
