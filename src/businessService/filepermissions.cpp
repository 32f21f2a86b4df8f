#include "businessService/filepermissions.h"

#include <QFile>

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

int FilePermissions::ofSource(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return kNotSaid;
    return int(st.st_mode & 07777);
}

bool FilePermissions::isValid(qint64 bits)
{
    return bits >= 0 && bits <= 07777;
}

mode_t FilePermissions::currentUmask()
{
    // umask() itself only reads by setting, which another thread's file creation could meet.
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned int mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found)
            return mode_t(mask & 0777);
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

mode_t FilePermissions::forCopy(int sourceBits, bool isDir)
{
    mode_t mode = mode_t(sourceBits) & 0777 & ~currentUmask();
    if (isDir)
        mode |= S_IRWXU;
    return mode;
}

bool FilePermissions::applyTo(int fd, int sourceBits, bool isDir)
{
    if (sourceBits == kNotSaid)
        return true;
    return ::fchmod(fd, forCopy(sourceBits, isDir)) == 0;
}
