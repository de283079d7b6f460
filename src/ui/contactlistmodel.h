#pragma once

#include "core/db/contactset.h"
#include "core/platform/offthread.h"
#include "ui/searchwindow.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QItemSelection>
#include <QSqlRecord>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

class QSqlDatabase;
class QSqlQuery;

// A contact list read from data.mdb through the lists' own connection, in
// Turkish order: what the pages' "data controls" were.
//
// How it reads (the same for every list): a read (reload, a filter, a sort)
// runs one statement to its end that returns the ids of the list's rows in
// their order; the rows on show are then read by id, a block at a time, each
// block in a short statement finished before the call returns. No statement
// stays open between two turns of the event loop, so none holds a read
// snapshot of the file (in WAL mode that would hide every later change from
// the lists' connection). A list shows the data as it was at its last read:
// pages read it again after every change they make.
//
// The filter is a list of conditions (the live name filter or the advanced
// search), turned into a bound WHERE; a header click sorts by that column
// until the list is read again. Counts come from SQL (countInSql).
//
// A long list without a filter is shown before it is read whole: a read takes
// the count and the first rows of the order (LIMIT, on an index), shows them, and reads the rest on a thread of
// its own, through a read-only connection of its own, in one statement run to
// its end there. Until the rest is in, rows past the first ones show empty
// (reading() is true, readingChanged tells the start and the end); a newer read
// drops an older one's rest. A list of at most ReadWholeUpTo rows is read whole at once.
// A list set to readRestWhenReached holds the count and the first rows only
// until a view asks for a row past them: a whole-list command (chosenRows,
// wholeList) needs no ids, so a page holds what it shows. A filtered list is
// read whole in one statement (off the GUI thread when the table may be long):
// its filter costs a pass over the table whatever is asked, so its count and
// first rows would cost as much again.
//
// The list follows data.mdb: followChanges() counts the rows in SQL and reads
// the list again when the count is not the one it holds (another program added
// or deleted contacts), and freshValue() reads a row's values anew.
//
// A list that keeps its names in memory (keepNamesInMemory) reads with the ids
// the folded first names and surnames of the unfiltered list; a filter of
// prefixes on Ad and Soyad then narrows that order without SQL. Any other
// filter goes to SQL. A name filter typed while the rest of a long list is read
// narrows the rows read so far at once (the list then holds those that pass,
// reading() still true) and the whole list once the rest is in.
//
// A read that fails leaves the list empty: it never keeps rows of an earlier read.
class ContactListModel : public QAbstractTableModel, public SearchableList
{
    Q_OBJECT
public:
    // `select` without WHERE and ORDER BY ("SELECT * FROM TelDef");
    // `qualifier` goes before condition columns when the select joins tables;
    // `orderBy` is the order of a fresh read; `idColumn` names the contact id
    // (qualified by `qualifier`), which need not be among the select's columns.
    ContactListModel(QString select, QString orderBy, QString qualifier = {}, QString idColumn = QStringLiteral("id"),
                     QObject *parent = nullptr);
    ~ContactListModel() override;

    // A list of at most ReadWholeUpTo rows (every list of everyday size) is
    // read whole at once; a longer one reads its first FirstRows rows (a few
    // screens) at once and the rest off the GUI thread.
    static constexpr int ReadWholeUpTo = 20000;
    static constexpr int FirstRows = 500;

    // A fixed condition every read keeps (the members of one group).
    void setBaseCondition(const QString &where, const QVariantList &binds);
    // Takes effect at the next read.
    void keepNamesInMemory(bool on) { m_namesInMemory = on; }
    // A long list (not one keeping its names in memory) holds the count and
    // its first rows only until a view asks for a row past them (the user
    // scrolled there): then the rest is read as above. Takes effect at the
    // next read.
    void readRestWhenReached(bool on) { m_restWhenReached = on; }

