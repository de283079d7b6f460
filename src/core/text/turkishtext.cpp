#include "core/text/turkishtext.h"

#include <QCollator>
#include <QLocale>

namespace TurkishText {

QString fold(const QString &text)
{
    // I, ı, İ and i are one letter: users type "ismail" for "İsmail", "ID" for "id".
    // Composed first, so a letter typed as base and accent matches its one-code form.
    const QString lowered = text.normalized(QString::NormalizationForm_C).toLower().toCaseFolded();
    QString s;
    s.reserve(lowered.size());
    for (const QChar c : lowered) {
        if (c == QChar(0x0131)) { // ı
            s += QLatin1Char('i');
        } else if (c == QChar(0x0307) && s.endsWith(QLatin1Char('i'))) {
            // İ lowers to "i" and a combining dot above; that dot goes, other accents stay.
        } else {
            s += c;
        }
    }
    return s;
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
