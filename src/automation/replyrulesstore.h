#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

// One keyword rule of int_parametre, as Pellora's replies read it.
struct ReplyRule {
    QString parametre;   // the keyword (upper case; "noprm" the fallback)
    bool byValue = false; // pt '1': the card named by the value after the keyword
    QString field;       // s_field: a TelDef column or a custom-field caption
    QString returnmsg;
    bool replyWhenMissing = false; // kb
    QString missingMsg;            // kb_returnmsg

    friend bool operator==(const ReplyRule &, const ReplyRule &) = default;
};

// The reply mode and fixed reply of int_Settings, and the keyword rules.
class ReplyRulesStore
{
public:
    explicit ReplyRulesStore(QSqlDatabase db) : m_db(std::move(db)) {}

    struct Mode {
        int type = -1; // 0, 1, 2; -1 for any other stored text
        QString type1Msg;
    };
    // The row's mode, the default row inserted first when there is none.
    std::optional<Mode> mode(QString *error = nullptr) const;
    // dgType and Type1Msg only: ServiceStatus is Pellora's and the settings page's.
    bool saveMode(int type, const QString &type1Msg, QString *error = nullptr) const;

    // Keywords in table order.
    std::optional<QStringList> keywords(QString *error = nullptr) const;
    std::optional<ReplyRule> rule(const QString &keyword, QString *error = nullptr) const;
    enum class AddResult { Added, Exists, Failed };
    // A new rule ('0','','','0','') unless a keyword equal through tr_fold exists
    // (Pellora matches keywords that way).
    AddResult add(const QString &keyword, QString *error = nullptr) const;
    // Rows changed; -1 on failure.
    int update(const QString &keyword, const ReplyRule &rule, QString *error = nullptr) const;
    bool remove(const QString &keyword, QString *error = nullptr) const;

    // What the keyword box lets through, typed or pasted: ASCII letters and digits.
    static QString keywordChars(const QString &typed);
    // Upper case by the ASCII rule, whatever the locale ("bilgi" -> "BILGI").
    static QString asciiUpper(const QString &keyword);

private:
    QSqlDatabase m_db;
};
