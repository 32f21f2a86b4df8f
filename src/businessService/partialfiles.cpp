#include "businessService/partialfiles.h"

#include <QDebug>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kPrefix[] = ".partial-";
constexpr char kSuffix[] = ".velmo-part";
constexpr size_t kPrefixSize = sizeof(kPrefix) - 1;
constexpr size_t kSuffixSize = sizeof(kSuffix) - 1;
constexpr size_t kRandomSize = 6;  // what mkostemps puts in for "XXXXXX"

enum class Naming { None, Current, Older };

bool isAlnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

Naming namingOf(const char* name)
{
    const size_t size = std::strlen(name);
    if (size < kPrefixSize + kRandomSize || std::strncmp(name, kPrefix, kPrefixSize) != 0)
        return Naming::None;
    for (size_t i = kPrefixSize; i < kPrefixSize + kRandomSize; ++i)
        if (!isAlnum(name[i]))
            return Naming::None;
    const char* rest = name + kPrefixSize + kRandomSize;
    if (*rest == '\0')
        return Naming::Older;
    return std::strcmp(rest, kSuffix) == 0 ? Naming::Current : Naming::None;
}

struct Walk {
    dev_t device = 0;
    int entries = 0;
    bool gaveUp = false;
    int removed = 0;
};

// The name, opened without following it: removed when it is a leftover.
void removeIfLeftover(int dirFd, const char* name, Naming naming, const QString& path, Walk& walk)
{
    const int fd = ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat opened {};
    struct stat named {};
    // The older naming is told from a user's file by the mode it was made with; a receiver holds
    // its partial file locked while it writes it.
    const bool leftover = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid()
        && opened.st_nlink == 1 && (naming == Naming::Current || (opened.st_mode & 07777) == 0600)
        && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstatat(dirFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0
        && named.st_ino == opened.st_ino && named.st_dev == opened.st_dev;
    if (leftover) {
        qInfo() << "Removing a partial file an earlier paste left:" << path;
        if (::unlinkat(dirFd, name, 0) == 0)
            ++walk.removed;
        else
            qWarning() << "Could not remove the partial file" << path << ::strerror(errno);
    }
    ::close(fd);
}

// Takes dirFd over.
void walkFolder(int dirFd, const QString& path, int depth, Walk& walk)
{
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        if (++walk.entries > PartialFiles::kMaxEntries) {
            walk.gaveUp = true;
            break;
        }
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
        }
        const QString entryPath = path + '/' + QFile::decodeName(name);
        if (type == DT_REG) {
            const Naming naming = namingOf(name);
            if (naming != Naming::None)
                removeIfLeftover(::dirfd(dir), name, naming, entryPath, walk);
        } else if (type == DT_DIR) {
            if (depth >= PartialFiles::kMaxDepth) {
                walk.gaveUp = true;
                continue;
            }
            const int sub = ::openat(::dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0)
                continue;
            struct stat st {};
            if (::fstat(sub, &st) != 0 || st.st_dev != walk.device) {
                ::close(sub);
                continue;
            }
            walkFolder(sub, entryPath, depth + 1, walk);
            if (walk.entries > PartialFiles::kMaxEntries)
                break;
        }
    }
    ::closedir(dir);
}

}  // namespace

int PartialFiles::create(const QString& folder, QString* path)
{
    QByteArray name = QFile::encodeName(folder);
    if (!name.isEmpty() && !name.endsWith('/'))
        name += '/';
    name += kPrefix + QByteArray(int(kRandomSize), 'X') + kSuffix;
    const int fd = ::mkostemps(name.data(), int(kSuffixSize), O_CLOEXEC);
    if (fd < 0)
        return -1;
    // Held until it is closed: a later paste removes only partial files nobody holds.
    ::flock(fd, LOCK_EX | LOCK_NB);
    *path = QFile::decodeName(name);
    return fd;
}

bool PartialFiles::isPartialName(const QString& name)
{
    return namingOf(QFile::encodeName(name).constData()) != Naming::None;
}

int PartialFiles::removeLeftovers(const QString& folder)
{
    const QByteArray native = QFile::encodeName(folder);
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    Walk walk;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return 0;
    }
    walk.device = st.st_dev;
    walkFolder(fd, folder.endsWith('/') ? folder.chopped(1) : folder, 0, walk);
    if (walk.gaveUp)
        qWarning() << "Stopped looking for partial files an earlier paste left in" << folder << "at"
                   << kMaxEntries << "entries or" << kMaxDepth << "folders deep";
    return walk.removed;
}
