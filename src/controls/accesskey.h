#pragma once

#include <QChar>
#include <QString>

// The access key a caption gives its control, in lower case, or a null QChar.
// The first single "&" marks the key: "Ka&ydet" gives 'y', "&&&Sil" gives 's'.
// A caption shorter than two characters, one whose first "&" ends it, one whose
// only ampersands form a doubled pair ("A&&B"), or one whose first doubled pair is
// followed by another "&&", gets none.
QChar AccessKeyOf(const QString &caption);
