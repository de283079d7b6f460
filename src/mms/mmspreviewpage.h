#pragma once

#include <QByteArray>
#include <QString>

// The small HTML page of the MMS preview: a title, the fixed sender, the
// description scrolling to and fro, and the picture, or for a video a player
// that starts by itself, loops and has no controls.
//
// The page declares windows-1254. The description is HTML-escaped and every
// character the code page lacks becomes a numeric reference; the file goes in as
// an escaped file: address, so no description or path can change the page.
namespace MmsPreviewPage {
// A video is a file whose name ends in exactly ".3gp" (letter case counts).
bool isVideo(const QString &filePath);
// The page as text (every character in the code page).
QString text(const QString &subject, const QString &filePath);
// The page as the file holds it: windows-1254 bytes, no byte-order mark.
QByteArray bytes(const QString &subject, const QString &filePath);
// Text escaped for HTML, characters outside windows-1254 as numeric references.
QString escapeForPage(const QString &text);
} // namespace MmsPreviewPage
