/*
 * Keeps a row in ImportRun for each import while it runs, so a run that was cut short can be
 * reported at the next start. An ImportRunRecord inserts its row when built. rowsNote() gives a
 * callback that writes the row count as rows go in. The destructor deletes the row. A row left
 * behind because the record was never destroyed is what takeUnsettled() later finds, turns into
 * one message each, and deletes.
 */
#include "import/importruns.h"

#include "core/db/schema.h"
#include "core/db/sqlutil.h"

#include <QDir>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcImportRuns, "textoria.import.runs")

ImportRunRecord::ImportRunRecord(QSqlDatabase db, const QString &source) : m_db(std::move(db))
{
    QString error;
    // A file made before the table was added gets it here.
    if (!Schema::createMissingTables(m_db, &error)
        || !Sql::exec(m_db, QStringLiteral("INSERT INTO ImportRun (source, rows) VALUES (?, 0)"), {source}, &error)) {
        qCWarning(lcImportRuns) << "import run not recorded:" << error;
        return;
    }
    const auto id = Sql::scalar(m_db, QStringLiteral("SELECT last_insert_rowid()"));
    // An id of 0 marks a run that could not be recorded. rowsNote then returns an empty function
    // and the destructor deletes nothing.
    m_id = id ? id->toLongLong() : 0;
}

ImportRunRecord::~ImportRunRecord()
{
    if (m_id != 0)
        Sql::exec(m_db, QStringLiteral("DELETE FROM ImportRun WHERE id = ?"), {m_id});
}

std::function<bool(int, QString *)> ImportRunRecord::rowsNote()
{
    if (m_id == 0)
        return {};
    // The callback holds this, so it is only valid while the record lives.
    return [this](int rows, QString *error) {
        return Sql::exec(m_db, QStringLiteral("UPDATE ImportRun SET rows = ? WHERE id = ?"), {rows, m_id}, error);
    };
}

namespace ImportRuns {

QString cutShortText(const QString &source, int rows)
{
    return QStringLiteral("%1 dosyasından içe aktarma yarıda kaldı: %2 kayıt alındı")
        .arg(QDir::toNativeSeparators(source))
        .arg(rows);
}

QString endedEarlyText(const QList<Part> &parts, const QString &cutLine, const QString &reason,
                       const QString &details)
{
    const QString br = QStringLiteral("\r\n");
    int total = 0;
    QString lines;
    for (const Part &part : parts) {
        // Parts with no rows are left out of both the lines and the total: parts of 3, 0 and 5
        // rows give 8 and two lines.
        if (part.rows <= 0)
            continue;
        total += part.rows;
        lines += br + QStringLiteral("%1 : %2 kayıt").arg(part.name).arg(part.rows);
    }
    QString text = QStringLiteral("Aktarım yarıda kaldı: %1 kayıt telefon defterine yazıldı.").arg(total) + lines + br
                   + cutLine;
    if (!reason.isEmpty())
        text += br + reason;
    return text + details;
}

QStringList takeUnsettled(QSqlDatabase db)
{
    const auto found = Sql::scalar(
        db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'ImportRun'"));
    if (!found || found->toInt() == 0)
        return {};
    const auto rows = Sql::rows(db, QStringLiteral("SELECT id, source, rows FROM ImportRun ORDER BY id"));
    QStringList texts;
    if (!rows)
        return texts;
    for (const QVariantList &row : *rows) {
        texts << cutShortText(row.value(1).toString(), row.value(2).toInt());
        Sql::exec(db, QStringLiteral("DELETE FROM ImportRun WHERE id = ?"), {row.value(0)});
    }
    return texts;
}

} // namespace ImportRuns
