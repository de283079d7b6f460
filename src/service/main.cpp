#include "database.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Pellora"));
    QString error;
    if (!Db::openConnection(QStringLiteral("pellora"), Db::databasePath(), &error)) {
        QTextStream(stderr) << "data.mdb: " << error << '\n';
        return 1;
    }
    return 0;
}
