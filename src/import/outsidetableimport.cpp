/*
 * Maps an outside table's columns onto a contact's twenty values and writes its rows through
 * ContactImporter. load reads the whole table into m_rows once, checkMapping tests the user's
 * choice before a run, and run then walks m_rows from the first row. For each row, run asks
 * fieldValue for every value in field order and hands the list to the importer. m_loaded gates
 * fieldValue and rowCount, so after a failed load neither reports rows from an earlier table.
 */
#include "import/outsidetableimport.h"

#include "core/appstate.h"
#include "core/db/customfieldstore.h"

namespace {

// The standard fields' names as "Lütfen ... Alanını Seçiniz" names them, values 1..9.
const char *const standardNames[9] = {"Ad",    "Soyad", "Adres",      "Şehir",
                                      "Telefon", "Fax", "EMail", "Doğum Günü", "Evlilik Yıldönümü"};

} // namespace

// Field 11 is the group box and has no value, so numbers above it shift by two: field 5 gives 4,
// field 12 gives 10, field 21 gives 19.
int OutsideTableImport::valueOfField(int field)
{
    if (field >= 1 && field <= 10)
        return field - 1;
    if (field >= 12 && field <= 21)
        return field - 2;
    return -1;
}

std::optional<QStringList> OutsideTableImport::customCaptions(QSqlDatabase db, QString *error)
{
    const auto fields = CustomFieldStore(std::move(db)).load(nullptr, error);
    if (!fields)
        return std::nullopt;
    QStringList captions;
    // Custom field k sits at index k-1 of the loaded list; value() yields an empty caption past
    // the list's end, so a missing or empty caption falls back to the column's own name.
    for (int k = 1; k <= CustomFieldStore::FieldCount; ++k) {
        const QString caption = fields->value(k - 1).caption;
        captions << (caption.isEmpty() ? CustomFieldStore::columnName(k) : caption);
    }
    return captions;
}

bool OutsideTableImport::load(const OutsideConnection &connection, const QString &password, const QString &table,
                              QString *error)
{
    // Cleared first, so any failing step below leaves rowCount at 0 and no rows of a previous
    // table.
    m_loaded = false;
    m_rows = RecordSet();
    OutsideSession session(connection, password);
    if (!session.open(error))
        return false;
    // Only a name of the connection's own list is read, so nothing typed reaches the SQL.
    const auto found = session.findTable(table, error);
    if (!found)
        return false;
    auto rows = session.read(*found, {}, {}, error);
    if (!rows)
        return false;
    m_rows = std::move(*rows);
    // A current row exists right after loading, so fieldValue answers before any run.
    m_rows.moveFirst();
    m_loaded = true;
    return true;
}

QString OutsideTableImport::fieldValue(const Mapping &mapping, int field) const
{
    const int value = valueOfField(field);
    if (value < 0 || !m_loaded || !mapping.ticked[value])
        return QString(QLatin1String(""));
    const int column = mapping.column[value];
    // The mapping's column is checked against the loaded rows, since it may name a column this
    // table lacks; bof or eof means there is no current row.
    if (column < 0 || column >= m_rows.fieldCount() || m_rows.bof() || m_rows.eof())
        return QString(QLatin1String(""));
    return importValueText(m_rows.current(column));
}

QString OutsideTableImport::checkMapping(bool hasRows, const Mapping &mapping, const QStringList &captions,
                                         bool groupMode, bool groupChosen)
{
    if (!hasRows)
        return QStringLiteral("Seçtiğiniz Tablonun İçi Boş");
    if (!mapping.ticked[0])
        return QStringLiteral("GSM No Alanı Eşlemeniz Gereken Zorunlu Alan");
    if (mapping.column[0] < 0)
        return QStringLiteral("Lütfen GSM No Alanını Seçiniz");
    // Value 0 (GSM No) is handled above, so a standard value v names standardNames[v-1]: v=3 is
    // field 4, "Adres".
    for (int v = 1; v < ValueCount; ++v) {
        if (!mapping.ticked[v] || mapping.column[v] >= 0)
            continue;
        if (v < 10)
            return QStringLiteral("Lütfen %1 Alanını Seçiniz").arg(QString::fromUtf8(standardNames[v - 1]));
        // From value 10 on, the custom fields follow: v=13 is the fourth one, captions[3].
        const QString caption = captions.value(v - 10);
        // The fourth custom field's message has always read so.
        return QStringLiteral("Lütfen ") + caption
            + (v == 13 ? QStringLiteral(" Yıldönümü Alanını Seçiniz") : QStringLiteral(" Alanını Seçiniz"));
    }
    // The group is checked only after every field passes.
    if (groupMode && !groupChosen)
        return QStringLiteral("Lütfen Grup Seçiniz");
    return {};
}

bool OutsideTableImport::run(QSqlDatabase db, const Mapping &mapping, qint64 groupId, AppState *state,
                             const Hooks &hooks, QString *message, const ContactImporter::Options &tuning)
{
    // The caller's tuning is kept, but yield, stopped and progress always come from this run's
    // hooks and state.
    ContactImporter::Options options = tuning;
    options.yield = hooks.yield;
    options.stopped = hooks.stopped;
    options.progress = state;
    m_stopped = false;
    ContactImporter importer(db, ImportProfile::outsideTable(), options);
    if (!importer.start(groupId)) {
        *message = importer.message();
        return false;
    }
    // An update writes only what was mapped; the contact's other fields stay.
    importer.setWrittenValues(mapping.ticked);
    const int rows = rowCount();
    if (state) {
        state->ProgressTotal = rows;
        state->ProgressDone = 0;
    }
    if (hooks.started)
        hooks.started(rows);
    if (hooks.yield)
        hooks.yield();
    QStringList values;
    // Rewound here because fieldValue previews may have moved the current row after load.
    for (m_rows.moveFirst(); !m_rows.eof(); m_rows.moveNext()) {
        values.clear();
        // Fields 1..10 then 12..21 give the twenty values in value order, skipping the group box.
        for (int field = 1; field <= 21; ++field)
            if (field != 11)
                values << fieldValue(mapping, field);
        if (!importer.importRow(values)) {
            *message = importer.message();
            // Tells a user's stop apart from a failure, so the caller can choose the box's icon.
            m_stopped = importer.wasStopped();
            return false;
        }
    }
    if (!importer.finish()) {
        *message = importer.message();
        return false;
    }
    if (hooks.finished)
        hooks.finished();
    // The tally is stored only when the whole run succeeds.
    m_tally = importer.tally();
    *message = ImportSummary(m_tally, importer.profile());
    return true;
}
