#pragma once

// A file the programs keep, as a user may have put it: the file itself, a
// link to one elsewhere, a link to a link, a link to nothing, links in a loop;
// each link written relative to its folder or whole, the file beside the link,
// in another folder, or in one reached through a linked folder. With the looks
// a test takes before and after: every file holding some bytes, every name
// with where its link leads, temporary files left.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>

#include <unistd.h>

namespace LinkShapes {

enum Shape { Plain, Link, Chain, Dangling, Loop };
inline constexpr int ShapeCount = 5;
inline const char *shapeName(Shape shape)
{
    static const char *names[] = {"plain", "link", "link to a link", "link to nothing", "loop"};
    return names[shape];
}

struct Place
{
    QString path;   // the name the program uses
    QString holder; // the file that holds the content (path itself when plain)
    QString label;  // the shape, where it leads, for a failure's message
    bool made = false;
};

// Under `elsewhere`: "paylasim/ic", "ara" and "kisayol" (a link to "paylasim/ic").
// `path` (in `dataFolder`) made into `shape`, its last link leading to a file
// named `name` beside it (where 0), in another folder (1) or through the linked
// folder (2). Nothing is made at the holder.
inline Place make(const QString &dataFolder, const QString &elsewhere, const QString &name, Shape shape, int where,
                  QRandomGenerator &random)
{
    Place place;
    QDir other(elsewhere);
    if (!other.mkpath(QStringLiteral("paylasim/ic")) || !other.mkpath(QStringLiteral("ara")))
        return place;
    const QString linkedFolder = other.filePath(QStringLiteral("kisayol"));
    if (!QFileInfo(linkedFolder).isSymLink() && !QFile::link(other.filePath(QStringLiteral("paylasim/ic")), linkedFolder))
        return place;
    place.path = QDir(dataFolder).filePath(name);
    const QString named = where == 0 ? QDir(dataFolder).filePath(QStringLiteral("gerçek ") + name)
                          : where == 1 ? other.filePath(QStringLiteral("paylasim/ic/") + name)
                                       : other.filePath(QStringLiteral("kisayol/") + name);
    place.holder = shape == Plain ? place.path
                   : where == 2   ? other.filePath(QStringLiteral("paylasim/ic/") + name)
                                  : named;
    const auto linkTo = [&](const QString &to, const QString &at) {
        const bool relative = random.bounded(2);
        const QString written = relative ? QFileInfo(at).dir().relativeFilePath(to) : to;
        place.label += QStringLiteral(" [%1 -> %2]").arg(QFileInfo(at).fileName(), written);
        return ::symlink(QFile::encodeName(written).constData(), QFile::encodeName(at).constData()) == 0;
    };
    const QString middle = other.filePath(QStringLiteral("ara/orta"));
    place.label = QString::fromLatin1(shapeName(shape)) + QStringLiteral(", place %1").arg(where);
    switch (shape) {
    case Plain:
        place.made = true;
        break;
    case Link:
    case Dangling:
        place.made = linkTo(named, place.path);
        break;
    case Chain:
        place.made = linkTo(named, middle) && linkTo(middle, place.path);
        break;
    case Loop:
        place.made = linkTo(place.path, middle) && linkTo(middle, place.path);
        break;
    }
    return place;
}

// Every regular file under the folders that holds `bytes`.
inline QStringList holding(const QStringList &roots, const QByteArray &bytes)
{
    QStringList out;
    for (const QString &root : roots) {
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains(bytes))
                out << f.fileName();
        }
    }
    out.sort();
    return out;
}

// Every name under the folders, a link with where it leads, a folder with a "/".
inline QStringList listing(const QStringList &roots)
{
    QStringList out;
    for (const QString &root : roots) {
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            QString entry = info.filePath();
            if (info.isSymLink())
                entry += QStringLiteral(" -> ") + QFile::decodeName(QFile::encodeName(info.symLinkTarget()));
            else if (info.isDir())
                entry += u'/';
            out << entry;
        }
    }
    out.sort();
    return out;
}

// The links of a listing.
inline QStringList links(const QStringList &listed)
{
    return listed.filter(QStringLiteral(" -> "));
}

// Temporary files of the one writer (".name.XXXXXX") left anywhere.
inline QStringList temporaries(const QStringList &listed)
{
    return listed.filter(QRegularExpression(QStringLiteral("/\\.[^/]*\\.[A-Za-z0-9]{6}$")));
}

} // namespace LinkShapes
