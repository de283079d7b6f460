/*
 * Loads the custom field definitions into entries. On save it pairs the typed captions and types
 * with them by position and asks whether to empty the columns whose definition changed before
 * storing. Storing runs through PageWrite off the GUI thread and maps its outcome to Saved, Busy
 * or Failed. The entries are the state shared by load, CustomFieldsUnchanged and save, so load
 * must run before save; reset instead stores the initial definitions and reads them back for the
 * page.
 */
#include "settings/customfieldsettings.h"

#include "core/platform/prompt.h"
#include "ui/pagewrite.h"

namespace {
const QString fieldsTitle = QStringLiteral("Tanımlı Alanlar");
const QString unexpected = QStringLiteral("Tanımlanamıyan Hata Oluştu. Lütfen Sistem Yöneticinize Başvurun");

// Stores the definitions and empties the columns (a column over every contact:
// in proportion to the phone book) on a connection of its own off the GUI
// thread; a file another program keeps locked has been said when it comes back Busy.
CustomFieldSettings::Outcome store(Prompt &prompt, const QList<CustomField> &fields, const QStringList &emptied)
{
    const PageWrite::Result written = PageWrite::run(prompt, [&fields, &emptied](const QSqlDatabase &db, QString *error) {
        return CustomFieldStore(db).saveAndEmpty(fields, emptied, error);
    });
    // Busy gets no box here, since the locked file has already been said; only Failed shows the
    // generic error.
    switch (written.outcome) {
    case PageWrite::Outcome::Written: return CustomFieldSettings::Outcome::Saved;
    case PageWrite::Outcome::Busy: return CustomFieldSettings::Outcome::Busy;
    case PageWrite::Outcome::Failed: break;
    }
    prompt.message(unexpected, QStringLiteral("Uyarı"), Prompt::Icon::Critical);
    return CustomFieldSettings::Outcome::Failed;
}
} // namespace

CustomFieldSettings::LoadResult CustomFieldSettings::load()
{
    // Cleared first, so a load that fails leaves no entries and a later save with typed fields
    // stops at its count check.
    m_entries.clear();
    bool empty = false;
    const auto fields = m_store.load(&empty);
    if (!fields)
        return LoadResult::Unreadable;
    if (empty)
        return LoadResult::Empty;
    for (const CustomField &f : *fields) {
        // One definition of a type outside CustomFieldStore::types() makes the whole load
        // Unreadable.
        if (!CustomFieldStore::types().contains(f.type))
            return LoadResult::Unreadable;
        m_entries.append({f.name, f.caption, f.type, QString(), QString()});
    }
    return LoadResult::Loaded;
}

std::optional<QList<CustomField>> CustomFieldSettings::current() const
{
    bool empty = false;
    auto fields = m_store.load(&empty);
    // An unreadable store and an empty one both give nullopt.
    if (!fields || empty)
        return std::nullopt;
    return fields;
}

bool CustomFieldSettings::CustomFieldsUnchanged() const
{
    for (const Entry &e : m_entries) {
        if (e.NewCaption != e.OldCaption || e.NewType != e.OldType)
            return false;
    }
    return true;
}

CustomFieldSettings::Outcome CustomFieldSettings::save(Prompt &prompt, const QList<CustomField> &typed)
{
    if (typed.size() != m_entries.size()) { // the load did not get through
        prompt.message(unexpected, QStringLiteral("Uyarı"), Prompt::Icon::Critical);
        return Outcome::Failed;
    }
    const QList<Entry> before = m_entries;
    QList<CustomField> fields;
    // Typed field i goes to entry i; the column name always comes from the entry, so typed names
    // are ignored.
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        Entry &e = m_entries[i];
        e.NewCaption = typed.at(i).caption;
        e.NewType = typed.at(i).type;
        fields.append({e.ColumnName, e.NewCaption, e.NewType});
    }
    QStringList emptied;
    // The question is asked only when some caption or type differs; a No still stores the new
    // definitions, just without emptying any column.
    if (!CustomFieldsUnchanged()
        && prompt.message(QStringLiteral("Değiştirdiğiniz özel tanımlı alanlarda saklanan veriler silinsin mi?"),
                          QStringLiteral("Özel tanımlı alanlar"), Prompt::Icon::Question, Prompt::Buttons::YesNo)
               == Prompt::Answer::Yes) {
        // Only changed columns are emptied: if only the second field's caption changed, emptied
        // holds just its column name.
        for (const Entry &e : m_entries) {
            if (e.NewType != e.OldType || e.NewCaption != e.OldCaption)
                emptied << e.ColumnName;
        }
    }
    if (const Outcome stored = store(prompt, fields, emptied); stored != Outcome::Saved) {
        m_entries = before; // nothing counts as saved: the next save compares and asks as this one did
        return stored;
    }
    prompt.message(QStringLiteral("Ayarlarınız başarıyla kaydedildi."), fieldsTitle, Prompt::Icon::Information);
    return Outcome::Saved;
}

CustomFieldSettings::Outcome CustomFieldSettings::reset(Prompt &prompt, QList<CustomField> *shown)
{
    // Declining the first question returns Cancelled with nothing written; the second only decides
    // whether all FieldCount columns are emptied.
    if (prompt.message(QStringLiteral("Başlangıç ayarlarına dönülecektir. Onaylıyor musunuz?"), fieldsTitle,
                       Prompt::Icon::Question, Prompt::Buttons::YesNo)
        != Prompt::Answer::Yes)
        return Outcome::Cancelled;
    QStringList emptied;
    if (prompt.message(QStringLiteral("Başlangıç ayarlarına dönüş yaparken özel tanımlı alanlardaki verilerin de "
                                      "silinmesini istiyor musunuz?"),
                       fieldsTitle, Prompt::Icon::Question, Prompt::Buttons::YesNo)
        == Prompt::Answer::Yes) {
        for (int k = 1; k <= CustomFieldStore::FieldCount; ++k)
            emptied << CustomFieldStore::columnName(k);
    }
    if (const Outcome stored = store(prompt, initialDefinitions(), emptied); stored != Outcome::Saved)
        return stored;
    // Reads the stored definitions back so the page shows what the file now holds; `shown` must be
    // non-null when this succeeds.
    const auto fields = current();
    if (!fields) {
        prompt.message(QStringLiteral("Veri Tabanı Bozulmuş. Lütfen Sistem Yöneticinize Başvurun"), QStringLiteral("Uyarı"),
                       Prompt::Icon::Critical);
        return Outcome::Failed;
    }
    *shown = *fields;
    prompt.message(QStringLiteral("Ayarlarınız Başarıyla Kaydedildi"), fieldsTitle, Prompt::Icon::Information);
    return Outcome::Saved;
}

QList<CustomField> CustomFieldSettings::initialDefinitions()
{
    QList<CustomField> fields;
    // For k = 3 this gives columnName(3), caption "Özel Tanım3" and type "Text".
    for (int k = 1; k <= CustomFieldStore::FieldCount; ++k)
        fields.append({CustomFieldStore::columnName(k), QStringLiteral("Özel Tanım%1").arg(k), QStringLiteral("Text")});
    return fields;
}
