#pragma once

#include <QList>
#include <QStringList>

class QAbstractItemView;

// Widths of the list and grid columns that hold mobile numbers.
//
// The designed widths (1050 to 1300 twips) were drawn for a narrower font than
// ours: at DejaVu Sans a ten-digit number no longer fits and shows cut
// ("532123…"), and at a larger font the "GsmNo" caption neither. A number column
// therefore gets the larger of its designed width, what `digits` digits need at
// the view's font with the item margins, and what its header caption needs.
//
// The width comes from the font alone, never from the rows: the phone book lays
// its list out again on every keystroke of the name filter, over 100,000 rows.
namespace GridColumns {

// A number as the phone book keeps it: "5" and nine digits.
constexpr int GsmNoDigits = 10;
// A number with the country code, as the provider reports senders and delivery
// states: "905321234567".
constexpr int ReportedGsmNoDigits = 12;

// The width column `column` of `view` (a QTableView or a QTreeView) needs to
// show `digits` digits and its header caption whole, and at least `designedWidth`.
int numberColumnWidth(const QAbstractItemView *view, int column, int designedWidth, int digits = GsmNoDigits);

// Sets that width, and sets it again whenever the view's font or style changes
// (a page takes the font of the window it is shown in only after its lists are
// laid out). Views other than table and tree views are left alone.
void setNumberColumnWidth(QAbstractItemView *view, int column, int designedWidth, int digits = GsmNoDigits);

// The same for a column of any short text whose longest forms are known (dates
// with times, status words): the widest of `samples` at the view's font (digits
// counted at the font's widest digit), the caption, and at least `designedWidth`.
int textColumnWidth(const QAbstractItemView *view, int column, int designedWidth, const QStringList &samples);
void setTextColumnWidth(QAbstractItemView *view, int column, int designedWidth, const QStringList &samples);

// A date with its time as the lists show it, "14.12.2026 23:59:59".
const QStringList &dateTimeSamples();

// The width the view leaves over after its sized columns goes to `columns` (free
// texts such as names and message bodies, shown elided when longer), so the sized
// columns never end up behind the scroll bar and the view scrolls only across
// columns that are too wide on their own.
void giveSpareWidth(QAbstractItemView *view, const QList<int> &columns);

} // namespace GridColumns
