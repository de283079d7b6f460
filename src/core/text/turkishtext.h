#pragma once

#include <QString>

// Turkish-aware text rules shared by the database functions and the in-memory lists.
namespace TurkishText {
// Case folding under which I, ı, İ and i count as one letter.
QString fold(const QString &text);
// fold() of UTF-8 text, as UTF-8: what SQL's tr_fold runs on every row a
// condition reads. Text of Latin letters alone (no combining marks, no other
// script: most of a phone book) is folded letter by letter without leaving
// UTF-8; any other text goes through fold() whole. The result is the same.
QByteArray foldUtf8(const char *text, qsizetype size);
// Whether foldUtf8(text) begins with `folded` (itself folded UTF-8): what a
// search's prefix condition asks of every row (SQL's tr_prefix). Text of Latin
// letters is folded only as far as the answer needs, nothing allocated.
bool startsWithFolded(const char *text, qsizetype size, const char *folded, qsizetype foldedSize);
// Ordering by the Turkish collation (Ç after C, İ after I, Ş after S ...).
// Never 0 for two different texts, so sorts are stable and total.
int compare(QStringView a, QStringView b);
// compare() of two UTF-8 texts: what SQL's collation TR runs at every step of
// a sort. Equal bytes are equal at once (a list sorted by a first name
// compares many equal names); the others are compared without a new string.
int compareUtf8(const char *a, qsizetype aSize, const char *b, qsizetype bSize);
} // namespace TurkishText
