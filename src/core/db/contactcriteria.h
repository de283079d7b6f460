#pragma once

#include "core/db/contactfilter.h"

#include <QDate>
#include <QList>
#include <QString>

#include <array>

class CustomFieldStore;

// What the contact criteria panel holds, without its widgets: a tick and a value
// per criterion. The panel (ui/criteriapanel.h) fills it from its controls; the
// build turns it into conditions, or refuses the first ticked criterion without
// a value.
struct ContactCriteria {
    struct Text {
        bool ticked = false;
        QString value;
    };
    struct Date {
        bool ticked = false;
        QDate date;
        bool dayMonth = false; // "Gün ve Ay Değerlendir"
    };
    struct Custom {
        bool ticked = false;
        QString caption; // as the row's check box shows it
        QString value;   // a date box gives its ddmmyyyy digits
    };

    Text gsmNo, ad, soyad, sehir;
    Date dgun, evyil;
    std::array<Custom, 10> custom;
    bool customDayMonth = false; // Check_19, for every custom date criterion

    struct Result {
        enum class Kind { Ok, Refused, Failed };
        Kind kind = Kind::Ok;
        QList<ContactCondition> conditions;
        QString message;      // Refused: the text to show
        QString focusControl; // Refused: objectName of the control to focus
        QString error;        // Failed: what went wrong (not shown to users)
    };

    // FiltreOlustur: the criteria in their fixed order (GSM No, Ad, Soyad, Şehir,
    // the two dates, custom rows 1 to 10), every ticked one a condition. Custom
    // criteria read their column and type from `fields` only when ticked.
    Result build(const CustomFieldStore &fields) const;
};

// "dd.mm.yyyy" -> "ddmmyyyy": characters 1-2, 4-5 and 7-10 run together, the
// separators not examined.
QString TarihAyarla80(const QString &gelen);
// What a masked date box ("dd.mm.yyyy") holds in the stored form: its digits,
// ddmmyyyy for a full date, "" for an untouched box.
QString maskedDateValue(const QString &maskedText);
