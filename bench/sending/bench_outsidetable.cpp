// "Dış Veritabanından SMS" as the user waits for it on an outside table of N
// rows (a SQLite file), through the page's own code from the click to the
// last repaint: "İleri" on the first tab (the connection opened, the table
// read into the grid), "Filtrele" (a text condition, folded as the phone
// book's search folds), "Filtre Kaldır" (the whole table read again) and
// "İleri" on to the result screen's list. For each: seconds, the process's
// peak memory (and the resident memory before the click, so the page's own
// share shows), what the rows hold, and the longest the GUI thread's event
// loop went without a turn; beside a peer: Python's sqlite3 reading the same
// rows.
//
// --columns N adds N text columns to each row (a wide table: a customer
// file's many fields), so a cost that grows with the columns shows.
//
//   QT_QPA_PLATFORM=offscreen bench_outsidetable [--rows N] [--columns N]

#include "controls/tavxpbutton.h"
#include "core/db/outsidedb.h"
#include "loopstretch.h"
#include "sms/frmextsms.h"
#include "sms/frmsmsfinal.h"
#include "sms/smspages.h"
#include "support/outsidesources.h"
#include "support/pagerig.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int rows = 100000;
    const QStringList args = app.arguments();
    if (const qsizetype i = args.indexOf(QStringLiteral("--rows")); i > 0 && i + 1 < args.size())
        rows = args.at(i + 1).toInt();
    int extra = 0;
    if (const qsizetype i = args.indexOf(QStringLiteral("--columns")); i > 0 && i + 1 < args.size())
        extra = args.at(i + 1).toInt();
    QStringList added;    // "Alan 1", ...: the extra columns' names
    QStringList addedSql; // ALTER TABLE for each
    QString addedValues;  // their values in the INSERT's SELECT
    for (int c = 1; c <= extra; ++c) {
        added << QStringLiteral("\"Alan %1\"").arg(c);
        addedSql << QStringLiteral("ALTER TABLE \"Kisiler\" ADD COLUMN \"Alan %1\" TEXT").arg(c);
        addedValues += QStringLiteral(", 'değer %1 ' || x").arg(c);
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("dis.db"));
    const OutsideSources::Source src = OutsideSources::sqlite(file);
    QString error;
    if (!src.ok()
        || !OutsideSources::exec(src,
                                 addedSql
                                     + QStringList{QStringLiteral("INSERT INTO \"Kisiler\" (\"Ad\", \"Cep No\", \"Yas\"%2) "
                                                                  "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
                                                                  "FROM c WHERE x < %1) SELECT 'Müşteri ' || x, '532' || "
                                                                  "(1000000 + x), x % 90%3 FROM c")
                                                       .arg(rows)
                                                       .arg(added.isEmpty() ? QString() : QStringLiteral(", ") + added.join(QStringLiteral(", ")),
                                                            addedValues)},
                                 &error)) {
        std::fprintf(stderr, "cannot make the table: %s %s\n", qPrintable(src.error), qPrintable(error));
        return 1;
    }
    QString key;
    {
        OutsideSession session(src.connection, src.password);
        if (session.open())
            if (const auto tables = session.tables())
                for (const OutsideTable &t : *tables)
                    if (t.name == u"Kisiler")
                        key = t.key();
    }
    if (key.isEmpty())
        return 1;

    QElapsedTimer t;
    t.start();
    QProcess::execute(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral("-c"),
                       QStringLiteral("import sqlite3,sys\nrows=sqlite3.connect(sys.argv[1]).execute('SELECT * FROM "
                                      "\"Kisiler\"').fetchall()\n"),
                       file});
    const double peer = t.nsecsElapsed() / 1e9;

    PageRig rig(QStringLiteral("demo"), QStringLiteral("demo123"));
    registerSmsPages(rig.registry);
    rig.addStandIns({QStringLiteral("frmBrowser"), QStringLiteral("frmSMSReport")});
    rig.showHost();
    rig.nav.AttachForm(frmExtSMS::Name);
    auto *page = rig.page<frmExtSMS>();
    if (!page)
        return 1;
    auto &ui = const_cast<Ui::frmExtSMS &>(page->form());
    ui.Text1->setPlainText(src.connection.toText());
    ui.Combo1->addItem(QStringLiteral("Kisiler"), key);
    ui.Combo1->setCurrentIndex(0);

    const auto step = [&](const char *what, TavXpButton *button, qsizetype listed = -1) {
        const double before = PeakMemory::residentMiB();
        const LoopFigures f = measureLoop([&] {
            emit button->Click();
            rig.host.repaint();
        });
        std::printf("%-44s %.2f s  peak %.0f MiB (%.0f MiB before the click, page's share %.0f MiB)  rows held %.1f MiB "
                    "(%d rows)  longest stretch without an event-loop turn %.0f ms | peer (Python sqlite3 fetchall) "
                    "%.2f s\n",
                    what, f.seconds, f.peakMiB, before, f.peakMiB - before,
                    page ? page->records().bytesHeld() / 1048576.0 : 0.0, page ? page->records().recordCount() : 0,
                    f.stretchMs, peer);
        if (listed >= 0)
            std::printf("%-44s %lld messages listed\n", "", qlonglong(listed));
    };
    step("İleri (table read whole):", ui.TavXpButton3);
    const int whole = rows + OutsideSources::sampleRowCount(); // the sample's own rows too
    if (page->records().recordCount() != whole)
        return 1;
    // A text condition: matched after the read, as the phone book's search matches.
    ui.Combo3->setCurrentIndex(ui.Combo3->findText(QStringLiteral("Ad")));
    ui.Combo4->setCurrentIndex(ui.Combo4->findText(QStringLiteral("like")));
    ui.Text3->setText(QStringLiteral("müşteri 1*"));
    ui.Option3->setChecked(true);
    emit ui.TavXpButton6->Click();
    step("Filtrele (Ad like 'müşteri 1*'):", ui.TavXpButton8);
    emit ui.TavXpButton7->Click();
    step("Filtre Kaldır (read again):", ui.TavXpButton9);
    if (page->records().recordCount() != whole)
        return 1;
    ui.Combo5->setCurrentIndex(ui.Combo5->findText(QStringLiteral("Cep No")));
    ui.Text2->setPlainText(QStringLiteral("Sayın [##Ad##], kampanyamız başladı."));
    const double before = PeakMemory::residentMiB();
    const LoopFigures f = measureLoop([&] {
        emit ui.TavXpButton11->Click();
        rig.host.repaint();
    });
    auto *screen = rig.page<frmSMSfinal>();
    const qsizetype listed = screen ? screen->messageList().size() : -1;
    std::printf("%-44s %.2f s  peak %.0f MiB (%.0f MiB before the click, page's share %.0f MiB)  longest stretch "
                "without an event-loop turn %.0f ms (%lld listed)\n",
                "İleri to the result list:", f.seconds, f.peakMiB, before, f.peakMiB - before, f.stretchMs,
                qlonglong(listed));
    return listed >= rows ? 0 : 1; // every made row has a number; the sample's may not
}
