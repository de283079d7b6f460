#pragma once

#include "ui/searchwindow.h"

#include <QSqlQueryModel>
#include <QVariantList>

// A contact list read from data.mdb through the lists' own connection, in
// Turkish order: what the pages' "data controls" were. Rows are fetched as the
// view scrolls, so counts come from SQL (countInSql), never from rowCount().
//
// The filter is a list of conditions (the live name filter or the advanced
// search), turned into a bound WHERE; a header click sorts by that column
// until the list is read again.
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

    // Reads the list anew: no filter, no sort, the first row current (KisiGetir).
    bool reload(QString *error = nullptr);
    // Replaces the filter and reads again, keeping the sort.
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

    // SearchableList
    void clearFilterAndRequery() override;
    bool applyConditions(const QList<ContactCondition> &conditions, QString *error) override;

private:
    bool run(QString *error);
    QString orderClause() const;
    std::optional<QString> whereClause(QVariantList *binds) const;

    QString m_select;
    QString m_defaultOrder;
    QString m_qualifier;
    QString m_idColumn;
    QString m_baseWhere;
    QVariantList m_baseBinds;
    QList<ContactCondition> m_conditions;
    QString m_sortColumn;
};
