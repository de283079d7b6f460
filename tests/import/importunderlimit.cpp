// importunderlimit LIMIT_MIB FILE DB [MDBREAD] [--cpu-seconds=N]: imports FILE
// into the data.mdb at DB (made when missing) as the import wizard does, with
// this process's address space bounded to LIMIT_MIB (and its processor time to
// N seconds, when given): every sheet of a workbook or text file, or, with
// MDBREAD (the helper program to read it with), the older version's file.
// Prints the message the run ended with; exits 0 when it ended with the
// summary, 1 otherwise.
#include "core/db/database.h"
#include "import/oldversionimport.h"
#include "import/spreadsheetimport.h"

#include "support/addresslimit.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    constexpr QByteArrayView cpuFlag("--cpu-seconds=");
    if (argc > 4 && QByteArrayView(argv[argc - 1]).startsWith(cpuFlag)) {
        if (!limitCpuTime(std::strtoul(argv[argc - 1] + cpuFlag.size(), nullptr, 10)))
            return 65;
        --argc;
    }
    if (argc != 4 && argc != 5)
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
    const QString path = QString::fromLocal8Bit(argv[2]);
    if (argc == 5) {
        OldMdbReader::Options reading;
        reading.helper = QString::fromLocal8Bit(argv[4]);
        OldVersionImport import(Db::DbConnection(), reading);
        const OldVersionImport::Outcome outcome = import.run(path);
        std::printf("%s\n", qPrintable(OldVersionImport::messageFor(outcome, import.counts())));
        return outcome == OldVersionImport::Outcome::Completed ? 0 : 1;
    }
    SpreadsheetImport source;
    bool ok = source.open(path) && source.checkSheets(source.sheetNames(), &message);
    if (ok)
        ok = source.run(Db::DbConnection(), 0, nullptr, {}, &message);
    std::printf("%s\n", qPrintable(message.isEmpty() ? source.errorText() : message));
    return ok ? 0 : 1;
}
