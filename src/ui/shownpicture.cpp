#include "ui/shownpicture.h"

#include "core/platform/chosenfile.h"

#include <QFile>
#include <QImageReader>
#include <QLabel>

#include <algorithm>

namespace {

QString notAPicture(const QString &path)
{
    return QStringLiteral("\"%1\" bir resim olarak okunamadı: biçimi tanınmıyor ya da dosya bozuk.").arg(path);
}

QString damaged(const QString &path)
{
    return QStringLiteral("\"%1\" resmi okunamadı: dosya bozuk ya da eksik.").arg(path);
}

QString tooManyPixels(const QString &path, const QSize &size)
{
    return QStringLiteral("\"%1\" resmi çok büyük (%2 × %3 piksel). En çok %4 milyon piksellik resimler açılabilir.")
        .arg(path)
        .arg(size.width())
        .arg(size.height())
        .arg(ShownPicture::MaxPixels / 1'000'000);
}

QString tooLargeWhole(const QString &path, const QSize &size)
{
    return QStringLiteral("\"%1\" resmi bu biçimde gösterilemeyecek kadar büyük (%2 × %3 piksel). Bu boyda bir "
                          "fotoğraf için JPEG dosyası seçiniz.")
        .arg(path)
        .arg(size.width())
        .arg(size.height());
}

// A picture whose pixels are palette entries or grey levels: scaled in its own
// format it loses its colours.
bool paletteOrGrey(QImage::Format format)
{
    switch (format) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
    case QImage::Format_Alpha8:
        return true;
    default:
        return false;
    }
}

} // namespace

ShownPicture ShownPicture::read(const QString &path, const QSize &size)
{
    ShownPicture out;
    QFile file;
    if (!ChosenFile::open(file, path, &out.error))
        return out;
    QImageReader reader(&file);
    reader.setAllocationLimit(WholeDecodeMiB);
    // The header alone gives the size: a refusal costs no decoding.
    const QSize full = reader.size();
    if (!full.isValid()) {
        out.error = notAPicture(path);
        return out;
    }
    if (qint64(full.width()) * full.height() > MaxPixels) {
        out.error = tooManyPixels(path, full);
        return out;
    }
    const bool smaller = !size.isEmpty() && (size.width() < full.width() || size.height() < full.height());
    // The JPEG reader decodes straight at the smaller size, and the PNG one
    // scales a true-colour picture row by row as it decodes (a 48-megapixel
    // PNG for a few MB); a palette or grey picture it scales in its own pixel
    // format, which turns a palette's colours (a 1-bit picture of one colour)
    // black and white: that one is decoded whole and scaled in true colour.
    const bool jpeg = reader.format() == "jpeg";
    const bool decodedScaled = smaller && (jpeg || (reader.format() == "png" && !paletteOrGrey(reader.imageFormat())));
    if (decodedScaled)
        reader.setScaledSize(size);
    // What a whole decoding takes: four bytes a pixel at the least (what a
    // grey or palette picture becomes to be scaled), eight for 16 bits a channel.
    const qint64 wholeBytes = qint64(full.width()) * full.height()
                              * std::max(4, QImage::toPixelFormat(reader.imageFormat()).bitsPerPixel() / 8);
    const qint64 bound = qint64(WholeDecodeMiB) << 20;
    if (!jpeg && wholeBytes > bound) { // an interlaced PNG is decoded whole first
        out.error = tooLargeWhole(path, full);
        return out;
    }
    QImage image = reader.read();
    if (image.isNull()) {
        out.error = damaged(path);
        return out;
    }
    if (smaller && !decodedScaled) {
        // Scaled in true colour: a palette, one-bit or grey picture keeps its
        // own colours, each pixel looked up before it is blended.
        if (paletteOrGrey(image.format()))
            image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    out.image = std::move(image);
    return out;
}

ShownPicture ShownPicture::readFor(const QLabel *label, const QString &path)
{
    const qreal ratio = label->devicePixelRatioF();
    ShownPicture out = read(path, label->size() * ratio);
    if (!out.image.isNull())
        out.image.setDevicePixelRatio(ratio);
    return out;
}
