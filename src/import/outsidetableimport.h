#pragma once

#include "core/db/outsidedb.h"
#include "core/db/recordset.h"
#include "import/contactimport.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

struct AppState;

// Contacts from one table or view of an outside database, through the user's
// field mapping. The rows are read whole when the mapping window loads (the
// connection is open only for that read); the run hands each row's twenty
// values to the contact row engine.
//
// Field numbers as the mapping window counts them: 1 to 10 the standard fields
// (GSM No, Ad, ..., Evlilik Yıldönümü), 11 the group box, 12 to 21 the custom
// fields cf01 to cf10. Values count from 0: value = field - 1 below 11,
// field - 2 above it.
class OutsideTableImport
{
public:
    static constexpr int ValueCount = 20;

    // What the user mapped: for each of the twenty values whether it is ticked and
    // which source column (its position in columnNames(), -1 for none) feeds it.
    struct Mapping {
        std::array<bool, ValueCount> ticked{};
        std::array<int, ValueCount> column{};
        Mapping() { column.fill(-1); }
    };

    // The value (0..19) behind a field number, -1 for 11 and numbers outside 1..21.
    static int valueOfField(int field);

    // The captions of the ten custom fields, found by their names cf01..cf10 (never
    // by the order the table returns its rows); a column without a row, or with an
    // empty caption, shows its own name.
    static std::optional<QStringList> customCaptions(QSqlDatabase db, QString *error = nullptr);

    // Reads every row of `table` (its OutsideTable::key(), or a shown name that only
    // one table of the connection's own list has), quoted by the connection's
    // driver. False with the reason.
    bool load(const OutsideConnection &connection, const QString &password, const QString &table,
              QString *error = nullptr);
    QStringList columnNames() const { return m_rows.fieldNames(); }
    int rowCount() const { return m_loaded ? m_rows.recordCount() : 0; }
    RecordSet &rows() { return m_rows; }

    // The mapped value of the current row as text (importValueText), or the empty
    // text: unticked, no column chosen, a column the rows lack, no current row, Null.
    QString fieldValue(const Mapping &mapping, int field) const;

    // The first mapping check that fails, as its message; empty when all pass.
    // `captions` are the custom fields' captions as the check boxes show them.
    static QString checkMapping(bool hasRows, const Mapping &mapping, const QStringList &captions, bool groupMode,
                                bool groupChosen);

    struct Hooks {
        std::function<void(int rows)> started; // the rows to write
        std::function<void()> finished;        // the last row is written
        std::function<void()> yield;           // lets the window update
        std::function<bool()> stopped;         // true: the user stopped the run (ContactImporter::Options)
    };
    // Writes every row through the row engine. False with the failure message;
    // true with the summary text.
    bool run(QSqlDatabase db, const Mapping &mapping, qint64 groupId, AppState *state, const Hooks &hooks,
             QString *message, const ContactImporter::Options &tuning = {});

    const ImportTally &tally() const { return m_tally; }
    // The last run ended because Hooks::stopped said so; its message says what went in.
    bool stopped() const { return m_stopped; }

private:
    RecordSet m_rows;
    bool m_loaded = false;
    ImportTally m_tally;
    bool m_stopped = false;
};
