#pragma once

#include <QString>

// Folders and files that hold partner codes and addresses are kept owner-only.
namespace PrivateFiles {
// Creates the folder and every missing parent, each new one with mode 0700; an existing folder
// at `path` is narrowed to 0700. True when the folder exists afterwards.
bool makeDir(const QString& path);

// Creates an empty file with mode 0600 when it is missing, and narrows an existing one to 0600.
// Leaves anything that is not a regular file alone. True when a regular file exists afterwards.
bool makeFile(const QString& path);
}  // namespace PrivateFiles
