// Seeds a throw-away data folder and saves pictures of the phone-book windows:
//   phonebook-shots OUTDIR
// writes OUTDIR/phonebook.png (the page with 50 contacts and the search window
// beside it), searchwindow.png, editor.png, groups.png and addmembers.png.

#include "core/db/sqlutil.h"
#include "phonebook/frmgrupkisiekle.h"
#include "phonebook/frmteldef.h"
#include "phonebook/frmteldefkisi.h"
#include "standins/scratchdatabase.h"
#include "standins/standincontext.h"
#include "ui/searchwindow.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QTabWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // With no argument the pictures go to the current directory. The directory is not created, and
    // no save result is checked.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    ScratchDatabase scratch;
    if (!scratch.isValid())
        return 1;
    QSqlDatabase db = scratch.db();
    // Custom-field captions are changed before the page loads, so they appear on the page. These
    // execs ignore failures.
    Sql::exec(db, QStringLiteral("UPDATE CustomFields SET caption='Poliçe', type='Tarih' WHERE name='cf02'"));
    Sql::exec(db, QStringLiteral("UPDATE CustomFields SET caption='Kan Grubu' WHERE name='cf01'"));

    StandInContext standIn;
    AppContext &ctx = standIn.ctx;
    SearchWindowHost search(ctx);
    ctx.search = &search;
    const QStringList first{"Ali", "Ayşe", "Çağrı", "İsmail", "Işıl", "Mehmet", "Şule", "Zeynep", "Oğuz", "Ümit"};
    const QStringList last{"Yılmaz", "Kaya", "Demir", "Şahin", "Çelik", "Öztürk", "Aydın", "Arslan", "Doğan", "Kılıç"};
    // Row i takes first name i % 10 and surname (i * 3) % 10: i = 4 gives indexes 4 and 2. Numbers
    // step by 7919, so all 50 differ.
    for (int i = 0; i < 50; ++i)
        Sql::exec(db, QStringLiteral("INSERT INTO TelDef (GsmNo,Ad,Soyad,Sehir,Telefon,EMail,DGun,cf01,cf02,Adres) "
                                     "VALUES (?,?,?,?,?,?,?,?,?,?)"),
                  {QString::number(5321000000LL + i * 7919), first.at(i % 10), last.at((i * 3) % 10),
                   QStringLiteral("Ankara"), QStringLiteral("3124440000"), QStringLiteral("kisi%1@ornek.com").arg(i),
                   QStringLiteral("15031980"), QStringLiteral("0 Rh+"), QStringLiteral("01022020"),
                   QStringLiteral("Atatürk Bulvarı No: %1 Çankaya").arg(i)});
    Sql::exec(db, QStringLiteral("INSERT INTO Grup (Grup) VALUES ('Ankara'),('İzmir'),('Müşteriler')"));
    // Group id 1 is taken to be the first group inserted above, and every contact whose id divides
    // by 3 joins it.
    Sql::exec(db, QStringLiteral("INSERT INTO KisiGrup (kisiid, grupid) SELECT id, 1 FROM TelDef WHERE id % 3 = 0"));

    frmTelDef page(ctx);
    page.load();
    page.show();
    app.processEvents();
    // Typing into the search field filters the window before it is grabbed.
    frmSorgu *w = search.show(SearchBinding{});
    w->findChild<QLineEdit *>(QStringLiteral("Text_2"))->setText(QStringLiteral("Ay"));
    app.processEvents();
    w->grab().save(QDir(out).filePath(QStringLiteral("searchwindow.png")));
    // The page with the search window beside it, as a user sees them side by side.
    const QPixmap left = page.grab(), right = w->grab();
    // An 8-pixel dark-gray gap separates the two pictures, and the gray also fills below the
    // shorter one.
    QPixmap both(left.width() + right.width() + 8, std::max(left.height(), right.height()));
    both.fill(Qt::darkGray);
    QPainter p(&both);
    p.drawPixmap(0, 0, left);
    p.drawPixmap(left.width() + 8, 0, right);
    p.end();
    both.save(QDir(out).filePath(QStringLiteral("phonebook.png")));
    search.close();
    page.findChild<QTabWidget *>(QStringLiteral("SSTab1"))->setCurrentIndex(1);
    app.processEvents();
    page.grab().save(QDir(out).filePath(QStringLiteral("groups.png")));
    {
        // The block destroys the add-members window before the editor opens.
        frmGrupKisiEkle add(ctx, 1);
        add.show();
        app.processEvents();
        add.grab().save(QDir(out).filePath(QStringLiteral("addmembers.png")));
    }
    frmTelDefKisi editor(ctx, 3);
    editor.show();
    app.processEvents();
    editor.grab().save(QDir(out).filePath(QStringLiteral("editor.png")));
    // Returns without app.exec: each picture needs only the processEvents calls before its grab.
    return 0;
}
