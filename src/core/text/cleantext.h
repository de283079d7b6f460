#pragma once

#include <QString>
#include <QStringView>

// Reduces a message text to what the gateway takes: Turkish letters and "é"
// become plain Latin letters, "&" "-", "<" and ">" "[" and "]", and every line
// break is dropped. Characters an XML 1.0 document cannot carry are dropped as
// XmlCarriableText drops them. Any other character passes unchanged.
QString CleanMessageText(const QString &text);

// The text without the characters XML 1.0 cannot carry: control characters other
// than tab, line feed and carriage return, U+FFFE, U+FFFF and surrogates without
// their pair. What a request carries of a text is exactly this, so a caller that
// records a text it sends records this.
QString XmlCarriableText(const QString &text);
// Whether XmlCarriableText would leave the text as it is.
bool IsXmlCarriable(QStringView text);
