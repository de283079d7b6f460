#pragma once

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

// What Pellora could not tell apart in an inbound account's lists: messages it
// counted as one because nothing told them apart, or a read list that holds fewer
// of one message than this PC stored. Each case is said once in Pellora's notices
// and kept in its journal (PelloraJournal, kind `Kind`, the account and the case as
// ref, the notice as state), so that Textoria's Pellora strip on the İnteraktif SMS
// page says the day's too.
namespace InboundDoubts {

inline const QString Kind = QStringLiteral("inbound-doubt");

// Keeps the case `key` of `account` with its notice: whether it was not kept
// before (then it is to be said); nullopt with the reason when it cannot be written.
std::optional<bool> keep(const QSqlDatabase &db, const QString &account, const QString &key, const QString &text,
                         const QDateTime &now, QString *error = nullptr);

// The notices kept on `day`, in the order they were said; empty when there are none
// or the journal cannot be read.
QStringList said(const QSqlDatabase &db, const QDate &day);

// The strip's one line for them ("" for none); its tooltip holds the notices whole.
QString stripText(const QStringList &said);

// A message's text as a notice names it: its first 40 characters.
QString shortText(const QString &text);

} // namespace InboundDoubts
