// exportcontacts ROWS FILE: a fresh data folder with ROWS contacts (every field
// filled, row r told by its number 53rrrrrrrr), the phone-book page open on it
// with its lists read, then "Excel'e Gönder" answered as a user does, writing
// FILE. Prints one line: the last box's text, a tab, and how far the resident
// memory rose above what it was before the export (KiB, from the peak).
#include "core/db/sqlutil.h"
#include "phonebook/frmteldef.h"
#include "standins/scratchdatabase.h"
#include "standins/standincontext.h"
#include "support/procstatus.h"
#include "ui/contactlistmodel.h"
#include "ui/searchwindow.h"

#include <QApplication>
#include <QFile>
#include <QRegularExpression>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 3)
        return 64;
    ScratchDatabase db;
    if (!db.isValid())
        return 65;
    // One statement makes every row; each field says which row it belongs to.
    if (!Sql::exec(db.db(),
                   QStringLiteral(
                       "WITH RECURSIVE n(r) AS (SELECT 1 UNION ALL SELECT r + 1 FROM n WHERE r < ?) "
                       "INSERT INTO TelDef (GsmNo, Ad, Soyad, Adres, Sehir, Telefon, Fax, EMail, DGun, EvYil, cf01, "
                       "cf02, cf03, cf04, cf05, cf06, cf07, cf08, cf09, cf10) "
                       "SELECT printf('53%08d', r), 'Şükrü' || r, 'Işıkoğlu' || r, 'Atatürk Cad. No:' || r, 'İzmir', "
                       "printf('0232%07d', r), '', 'k' || r || '@ornek.com.tr', '15031980', '12062005', 'ğ' || r, "
                       "'ü' || r, 'ş' || r, 'ı' || r, 'ö' || r, 'ç' || r, 'Ğ' || r, 'Ü' || r, 'Ş' || r, 'İ' || r "
                       "FROM n"),
                   {QString::fromLocal8Bit(argv[1]).toLongLong()}))
        return 66;
    StandInContext stand;
    stand.ctx.dataFolder = db.folder();
    SearchWindowHost search(stand.ctx);
    stand.ctx.search = &search;
    frmTelDef page(stand.ctx);
    page.load();
    while (page.contacts()->reading() || page.members()->reading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

    QFile clear(QStringLiteral("/proc/self/clear_refs")); // the peak from here on
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return 67;
    clear.close();
    const qint64 before = ProcStatusKiB("VmRSS");
    stand.prompt.queueAnswer(Prompt::Answer::Yes);
    stand.prompt.queuePath(QString::fromLocal8Bit(argv[2]));
    stand.prompt.queueAnswer(Prompt::Answer::Yes);
    page.exportContacts();
    const qint64 rise = ProcStatusKiB("VmHWM") - before;
    const QString last = stand.prompt.last() ? stand.prompt.last()->text : QString();
    std::printf("%s\t%lld\n", qPrintable(last), rise);
    return 0;
}