    // Reads the list anew: no filter, no sort (KisiGetir).
    bool reload(QString *error = nullptr);
    // Replaces the filter and reads again, keeping the sort (a name filter on
    // a list keeping its names in memory narrows that instead).
    bool setConditions(const QList<ContactCondition> &conditions, QString *error = nullptr);
    const QList<ContactCondition> &conditions() const { return m_conditions; }
    // Ascending by the column, Turkish order; false for a column the list lacks.
    bool sortByColumn(int column, QString *error = nullptr);

    // Rows that the filter in force lets through, counted by the database.
    int countInSql(QString *error = nullptr) const;
    // The rest of a long list is being read; its rows past the first show empty.
    bool reading() const { return m_partialTotal >= 0 && !m_restDue; }
    // The list holds its first rows only; a view asking for a row past them
    // starts the read of the rest (readRestWhenReached).
    bool restDue() const { return m_restDue; }
    // Rows whose ids the list holds (all of them once the read is over).
    int rowsRead() const;
    // Reads the list again, filter and sort kept, when `inSql` (a count of the
    // rows the filter lets through, -1 to count now) is not the number it holds;
    // true when it did. A list still reading is left to its read.
    bool followChanges(int inSql = -1, QString *error = nullptr);
    // A column of a row as data.mdb holds it now (the row read anew); invalid
    // when the row is gone.
    QVariant freshValue(int row, const QString &column);
    bool isEmptyList() const { return rowCount() == 0; }
    // The select's columns (empty before the first read and after a failed one).
    QSqlRecord record() const { return m_columns; }
    // A column of a row; invalid when the row cannot be read or was deleted
    // since the list was read.
    QVariant value(int row, const QString &column) const;
    qint64 idAt(int row) const;
    // The row showing contact `id`; -1 when absent.
    int rowOfId(qint64 id) const;
    // The ids of every row the list holds now, in its order, read in one query.
    std::optional<QList<qint64>> allIds(QString *error = nullptr) const;
    // The rows a view marked whole in `selection` (as QItemSelectionModel::selectedRows
    // counts them, found from its ranges, not row by row) as a set one
    // statement takes: every row of the list is the list's own statement (its
    // conditions, whether or not its read is over), nothing read into memory;
    // some rows are their ids (rows not read yet have none and are left out).
    ContactSet chosenRows(const QItemSelection &selection) const;
    // Every row of the list under the filter in force, as the list's own
    // statement (whether or not its read is over; a name filter answered from
    // the first rows counts whole): nothing read into memory. Its count is the
    // rows on show; no statement (empty idSql) when the filter names a column
    // the list lacks.
    ContactSet wholeList() const;
    // A column of every row the list holds now, in its order, read in one query
    // (whether or not the list's own read is over).
    std::optional<QVariantList> allValues(const QString &column, QString *error = nullptr) const;
    // The same read as work for a runner of the caller's (a wait the user may
    // stop): made on the GUI thread, it runs on the runner through a connection
    // of its own, counts its rows as the job's progress and hears the job's stop
    // between rows (nothing then, and no error). An empty function when the
    // filter names a column the list lacks.
    using ColumnRead = std::function<std::optional<QVariantList>(OffThread::Job &job, QString *error)>;
    ColumnRead columnRead(const QString &column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &item, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // SearchableList
    void clearFilterAndRequery() override;
    bool applyConditions(const QList<ContactCondition> &conditions, QString *error) override;
    bool requeryWithConditions(const QList<ContactCondition> &conditions, QString *error) override;

signals:
    // A long list's rest began (true) or ended (false) being read.
    void readingChanged(bool reading);
    // The rest of a long list could not be read: the list is empty now.
    void restFailed(const QString &error);

private:
    // The rows of the unfiltered list as kept in memory: each row's id and its
    // folded first name and surname, the names packed in one buffer (a million
    // contacts take tens of MB; a string of its own for each name took three
    // times that).
    class NameRows
    {
    public:
        qsizetype size() const { return m_ids.size(); }
        qint64 id(qsizetype at) const { return m_ids.at(at); }
        // Empty, the memory let go.
        void clear() { *this = NameRows(); }
        // Folds and keeps the row's names; a NULL column matches no prefix.
        void append(qint64 id, const QVariant &firstName, const QVariant &surname);
        // Whether the row's folded surname (or first name) begins with `prefix`, folded.
        bool startsWith(qsizetype at, bool surname, QStringView prefix) const;

    private:
        struct Span {
            quint32 at = 0;
            qint32 size = -1; // -1: NULL
        };
        QList<qint64> m_ids;
        QList<Span> m_spans; // two a row: the first name's, the surname's
        QString m_text;
    };
    // A prefix the rows on show must begin with, folded.
    struct NamePrefix {
        bool surname = false;
        QString folded;
    };

    // What a read of the key columns needs, copied for the reading thread.
    struct KeyRead {
        QString sql;
        QVariantList binds;
        bool names = false;
    };
    struct Keys {
        QList<qint64> ids;
        NameRows names;
    };
    static bool readKeys(QSqlQuery &q, bool names, Keys *out, const std::function<bool()> &stop = {});
    void startRest(KeyRead read, QString order);
    // Starts the read of a rest kept due, once (asked from a paint: queued).
    void askForDueRest() const;
    void takeRest(bool ok, Keys keys, const QString &order, const QString &error);
    // Ends a rest being read (its statement interrupted); `tell` says so by readingChanged.
    void stopRest(bool tell = true);
    // `namesForFilter` false: a filter on the names goes to SQL too.
    bool run(QString *error, bool namesForFilter = true);
    // The list's table may hold more than ReadWholeUpTo rows.
    bool mayBeLong(const QSqlDatabase &db) const;
    void clearRows();
    void narrowNames();
    bool namesHandle(const QList<ContactCondition> &conditions) const;
    bool namesCurrent() const;
    // A name filter narrowed the first rows while the rest is still read.
    bool narrowedWhileReading() const;
    const QVariantList *rowValues(int row) const;
    QString qualified(const QString &column) const;
    // The select with its column list replaced; nothing when it has no FROM.
    std::optional<QString> selectOf(const QString &columns) const;
    QString orderClause() const;
    std::optional<QString> whereClause(QVariantList *binds, const QList<ContactCondition> &conditions) const;

    QString m_select;
    QString m_defaultOrder;
    QString m_qualifier;
    QString m_idColumn;
    QString m_baseWhere;
    QVariantList m_baseBinds;
    QList<ContactCondition> m_conditions;
    QString m_sortColumn;
    bool m_namesInMemory = false;
    bool m_restWhenReached = false;

    QSqlRecord m_columns;            // the select's columns
    bool m_showingNames = false;     // rows are positions in m_names, not m_ids
    QList<qint64> m_ids;             // the rows, by id, when read through SQL
    NameRows m_names;                // the unfiltered list, in its order
    QString m_namesOrder;            // the ORDER BY m_names was read in; empty before a read
    QString m_restOrder;             // the ORDER BY of the unfiltered names being read on; empty otherwise
    QList<int> m_shown;              // positions in m_names on show
    QList<NamePrefix> m_shownBy;     // the prefixes m_shown was narrowed by
    mutable QHash<qint64, QVariantList> m_rowCache; // row values by id
    int m_partialTotal = -1;         // while the rest is read or due: the count of the whole list
    bool m_restDue = false;          // the rest waits for a view to reach it
    KeyRead m_dueRead;               // what reads it then, and its order
    QString m_dueOrder;
    mutable bool m_dueAsked = false; // its read is asked for, not started yet
    // Reads the rest: a newer read or the end of the list stops a sort of a
    // million rows (or its wait for a lock) at once.
    OffThread::Runner m_restReader;
};
