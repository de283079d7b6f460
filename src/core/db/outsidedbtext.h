#pragma once

#include <QString>

// What the outside-database files share inside core/db.
namespace OutsideDbText {

// A value in a connection description or an ODBC connection string: bare when
// it holds no separator, else in braces with every closing brace doubled (the
// ODBC connection-string rule).
QString braced(const QString &value);

} // namespace OutsideDbText
