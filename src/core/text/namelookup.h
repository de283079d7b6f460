#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// Finds a column (or field) by the name a user chose or wrote: the exact text
// first; only when no name is exactly that, the one name that folds to it
// (TurkishText::fold, so "ismail" finds "İsmail"). Two or more names that fold
// alike are never picked silently: the match says which they are.
//
// One lookup for every place that turns a chosen or written name into a column:
// record sets, placeholders, the outside-database pages.
namespace NameLookup {

struct Match
{
    int index = -1;         // -1: nothing, or more than one candidate
    QStringList candidates; // the names folding alike to the asked one, when more than one
    bool ambiguous() const { return candidates.size() > 1; }
};

Match find(const QStringList &names, QStringView name);

// The user's message for a name that fits several: names them all.
QString ambiguityText(QStringView name, const QStringList &candidates);

} // namespace NameLookup
