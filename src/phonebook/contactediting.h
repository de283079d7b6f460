#pragma once

#include "phonebook/contactstore.h"

#include <QString>

#include <optional>

// The contact editor's rules, without its widgets: what "Tamam" refuses and
// where a contact's picture is kept.
namespace ContactEditing {

struct Refusal {
    QString message;
    QString title;
    QString focusControl; // objectName of the box to correct
};

// Checks a contact before it is written: a number (CheckGsmNo, digits only),
// real dates in the date boxes (`dateBoxes` pairs each date value with its
// box's name), and no other contact with the number when it is new or was
// changed from `openedNumber`. Nothing when the contact may be saved; a
// refusal with the failure text when the check itself failed.
std::optional<Refusal> check(const Contact &contact, const QString &openedNumber,
                             const QList<std::pair<QString, QString>> &dateBoxes, const ContactStore &store);

// Where the picture of contact `number` is kept: the pictures folder, the
// number and the source's extension (letters and digits only, lower case).
QString picturePath(const QString &picturesFolder, const QString &number, const QString &source);
// Copies `source` to its place for `number` unless it is there already (an
// older file of that name is replaced). The stored path, or nothing.
std::optional<QString> storePicture(const QString &picturesFolder, const QString &number, const QString &source,
                                    QString *error = nullptr);

} // namespace ContactEditing
