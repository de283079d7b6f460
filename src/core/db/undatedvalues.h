#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

// Contact dates a yearly greeting cannot read as dates (ContactDate): Pellora counts
// them in each pass, says them in its notices and keeps the notice in its journal
// (PelloraJournal, kind `Kind`, the pass as ref, the day, what it met as state:
// stateText()), so that Textoria's Pellora strip on the Otomatik Mesajlar page says
// the day's too.
namespace UndatedValues {

inline const QString Kind = QStringLiteral("dates-unread");

// How many values of `column` (a TelDef column name known to be one) hold something
// that is no date; nullopt with the reason when it cannot be read.
std::optional<int> count(const QSqlDatabase &db, const QString &column, QString *error = nullptr);

// The notice of a pass (`label`: "Doğum günü", "Özel tarih (Randevu)") that met
// `count` values of the field `field` it could not read as dates.
QString noticeText(const QString &label, const QString &field, int count);

// What a pass met, as kept in the journal's state.
struct Met {
    QString label; // the pass, as noticeText() names it
    QString field; // the field, as users know it
    int count = 0;
    friend bool operator==(const Met &, const Met &) = default;
};
QString stateText(const Met &met);

// What Pellora kept for `day`, in the order it said it; empty when there is nothing
// or its journal cannot be read (a file Pellora never ran on has none).
QList<Met> said(const QSqlDatabase &db, const QDate &day);

// The strip's one line for what the day's passes met ("" for nothing); its tooltip
// holds the notices whole.
QString stripText(const QList<Met> &met);

} // namespace UndatedValues
