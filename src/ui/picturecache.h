#pragma once

#include "ui/shownpicture.h"

#include <QCache>
#include <QObject>

class QLabel;

// Pictures read at their shown size, kept while their file is unchanged (the
// same path, modification time and size): a list that shows the current row's
// picture does not decode the file again at every change of row. Only the
// scaled pictures are kept, within a few megabytes; a refusal is kept too, so
// a stored path that names a damaged file is not read again either.
class PictureCache : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype MaxBytes = 16 * 1024 * 1024;

    explicit PictureCache(QObject *parent = nullptr);

    ShownPicture picture(const QString &path, const QSize &size);
    // Files read so far (a picture taken from the cache is not counted).
    int reads() const { return m_reads; }

    // Shows `path` on `label` at the label's size, or `fallback` when it cannot
    // be read, through the cache that lives with the label.
    static void show(QLabel *label, const QString &path, const QString &fallback);
    static PictureCache *of(QLabel *label);

private:
    QCache<QString, ShownPicture> m_pictures;
    int m_reads = 0;
};
