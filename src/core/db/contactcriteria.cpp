/*
 * Turns the panel's ticks and values into the ContactCondition list ContactFilter reads, in a
 * fixed order: the four text criteria as prefix matches, the two dates in ddmmyyyy form, then the
 * custom rows with their column and type looked up in CustomFieldStore. A ticked text or custom
 * criterion with no value ends the build as Refused, with the message and the control to focus. A
 * custom row whose field is not found ends it as Failed. Either way the conditions gathered so far
 * are dropped.
 */
#include "core/db/contactcriteria.h"

#include "core/db/customfieldstore.h"

// Works by position only: "05.03.1984" gives "05" + "03" + "1984" = "05031984".
QString TarihAyarla80(const QString &gelen)
{
    return gelen.mid(0, 2) + gelen.mid(3, 2) + gelen.mid(6, 4);
}

// Keeps the digits alone, so "05.03.1984" gives "05031984" and a box holding only its separators
// gives "".
QString maskedDateValue(const QString &maskedText)
{
    QString out;
    for (QChar c : maskedText) {
        if (c.isDigit())
            out += c;
    }
    return out;
}

ContactCriteria::Result ContactCriteria::build(const CustomFieldStore &fields) const
{
    using Op = ContactCondition::Op;
    Result r;
    // Clears the conditions so a refusal never carries a partial list, and returns a copy of r for
    // the caller to return at once.
    auto refuse = [&r](const char *message, const QString &focus) {
        r.kind = Result::Kind::Refused;
        r.message = QString::fromUtf8(message);
        r.focusControl = focus;
        r.conditions.clear();
        return r;
    };

    struct Named {
        const Text *criterion;
        const char *column;
        const char *message;
        const char *focus;
    };
    // The order of this table is the order of the checks, so with GSM No and Ad both ticked and
    // empty, GSM No is the one reported.
    const Named texts[] = {
        {&gsmNo, "GsmNo", "GSM No Boş Geçilemez", "Text_1"},
        {&ad, "Ad", "Ad Boş Geçilemez", "Text_2"},
        {&soyad, "Soyad", "Soyad Boş Geçilemez", "Text_3"},
        {&sehir, "Sehir", "Şehir Boş Geçilemez", "Combo1"},
    };
    for (const Named &n : texts) {
        if (!n.criterion->ticked)
            continue;
        if (n.criterion->value.isEmpty())
            return refuse(n.message, QString::fromLatin1(n.focus));
        r.conditions.append({QString::fromLatin1(n.column), Op::Prefix, n.criterion->value});
    }

    // 1 March 1984 is formatted "01.03.1984" and stored as "01031984"; with dayMonth set, only its
    // first four characters "0103" take part in the match later.
    auto dateCondition = [&r](const Date &d, const char *column) {
        if (!d.ticked)
            return;
        const QString stored = TarihAyarla80(d.date.toString(QStringLiteral("dd.MM.yyyy")));
        r.conditions.append({QString::fromLatin1(column), d.dayMonth ? Op::DayMonth : Op::SameDay, stored});
    };
    dateCondition(dgun, "DGun");
    dateCondition(evyil, "EvYil");

    for (int k = 0; k < int(custom.size()); ++k) {
        const Custom &c = custom[k];
        if (!c.ticked)
            continue;
        if (c.value.isEmpty())
            return refuse("Sorgu Alanı Boş Geçilemez", QStringLiteral("cf_%1").arg(k + 1, 2, 10, QLatin1Char('0')));
        // The row's own column, as long as it still carries the caption shown;
        // a caption renamed meanwhile is looked up like any other.
        QString error;
        std::optional<CustomField> field = fields.field(CustomFieldStore::columnName(k + 1), &error);
        if (field && field->caption != c.caption)
            field = fields.findByCaption(c.caption, &error);
        // field() and findByCaption() give an empty name when no row matches and nothing when the
        // read fails, so the error text is chosen by which of the two happened.
        if (!field || field->name.isEmpty()) {
            r.kind = Result::Kind::Failed;
            r.error = field ? QStringLiteral("no custom field is captioned %1").arg(c.caption) : error;
            r.conditions.clear();
            return r;
        }
        // Only a field typed "Tarih" takes a date operator, and customDayMonth picks it for every
        // such row; "Text" and "Sayı" fields stay Prefix.
        Op op = Op::Prefix;
        if (field->isDate())
            op = customDayMonth ? Op::DayMonth : Op::SameDay;
        // The name is lower-cased so a row stored as "CF01" still names cf01, a column that
        // ContactFilter accepts.
        r.conditions.append({field->name.toLower(), op, c.value});
    }
    return r;
}
