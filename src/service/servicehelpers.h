#pragma once

#include "core/db/contactcriteria.h" // TarihAyarla80

#include <QDate>
#include <QString>
#include <QVariant>

#include <optional>

namespace Placeholders {
class ContactFieldSchema;
}

// Text and date procedures of the service's jobs. None touches the database.
//
// The service stores dates as ISO text and binds every value, so the quoted
// SQL forms below survive only where a job needs the exact text they give:
// callers that bind a value use LineBreaksToBlanks (what the quoted literal
// would have stored) and IsoDateOf (the date column's form of a DottedDate).

// Every "'" doubled, then every CR LF pair one blank; a lone CR or LF stays. Null gives "".
QString DoubleApostrophe(const QVariant &sbr);
// The second pass of DoubleApostrophe alone: the text a bound value must carry so the
// database holds what the quoted literal would have held.
QString LineBreaksToBlanks(const QVariant &sbr);

// dd.mm.yyyy -> mm/dd/yyyy, or dd/mm/yyyy when the day is greater than 12; "" stays "".
// nullopt when characters 1-2 of a non-empty text are no number.
std::optional<QString> TarihAyarla99(const QString &gelen);
// dd.mm.yyyy -> ddmmyyyy: TarihAyarla80 of core/db/contactcriteria.h, shared with the
// contact conditions.

// dd.mm.yyyy -> yyyy-MM-dd, the date part of DateTimeText; "" stays "".
QString IsoDateOf(const QString &dottedDate);

// A contact's values in a text's placeholders (the one expansion of the system):
// MesajHazirla puts one blank before every value (keyword replies),
// OtoMesajHazirla nothing (automatic greetings). A null row empties every placeholder.
QString MesajHazirla(const QString &gelen, const Placeholders::ContactFieldSchema &schema, const QVariantList *row);
QString OtoMesajHazirla(const QString &MsgBody, const Placeholders::ContactFieldSchema &schema,
                        const QVariantList *row);
