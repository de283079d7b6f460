#pragma once

#include <QString>

// Reduces a message text to what the gateway takes: Turkish letters and "é"
// become plain Latin letters, "&" "-", "<" and ">" "[" and "]", and every line
// break is dropped. Any other character passes unchanged.
QString CleanMessageText(const QString &text);
