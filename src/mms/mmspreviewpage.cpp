/*
 * Builds the preview page by joining fixed HTML fragments around an escaped subject and an escaped
 * file: address, with the picture or the video ending chosen by the file's name. escapeForPage
 * leaves every character either inside windows-1254 or as a numeric reference, so bytes() encodes
 * the text without loss. The video poster is drawn once into a PNG and reused as an inline data
 * address.
 */
#include "mms/mmspreviewpage.h"

#include "core/text/textcodec.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QFileInfo>
#include <QUrl>

namespace {
// The page up to the subject, which sits inside an open marquee cell that AfterSubject closes.
const QString Head = QStringLiteral(
    "<html><head><meta http-equiv='Content-Language' content='tr'><meta http-equiv='Content-Type' "
    "content='text/html; charset=windows-1254'></head><body bgcolor='#C0C0C0' topmargin='0' leftmargin='0'><table "
    "border='0' width='180' cellspacing='0' cellpadding='2' style='font-family: Tahoma'><tr><td width='246' "
    "colspan='2'><p align='center'><b><font size='4'>Multimedia Mesaj</font></b></td></tr><tr><td width='41'><font "
    "size='1'>Kimden :</font></td><td width='131'><font size='1'>ZUZARUDOVU</font></td></tr><tr><td "
    "width='41'><font size='1'>Konu :</font></td><td width='131' rowspan='2' valign='top'><font size='1'><marquee "
    "behavior='alternate' height='29'>");
const QString AfterSubject = QStringLiteral("</marquee></font></td></tr><tr><td width='41'>&nbsp;</td></tr><tr>");
const QString PictureOpen =
    QStringLiteral("<td width='246' colspan='2' bgcolor='#000000'> <p align='center'><img border='0' src='");
const QString PictureClose = QStringLiteral("' width='150' height='150'></td></tr></table></body></html>");
// The player of the page: starts by itself, loops, shows no controls. Muted, or
// the browser would not start it by itself.
const QString VideoOpen = QStringLiteral(
    "<td width='246' colspan='2' bgcolor='#000000'> <p align='center'><video width='150' height='150' autoplay loop "
    "muted poster='%1' src='");
const QString VideoClose = QStringLiteral("'></video></td></tr></table></body></html>");

// The picture a video shows until it plays: a play sign on black, inline so
// that the page loads nothing but the file itself.
QString posterAddress()
{
    // Drawn on the first call only; the static gives the same encoded string to every later page.
    static const QString address = [] {
        QImage image(150, 150, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(220, 220, 220), 4));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(75, 75), 34, 34);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(220, 220, 220));
        p.drawPolygon(QPolygonF{QPointF(64, 56), QPointF(64, 94), QPointF(96, 75)});
        p.end();
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
    }();
    return address;
}
} // namespace

namespace MmsPreviewPage {

bool isVideo(const QString &filePath)
{
    // Only the last path part is checked, so a folder named x.3gp does not make a picture a video,
    // and "a.3GP" stays a picture.
    return QFileInfo(filePath).fileName().endsWith(QLatin1String(".3gp"), Qt::CaseSensitive);
}

QString escapeForPage(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // Walks code points, not UTF-16 units, so a surrogate pair becomes one reference such as
    // &#128512; and not two broken halves.
    for (const char32_t c : text.toUcs4()) {
        switch (c) {
        case U'&':
            out += QLatin1String("&amp;");
            continue;
        case U'<':
            out += QLatin1String("&lt;");
            continue;
        case U'>':
            out += QLatin1String("&gt;");
            continue;
        case U'"':
            out += QLatin1String("&quot;");
            continue;
        case U'\'':
            out += QLatin1String("&#39;");
            continue;
        default:
            break;
        }
        // Round-trips the one character through the code page: 'ş' comes back and is kept as it
        // is, while '中' does not and becomes &#20013;.
        const QString ch = QString::fromUcs4(&c, 1);
        // A character the code page lacks would not come back from the file.
        if (Windows1254::decode(Windows1254::encode(ch)) != ch)
            out += QStringLiteral("&#%1;").arg(quint32(c));
        else
            out += ch;
    }
    return out;
}

QString text(const QString &subject, const QString &filePath)
{
    // The absolute path becomes a fully percent-encoded file: URL, then is HTML-escaped so that a
    // quote left in it cannot end the src attribute.
    const QString address =
        escapeForPage(QUrl::fromLocalFile(QFileInfo(filePath).absoluteFilePath()).toString(QUrl::FullyEncoded));
    const bool video = isVideo(filePath);
    // One test picks both the opening and the closing fragment, so a video page ends with its
    // video tag closed and a picture page with its img tag closed.
    return Head + escapeForPage(subject) + AfterSubject + (video ? VideoOpen.arg(posterAddress()) : PictureOpen)
           + address + (video ? VideoClose : PictureClose);
}

QByteArray bytes(const QString &subject, const QString &filePath)
{
    // No loss here, because text() leaves only code-page characters.
    return Windows1254::encode(text(subject, filePath));
}

} // namespace MmsPreviewPage
