#include "common/installationsettings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QSettings>

namespace {
constexpr char kEnvVariable[] = "REMOTE_ASSISTANCE_INSTALLATION_FILE";
constexpr char kFileName[] = "remote-assistance.conf";

bool isValidKey(const QByteArray& key)
{
    if (key.size() != 16)
        return false;
    for (char c : key) {
        if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7e)
            return false;
    }
    return true;
}
}  // namespace

QString InstallationSettings::locate()
{
    const QString fromEnv = qEnvironmentVariable(kEnvVariable);
    if (!fromEnv.isEmpty())
        return fromEnv;
    if (QCoreApplication::instance()) {
        const QString beside = QCoreApplication::applicationDirPath() + "/" + kFileName;
        if (QFileInfo::exists(beside))
            return beside;
        // An installed program: <prefix>/bin/remote-assistance reads <prefix>/share/velmo-remote-assistance/.
        const QString installed = QCoreApplication::applicationDirPath() + "/../share/velmo-remote-assistance/" + kFileName;
        if (QFileInfo::exists(installed))
            return QFileInfo(installed).canonicalFilePath();
    }
    return QStringLiteral(RA_INSTALLATION_SETTINGS_FILE);
}

InstallationSettings::Values InstallationSettings::load(const QString& path)
{
    Values values;
    if (!QFileInfo(path).isFile()) {
        qWarning() << "Installation settings file not found:" << path;
        return values;
    }
    QSettings file(path, QSettings::IniFormat);
    if (file.status() != QSettings::NoError) {
        qWarning() << "Installation settings file cannot be read:" << path;
        return values;
    }
    const QByteArray key = file.value("encryptionKey").toString().toUtf8();
    if (isValidKey(key))
        values.encryptionKey = key;
    else
        qWarning() << "Installation setting encryptionKey must be 16 ASCII characters in" << path;
    values.defaultStunServerUrl = file.value("defaultStunServerUrl").toString().trimmed().toStdString();
    if (values.defaultStunServerUrl.empty())
        qWarning() << "Installation setting defaultStunServerUrl is missing in" << path;
    return values;
}

const InstallationSettings::Values& InstallationSettings::values()
{
    static const Values values = load(locate());
    return values;
}

QByteArray InstallationSettings::encryptionKey()
{
    return values().encryptionKey;
}

std::string InstallationSettings::defaultStunServerUrl()
{
    return values().defaultStunServerUrl;
}
