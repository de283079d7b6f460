#include "core/text/turkishtext.h"

#include <QCollator>
#include <QLocale>

namespace TurkishText {

QString fold(const QString &text)
{
    QString s = text;
    for (QChar &c : s) {
        if (c == QLatin1Char('I'))
            c = QChar(0x0131); // ı
        else if (c == QChar(0x0130))
            c = QLatin1Char('i');
    }
    return s.toLower();
}

int compare(const QString &a, const QString &b)
{
    // QCollator is not safe to share between threads; both programs have one
    // thread each, tests use a few.
    thread_local QCollator collator = [] {
        QCollator c(QLocale(QLocale::Turkish, QLocale::Turkey));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    const int r = collator.compare(a, b);
    if (r != 0)
        return r < 0 ? -1 : 1;
    const int binary = a.compare(b);
    return binary < 0 ? -1 : (binary > 0 ? 1 : 0);
}

} // namespace TurkishText
