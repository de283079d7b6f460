#pragma once

#include <QSqlDatabase>
#include <QStringList>

namespace PlaceholderFields {
// The fields a message can name, in TelDef column order from GsmNo to cf10:
// each custom field by its caption, the others by their column name.
QStringList menuCaptions(const QSqlDatabase &db, QString *error = nullptr);
} // namespace PlaceholderFields
