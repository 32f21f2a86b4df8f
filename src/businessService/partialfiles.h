#pragma once

#include <QString>

// The files a receiver writes into until a file is whole, and the clean-up of those a killed
// receiver left behind. Such a file is named ".partial-XXXXXX.velmo-part" (six random letters or
// digits), is held locked while it is written, and is this user's regular file with one link.
// Receivers before that named it ".partial-XXXXXX" and left it with mode 0600: those are still
// taken as leftovers, with that mode only, so a user's own ".partial-MyFile" is kept.
namespace PartialFiles {

// Creates a new partial file in folder (never through a link, never over another file) and locks
// it. Returns its descriptor (close-on-exec) and sets *path, or -1 with errno set.
int create(const QString& folder, QString* path);

// Whether a name in a folder is one of a partial file, of this receiver's naming or the older one.
bool isPartialName(const QString& name);

// Removes the leftover partial files under folder, at every depth: regular files of this user
// with one link, named as above, that no running receiver holds. Links are not followed and the
// walk stays on folder's file system; it gives up, saying so, past kMaxEntries entries or
// kMaxDepth levels. Returns how many were removed. Any thread.
int removeLeftovers(const QString& folder);

constexpr int kMaxEntries = 200000;
constexpr int kMaxDepth = 64;

}  // namespace PartialFiles
