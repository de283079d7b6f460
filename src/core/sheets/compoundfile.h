#pragma once

#include <QStringView>

#include <functional>

class QIODevice;

// The directory of a compound file: the container of .xls workbooks and of
// .xlsx packages protected by a password (which hold the package encrypted in
// a stream named "EncryptedPackage"). Only the directory is read, by its
// sector chain wherever the sectors lie in the file; a chain that loops, or
// leads out of the file, is damage.
namespace CompoundFile {

enum class Kind { Storage, Stream, Root };

// Hands every entry of the directory (its name and kind) to visit, which
// returns false to stop. False when the file is no compound file or its
// directory cannot be read whole (a walk that was stopped is no failure).
bool walkDirectory(QIODevice &file, const std::function<bool(QStringView name, Kind kind)> &visit);

// Whether the directory, read whole, holds the stream of an encrypted package.
bool holdsEncryptedPackage(QIODevice &file);

} // namespace CompoundFile
