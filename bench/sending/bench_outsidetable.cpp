// "Dış Veritabanından SMS" as the user waits for it on an outside table of N
// rows (a SQLite file): "İleri" on the first tab (the connection opened, the
// table read whole into the grid) and "Filtre Kaldır" (read again): seconds,
// the peak memory and the longest the GUI thread's event loop went without a
// turn, beside a peer: Python's sqlite3 reading the same rows.
//
//   QT_QPA_PLATFORM=offscreen bench_outsidetable [--rows N]

#include "controls/tavxpbutton.h"
#include "core/db/outsidedb.h"
#include "loopstretch.h"
#include "sms/frmextsms.h"
#include "standins/standincontext.h"
#include "support/outsidesources.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QProcess>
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
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("dis.db"));
    const OutsideSources::Source src = OutsideSources::sqlite(file);
    QString error;
    if (!src.ok()
        || !OutsideSources::exec(src,
                                 {QStringLiteral("INSERT INTO \"Kisiler\" (\"Ad\", \"Cep No\", \"Yas\") WITH RECURSIVE "
                                                 "c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) SELECT "
                                                 "'Müşteri ' || x, '532' || (1000000 + x), x % 90 FROM c")
                                      .arg(rows)},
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

    StandInContext standIn;
    frmExtSMS page(standIn.ctx);
    page.show();
    auto &ui = const_cast<Ui::frmExtSMS &>(page.form());
    ui.Text1->setPlainText(src.connection.toText());
    ui.Combo1->addItem(QStringLiteral("Kisiler"), key);
    ui.Combo1->setCurrentIndex(0);
    const LoopFigures open = measureLoop([&] { emit ui.TavXpButton3->Click(); });
    std::printf("İleri (table read whole): %.2f s  peak %.0f MiB  longest stretch without an event-loop turn %.0f ms  "
                "(tab %d)\n",
                open.seconds, open.peakMiB, open.stretchMs, ui.SSTab1->currentIndex());
    const LoopFigures again = measureLoop([&] { emit ui.TavXpButton9->Click(); });
    std::printf("Filtre Kaldır (read again): %.2f s  peak %.0f MiB  longest stretch without an event-loop turn %.0f ms\n",
                again.seconds, again.peakMiB, again.stretchMs);
    QElapsedTimer t;
    t.start();
    QProcess::execute(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral("-c"),
                       QStringLiteral("import sqlite3,sys\nrows=sqlite3.connect(sys.argv[1]).execute('SELECT * FROM "
                                      "\"Kisiler\"').fetchall()\n"),
                       file});
    std::printf("peer (Python sqlite3 fetchall): %.2f s\n", t.nsecsElapsed() / 1e9);
    return ui.SSTab1->currentIndex() == 1 ? 0 : 1;
}
