#pragma once

#include <QString>

// The one folder that holds data.mdb, the pictures folder, lock files and
// generated pages: TEXTORIA_HOME when set, else the folder of the program file.
namespace DataFolder {
QString path();
QString filePath(const QString &name);
} // namespace DataFolder
