#pragma once

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

class QLabel;

// A picture the user chose (a contact's photo, an MMS picture) read at the size
// it is shown. A JPEG is decoded straight at that size (the decoder skips the
// detail it would throw away), so a camera's photo of tens of megapixels costs
// little more than the label it fills. Every other format is decoded whole
// (Qt's PNG reader says it reads scaled, but decodes the whole picture first
// and scales it after), within a bound of our own, then scaled; a picture
// past that bound is said to be too large to show. The file is opened through ChosenFile: only a regular file, never
// waiting on it. What cannot be read is said in the program's words.
struct ShownPicture
{
    // Cameras of "100 megapixels" write a little over that; past this a file
    // is refused before it is decoded.
    static constexpr qint64 MaxPixels = 110'000'000;
    // The most memory a picture decoded whole may take for a moment: a
    // camera's 48-megapixel photo saved as PNG (183 MiB) fits, twice Qt's
    // own bound for one picture.
    static constexpr int WholeDecodeMiB = 256;

    QImage image;  // null when the picture could not be read
    QString error; // then why, naming the file

    bool isNull() const { return image.isNull(); }
    QPixmap pixmap() const { return image.isNull() ? QPixmap() : QPixmap::fromImage(image); }

    // Reads `path` scaled to `size` (aspect not kept: the labels stretch their
    // picture); a picture smaller than `size` is read as it is. An empty size
    // reads the whole picture.
    static ShownPicture read(const QString &path, const QSize &size);
    // Reads `path` at the size `label` shows it on its screen.
    static ShownPicture readFor(const QLabel *label, const QString &path);
};
