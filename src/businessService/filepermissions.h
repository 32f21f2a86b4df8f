#pragma once

#include <QString>

#include <sys/types.h>

// The permission bits a copied file or folder takes along to the partner, and what its copy
// gets there: the source's read, write and execute bits as far as the umask allows, never more
// than the source and never set-uid, set-gid or sticky. The bits travel as an optional last
// field of the file information; a partner that does not send them gets copies as before.
namespace FilePermissions {

constexpr int kNotSaid = -1;

// The source's bits (set-uid, set-gid and sticky included, a link followed); kNotSaid when they
// cannot be read.
int ofSource(const QString& path);
// Whether a peer-sent value is one that ofSource gives.
bool isValid(qint64 bits);
// A folder keeps its owner's read, write and search, so that the paste can fill it.
mode_t forCopy(int sourceBits, bool isDir);
// The process's umask, read without changing it.
mode_t currentUmask();
// Gives the open file or folder forCopy's mode; kNotSaid leaves it alone. False, errno set, when
// that fails.
bool applyTo(int fd, int sourceBits, bool isDir);

}  // namespace FilePermissions
