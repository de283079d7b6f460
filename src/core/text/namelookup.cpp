/*
 * Matches a name to a list index. find tries the exact text, then the TurkishText fold of every
 * name, and ambiguityText words the message for several folded matches.
 */
#include "core/text/namelookup.h"

#include "core/text/turkishtext.h"

namespace NameLookup {

Match find(const QStringList &names, QStringView name)
{
    Match m;
    m.index = int(names.indexOf(name));
    if (m.index >= 0)
        return m;
    const QString wanted = TurkishText::fold(name.toString());
    QList<int> folded;
    for (int i = 0; i < names.size(); ++i) {
        if (TurkishText::fold(names.at(i)) == wanted)
            folded.append(i);
    }
    // One folded match is taken. None leaves index -1 with no candidates; two or more leave -1 and
    // list them all.
    if (folded.size() == 1) {
        m.index = folded.first();
    } else {
        for (int i : folded)
            m.candidates << names.at(i);
    }
    return m;
}

QString ambiguityText(QStringView name, const QStringList &candidates)
{
    QStringList quoted;
    for (const QString &c : candidates)
        quoted << QLatin1Char('"') + c + QLatin1Char('"');
    return QStringLiteral("\"%1\" adı birden fazla alana uyuyor: %2.\nLütfen alan adını tablodaki gibi, büyük ve "
                          "küçük harfleriyle aynen yazınız.")
        .arg(name.toString(), quoted.join(QStringLiteral(", ")));
}

} // namespace NameLookup
