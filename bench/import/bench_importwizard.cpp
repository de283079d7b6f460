// "Dış Veri Al" as the user waits for it after "İleri": a text file of N
// contacts into an empty phone book through the wizard's own code, from the
// click to the summary box. Prints the seconds, the longest the wizard went
// without a paint (it is asked to repaint every 10 ms, as its progress frame
// is) and what its status line said when that stretch began, beside a peer:
// Python reading the same file into SQLite in one transaction.
//
//   QT_QPA_PLATFORM=offscreen bench_importwizard [--rows N]

#include "../tests/import/importfixtures.h"
#include "core/appstate.h"
#include "import/frmverial.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {
// Times the gaps between the paints of one widget.
class PaintGaps : public QObject
{
public:
    explicit PaintGaps(QWidget *watched, std::function<QString()> status) : m_status(std::move(status))
    {
        watched->installEventFilter(this);
        m_since.start();
    }
    double longestMs = 0;
    QString startedAt; // the status line when the longest gap began
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            const double gap = m_since.nsecsElapsed() / 1e6;
            if (gap > longestMs) {
                longestMs = gap;
                startedAt = m_lastStatus;
            }
            m_since.restart();
            m_lastStatus = m_status();
            ++paints;
        }
        return false;
    }

private:
    std::function<QString()> m_status;
    QElapsedTimer m_since;
    QString m_lastStatus;
};

double peer(const QString &path, const QString &db)
{
    QElapsedTimer t;
    t.start();
    QProcess::execute(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral("-c"),
                       QStringLiteral("import sys, sqlite3\nc=sqlite3.connect(sys.argv[2])\n"
                                      "c.execute('CREATE TABLE t (GsmNo TEXT, Ad TEXT, Soyad TEXT)')\n"
                                      "f=open(sys.argv[1], encoding='utf-8')\nnext(f)\n"
                                      "c.executemany('INSERT INTO t VALUES (?,?,?)', "
                                      "(l.rstrip('\\r\\n').split(';') for l in f))\nc.commit()\n"),
                       path, db});
    return t.nsecsElapsed() / 1e9;
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int rows = 1000000;
    const QStringList args = app.arguments();
    if (const qsizetype i = args.indexOf(QStringLiteral("--rows")); i > 0 && i + 1 < args.size())
        rows = args.at(i + 1).toInt();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kisiler.csv"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        QByteArray chunk = "GsmNo;Ad;Soyad\r\n";
        for (int i = 0; i < rows; ++i) {
            chunk += "53" + QByteArray::number(i).rightJustified(8, '0') + ";Ayşe;Yılmaz\r\n";
            if (chunk.size() > (1 << 20)) {
                f.write(chunk);
                chunk.clear();
            }
        }
        f.write(chunk);
    }

    ImportWindowRig rig;
    frmVeriAl w(rig.ctx);
    w.show();
    w.ui()->Text1->setText(path);
    w.SayfaGetir();
    for (int i = 0; i < w.ui()->List1->count(); ++i)
        w.ui()->List1->item(i)->setCheckState(Qt::Checked);
    QApplication::processEvents();

    PaintGaps gaps(&w, [&w] { return w.ui()->Label11->text(); });
    QTimer repaint;
    QObject::connect(&repaint, &QTimer::timeout, &w, [&w] { w.update(); });
    repaint.start(10);
    QElapsedTimer t;
    t.start();
    w.next(); // "İleri"
    const double seconds = t.nsecsElapsed() / 1e9;
    repaint.stop();
    const qint64 imported = Sql::scalar(rig.tdb.db(), QStringLiteral("SELECT count(*) FROM TelDef"))->toLongLong();
    std::printf("Dış Veri Al, İleri to the summary, %d rows: %.2f s  longest without a paint %.0f ms (status then: "
                "\"%s\"; %d paints)  %lld imported | peer (Python into SQLite) %.2f s\n",
                rows, seconds, gaps.longestMs, qPrintable(gaps.startedAt), gaps.paints, imported,
                peer(path, dir.filePath(QStringLiteral("peer.db"))));
    return imported == rows ? 0 : 1;
}
