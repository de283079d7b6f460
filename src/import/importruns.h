#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

// Imports that were cut short (the program killed, the machine off) are told at
// the next start: each run is recorded in data.mdb before its first row is
// written, its row count goes into every transaction the run commits, and the
// record is removed when the run ends with its summary or its message.
class ImportRunRecord
{
public:
    // Records the run from `source` (a file's path, or what names another source).
    ImportRunRecord(QSqlDatabase db, const QString &source);
    // Settles the run: it came to its end.
    ~ImportRunRecord();
    ImportRunRecord(const ImportRunRecord &) = delete;
    ImportRunRecord &operator=(const ImportRunRecord &) = delete;

    // For the row engine: called inside each of its transactions, before the commit,
    // with the rows the run has written once it commits.
    std::function<bool(int rows, QString *error)> rowsNote();
    // The run is left as cut short (the program ends under it): the next start tells it.
    void leaveUnsettled() { m_id = 0; }

private:
    QSqlDatabase m_db;
    qint64 m_id = 0; // 0: not recorded (the run goes on without)
};

namespace ImportRuns {

// The texts for runs recorded and never settled, oldest first; they are told once,
// so their records go.
QStringList takeUnsettled(QSqlDatabase db);
// "<source> dosyasından içe aktarma yarıda kaldı: <rows> kayıt alındı"
QString cutShortText(const QString &source, int rows);

// What a run wrote from one sheet or table of its source.
struct Part {
    QString name;
    int rows = 0; // contacts (or groups) written from it
};

// The box of a run that ended early after rows were written: how many in all,
// how many from each part (parts without a written row left out), then
// `cutLine` (where and from which row on the source could not be read), the
// reader's reason when there is one, and `details` (lines that begin with CR LF).
QString endedEarlyText(const QList<Part> &parts, const QString &cutLine, const QString &reason,
                       const QString &details = {});

} // namespace ImportRuns
