#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

// The greeting switches and templates of the one OtoMsg row, as Pellora's daily
// job reads them.
struct AutoMessageSettings {
    bool dgun = false; // birthday greetings
    QString dgunmsg;
    bool evyil = false; // wedding-anniversary greetings
    QString evyilmsg;
    bool cust = false; // greetings on date-typed custom fields

    friend bool operator==(const AutoMessageSettings &, const AutoMessageSettings &) = default;
};

// One OtoMsgCustF row: a date-typed custom field's caption (copied when it was
// added) and its template.
struct CustomDateGreeting {
    qint64 id = 0;
    QString caption; // CustFName
    QString msg;
};

// OtoMsg and OtoMsgCustF. Every change is one statement or one transaction.
class AutoMessageStore
{
public:
    explicit AutoMessageStore(QSqlDatabase db) : m_db(std::move(db)) {}

    // The row; a table without one is given ('0','','0','','0') first (*inserted).
    std::optional<AutoMessageSettings> loadOrCreate(bool *inserted = nullptr, QString *error = nullptr) const;
    // Writes all five columns ('0'/'1' flags); puts the row back if it went missing.
    bool save(const AutoMessageSettings &settings, QString *error = nullptr) const;

    // Every greeting in table order.
    std::optional<QList<CustomDateGreeting>> greetings(QString *error = nullptr) const;
    // The greeting stored under exactly this caption; nullopt with an empty
    // *error when there is none.
    std::optional<CustomDateGreeting> greeting(const QString &caption, QString *error = nullptr) const;

    enum class AddResult { Added, Exists, Failed };
    // Adds an empty template for `caption` unless a greeting already has it;
    // captions compare through tr_fold, as Pellora finds its fields ("DOĞUM
    // TARİHİ" is "Doğum Tarihi"). *stored is the caption as the table holds it
    // (the older one when it exists).
    AddResult add(const QString &caption, QString *stored = nullptr, QString *error = nullptr) const;
    // Rows whose template was written: 0 when the caption has no row; -1 on failure.
    int updateMessage(const QString &caption, const QString &msg, QString *error = nullptr) const;
    bool remove(const QString &caption, QString *error = nullptr) const;

    // Captions of the custom fields typed "Tarih", in column order (cf01 first).
    std::optional<QStringList> dateFieldCaptions(QString *error = nullptr) const;

private:
    QSqlDatabase m_db;
};
