#include "database.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Textoria"));
    QString error;
    if (!Db::OpenDatabase(&error)) {
        QTextStream(stderr) << "data.mdb: " << error << '\n';
        return 1;
    }
    Db::removeDbConnection();
    return 0;
}
