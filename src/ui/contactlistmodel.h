#pragma once

#include "ui/searchwindow.h"

#include <QHash>
#include <QSqlQueryModel>
#include <QVariantList>

// A contact list read from data.mdb through the lists' own connection, in
// Turkish order: what the pages' "data controls" were. Rows are fetched as the
// view scrolls, so counts come from SQL (countInSql), never from rowCount().
//
// The filter is a list of conditions (the live name filter or the advanced
// search), turned into a bound WHERE; a header click sorts by that column
// until the list is read again.
//
// A list that keeps its names in memory (keepNamesInMemory) reads, instead of
// every row, the ids and the folded first names and surnames of the unfiltered
// list in its order; a filter of prefixes on Ad and Soyad then narrows that
// order without SQL, and the rows on show are read by id in blocks as the view
// asks for them. Such a list sees changes of the data only when it is read
// again (reload, a sort, clearFilterAndRequery); any other filter goes to SQL.
class ContactListModel : public QSqlQueryModel, public SearchableList
{
    Q_OBJECT
public:
    // `select` without WHERE and ORDER BY ("SELECT * FROM TelDef");
    // `qualifier` goes before condition columns when the select joins tables;
    // `orderBy` is the order of a fresh read; `idColumn` is the contact id's
    // column name in the result.
    ContactListModel(QString select, QString orderBy, QString qualifier = {}, QString idColumn = QStringLiteral("id"),
                     QObject *parent = nullptr);

    // A fixed condition every read keeps (the members of one group).
    void setBaseCondition(const QString &where, const QVariantList &binds);
    // Takes effect at the next read; needs the id column in the select.
    void keepNamesInMemory(bool on) { m_namesInMemory = on; }

    // Reads the list anew: no filter, no sort, the first row current (KisiGetir).
    bool reload(QString *error = nullptr);
    // Replaces the filter and reads again, keeping the sort (a name filter on
    // a list keeping its names in memory narrows that instead).
    bool setConditions(const QList<ContactCondition> &conditions, QString *error = nullptr);
    const QList<ContactCondition> &conditions() const { return m_conditions; }
    // Ascending by the column, Turkish order; false for a column the list lacks.
    bool sortByColumn(int column, QString *error = nullptr);

    // Rows that the filter in force lets through, counted by the database.
    int countInSql(QString *error = nullptr) const;
    bool isEmptyList() const { return rowCount() == 0; }
    QVariant value(int row, const QString &column) const;
    qint64 idAt(int row) const;
    // The row showing contact `id`, fetching further rows as needed; -1 when absent.
    int rowOfId(qint64 id);
    void fetchAllRows();
    // The ids of every row the list holds now, in its order, read in one query.
    std::optional<QList<qint64>> allIds(QString *error = nullptr) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &item, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent = {}) const override;
    void fetchMore(const QModelIndex &parent = {}) override;

    // SearchableList
    void clearFilterAndRequery() override;
    bool applyConditions(const QList<ContactCondition> &conditions, QString *error) override;

private:
    // One row of the unfiltered list as kept in memory.
    struct NameRow {
        qint64 id = -1;
        QString firstName; // folded
        QString surname;
        bool firstNameNull = false; // a NULL column matches no prefix
        bool surnameNull = false;
    };
    // A prefix the rows on show must begin with, folded.
    struct NamePrefix {
        bool surname = false;
        QString folded;
    };

    bool run(QString *error);
    bool runSql(QString *error);
    bool readNames(QString *error);
    void showNames();
    bool namesHandle(const QList<ContactCondition> &conditions) const;
    bool namesCurrent() const;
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
    bool m_showingNames = false;     // rows come from m_names, not from the query
    QList<NameRow> m_names;          // the unfiltered list, in its order
    QString m_namesOrder;            // the ORDER BY m_names was read in; empty before a read
    QList<int> m_shown;              // positions in m_names on show
    QList<NamePrefix> m_shownBy;     // the prefixes m_shown was narrowed by
    mutable QHash<qint64, QVariantList> m_rowCache; // row values by id
};
