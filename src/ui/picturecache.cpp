/*
 * Caches pictures scaled to a size under a key of absolute path, modification time, file size and
 * target size, so a changed file gets a new key; show() uses the cache that is a direct child of
 * the label, creating it on first use.
 */
#include "ui/picturecache.h"

#include "core/platform/chosenfile.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLabel>

PictureCache::PictureCache(QObject *parent) : QObject(parent), m_pictures(MaxBytes) {}

ShownPicture PictureCache::picture(const QString &path, const QSize &size)
{
    // A path that names no regular file is refused by the reader at once,
    // without being opened; it is not kept, so a file that appears there later
    // is shown.
    if (ChosenFile::kindOf(path) != ChosenFile::Kind::Regular)
        return ShownPicture::read(path, size);
    const QFileInfo info(path);
    // For a 2048-byte file shown at 100 by 80, the key ends "\n2048\n100x80"; an entry under an
    // outdated key simply stays until the cache evicts it.
    const QString key = QStringLiteral("%1\n%2\n%3\n%4x%5")
                            .arg(info.absoluteFilePath())
                            .arg(info.lastModified().toMSecsSinceEpoch())
                            .arg(info.size())
                            .arg(size.width())
                            .arg(size.height());
    if (const ShownPicture *kept = m_pictures.object(key))
        return *kept;
    ++m_reads;
    auto *read = new ShownPicture(ShownPicture::read(path, size));
    ShownPicture copy = *read;
    // Cost is the image's bytes but at least 1024, so an empty refusal still takes room; the copy
    // is made first because QCache deletes an object at once when its cost exceeds MaxBytes.
    m_pictures.insert(key, read, std::max<qsizetype>(1024, read->image.sizeInBytes()));
    return copy;
}

PictureCache *PictureCache::of(QLabel *label)
{
    auto *cache = label->findChild<PictureCache *>(QString(), Qt::FindDirectChildrenOnly);
    return cache ? cache : new PictureCache(label);
}

void PictureCache::show(QLabel *label, const QString &path, const QString &fallback)
{
    PictureCache *cache = of(label);
    const qreal ratio = label->devicePixelRatioF();
    // Measured in device pixels so the picture is sharp on high-density screens; the ratio set on
    // the image maps it back to label size.
    const QSize size = label->size() * ratio;
    ShownPicture shown;
    if (!path.isEmpty())
        shown = cache->picture(path, size);
    if (shown.isNull())
        shown = cache->picture(fallback, size);
    shown.image.setDevicePixelRatio(ratio);
    label->setPixmap(shown.pixmap());
}
