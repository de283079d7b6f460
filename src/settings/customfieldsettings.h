#pragma once

#include "core/db/customfieldstore.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

class Prompt;

// The custom-fields tab, apart from its widgets. It remembers the definitions
// as the page loaded them: every save compares with those, so saving twice in
// one visit asks twice. Each save or reset is one transaction: captions, types
// and the emptied contact data change together or not at all. The questions
// are asked here; the write runs off the GUI thread (PageWrite), and a file
// another program keeps locked comes back Busy with nothing written and the
// busy box said, the form keeping what was typed.
class CustomFieldSettings
{
public:
    struct Entry {
        QString ColumnName; // cf01 ... cf10
        QString OldCaption; // as loaded
        QString OldType;
        QString NewCaption; // as typed at the last save
        QString NewType;
    };

    enum class LoadResult { Loaded, Empty, Unreadable };
    enum class Outcome { Saved, Cancelled, Busy, Failed };

    explicit CustomFieldSettings(QSqlDatabase db) : m_store(std::move(db)) {}

    // Reads the ten definitions by column name. Unreadable also for a missing
    // row or a type other than the three the lists offer.
    LoadResult load();
    const QList<Entry> &CustomFieldEntries() const { return m_entries; }
    bool CustomFieldsUnchanged() const;

    // `typed` holds caption and type of cf01 ... cf10 in order. Asks whether the
    // data of changed fields goes, then stores; every box is shown here.
    Outcome save(Prompt &prompt, const QList<CustomField> &typed);
    // Back to "Özel Tanım1" ... "Özel Tanım10", all "Text", after two questions;
    // `shown` gets the definitions read back for the boxes. The entries keep the
    // loaded values, so the next save counts the defaults as changes.
    Outcome reset(Prompt &prompt, QList<CustomField> *shown);

    static QList<CustomField> initialDefinitions();

private:
    std::optional<QList<CustomField>> current() const;

    CustomFieldStore m_store;
    QList<Entry> m_entries;
};
