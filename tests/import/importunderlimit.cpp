// importunderlimit LIMIT_MIB FILE DB: imports every sheet of FILE into the
// data.mdb at DB (made when missing) as the import wizard does, with this
// process's address space bounded to LIMIT_MIB. Prints the message the run
// ended with; exits 0 when it ended with the summary, 1 otherwise.
#include "core/db/database.h"
#include "import/spreadsheetimport.h"

#include "support/addresslimit.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 4)
        return 64;
    if (!limitAddressSpace(argv[1]))
        return 65;
    QCoreApplication app(argc, argv);
    Db::setDatabasePath(QString::fromLocal8Bit(argv[3]));
    QString message;
    if (!Db::OpenDatabase(&message)) {
        std::printf("%s\n", qPrintable(message));
        return 1;
    }
    SpreadsheetImport source;
    bool ok = source.open(QString::fromLocal8Bit(argv[2])) && source.checkSheets(source.sheetNames(), &message);
    if (ok)
        ok = source.run(Db::DbConnection(), 0, nullptr, {}, &message);
    std::printf("%s\n", qPrintable(message.isEmpty() ? source.errorText() : message));
    return ok ? 0 : 1;
}
