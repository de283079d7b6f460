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
    if (smaller)
        reader.setScaledSize(size);
    // Only the JPEG reader decodes straight at the smaller size; others that
    // claim to (PNG) decode the whole picture first.
    const bool decodedScaled = smaller && reader.format() == "jpeg";
    // What a whole decoding takes: four bytes a pixel at the least (what the
    // readers turn grey and palette pictures into), eight for 16 bits a channel.
    const qint64 wholeBytes = qint64(full.width()) * full.height()
                              * std::max(4, QImage::toPixelFormat(reader.imageFormat()).bitsPerPixel() / 8);
    const qint64 bound = qint64(WholeDecodeMiB) << 20;
    if (!decodedScaled && wholeBytes > bound) {
        out.error = tooLargeWhole(path, full);
        return out;
    }
    out.image = reader.read();
    if (out.image.isNull())
        out.error = damaged(path);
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
