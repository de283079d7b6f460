/*
 * Refills an import window's group box from the Grup table. The old choice is carried by id, not
 * by position.
 */
#include "import/groupchoice.h"

#include "core/db/database.h"
#include "core/db/sqlutil.h"

#include <QComboBox>
#include <QSignalBlocker>

bool fillImportGroupBox(QComboBox *box, QString *error)
{
    const bool hadChoice = box->currentIndex() >= 0;
    const qint64 chosen = hadChoice ? box->currentData().toLongLong() : 0;
    const auto rows = Sql::rows(Db::listConnection(error), QStringLiteral("SELECT id, Grup FROM Grup ORDER BY id"), {},
                                error);
    if (!rows)
        return false;
    const QSignalBlocker block(box);
    box->clear();
    for (const Sql::Row &row : *rows)
        box->addItem(row.value(1).toString(), row.value(0).toLongLong());
    // findData looks the old id up in the new list, so a group added earlier keeps nothing off; a
    // removed id gives -1, no choice.
    box->setCurrentIndex(hadChoice ? box->findData(chosen) : -1);
    return true;
}
