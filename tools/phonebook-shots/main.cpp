// Seeds a throw-away data folder and saves pictures of the phone-book windows:
//   phonebook-shots OUTDIR
// writes OUTDIR/searchwindow.png (more as the windows come).

#include "core/db/database.h"
#include "core/db/sqlutil.h"
#include "core/platform/clock.h"
#include "core/platform/prompt.h"
#include "ui/appcontext.h"
#include "ui/searchwindow.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QTemporaryDir>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QTemporaryDir dir;
    Db::setDatabasePath(QDir(dir.path()).filePath(QStringLiteral("data.mdb")));
    Db::OpenDatabase();
    QSqlDatabase db = Db::DbConnection();
    Sql::exec(db, QStringLiteral("UPDATE CustomFields SET caption='Poliçe', type='Tarih' WHERE name='cf02'"));
    Sql::exec(db, QStringLiteral("UPDATE CustomFields SET caption='Kan Grubu' WHERE name='cf01'"));

    ScriptedPrompt prompt;
    SystemClock clock;
    AppContext ctx;
    ctx.prompt = &prompt;
    ctx.clock = &clock;
    SearchWindowHost search(ctx);
    ctx.search = &search;

    frmSorgu *w = search.show(SearchBinding{});
    w->findChild<QLineEdit *>(QStringLiteral("Text_2"))->setText(QStringLiteral("Ay"));
    app.processEvents();
    w->grab().save(QDir(out).filePath(QStringLiteral("searchwindow.png")));
    search.close();
    Db::removeDbConnection();
    return 0;
}
