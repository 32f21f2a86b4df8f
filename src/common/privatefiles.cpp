#include "common/privatefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
constexpr QFileDevice::Permissions kOwnerDir =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kOwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
}  // namespace

bool PrivateFiles::makeDir(const QString& path)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    QFileInfo info(clean);
    if (info.isDir()) {
        if (!info.isSymLink())
            QFile::setPermissions(clean, kOwnerDir);
        return true;
    }
    if (info.exists() || info.isSymLink())
        return false;
    const QString parent = info.absolutePath();
    if (parent != clean && !QFileInfo(parent).isDir() && !makeDir(parent))
        return false;
    return QDir().mkdir(clean, kOwnerDir) || QFileInfo(clean).isDir();
}

bool PrivateFiles::makeFile(const QString& path)
{
    QFileInfo info(path);
    if (info.exists() || info.isSymLink()) {
        if (!info.isFile() || info.isSymLink())
            return false;
        QFile::setPermissions(path, kOwnerFile);
        return true;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerFile))
        return false;
    file.close();
    return true;
}
