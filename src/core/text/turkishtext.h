#pragma once

#include <QString>

// Turkish-aware text rules shared by the database functions and the in-memory lists.
namespace TurkishText {
// Case folding under which I, ı, İ and i count as one letter.
QString fold(const QString &text);
// Ordering by the Turkish collation (Ç after C, İ after I, Ş after S ...).
// Never 0 for two different texts, so sorts are stable and total.
int compare(const QString &a, const QString &b);
} // namespace TurkishText
