#include "common/settings.h"

#include "common/privatefiles.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <array>

namespace {

struct DefaultEntry {
    const char* key;
    QVariant value;
};

// Every key of the file with its default, in the order the initial set-up checks them.
const std::array<DefaultEntry, 20>& defaultEntries()
{
    static const std::array<DefaultEntry, 20> entries{{
        {"Server/port", 49214},
        {"ConnectionMode/userID", 1},
        {"ConnectionMode/permissions", 1},
        {"ConnectionMode/verify", 0},
        {"ConnectionMode/account", QString()},
        {"ConnectionMode/password", QString()},
        {"Security/connection", 0},
        {"Security/refreshType", 0},
        {"Security/securityCode", QString()},
        {"Security/identificationCode", QString()},
        {"ConnectionMode/IDExpireTime", 0},
        {"Security/securityCodeUpdateTime", QString()},
        {"ConnectionMode/isforcedupdate", false},
        {"ConnectionMode/agreement", false},
        {"ConnectionMode/agreementDate", QByteArray()},
        {"SafeMode/isSafeMode", false},
        {"SafeMode/password", QString()},
        {"SafeMode/allowAcceptFile", true},
        {"SafeMode/allowSendFile", false},
        {"Server/ProcessPid", QString()},
    }};
    return entries;
}

// Codes and passwords never reach the log.
bool isSecretKey(const QString& key)
{
    return key == QLatin1String("Security/securityCode") ||
           key == QLatin1String("Security/identificationCode") ||
           key == QLatin1String("ConnectionMode/password") ||
           key == QLatin1String("SafeMode/password");
}

}  // namespace

Settings* Settings::instance()
{
    static Settings settings;
    return &settings;
}

Settings::Settings()
{
    qDebug() << "Initializing Settings";
    mkpath();
    initSettings();
}

Settings::~Settings()
{
    delete m_settings;
    restrictFile();
}

void Settings::mkpath()
{
    m_path = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/conf/";
    qDebug() << "Settings path:" << m_path;
    if (!QDir(m_path).exists()) {
        qDebug() << "Creating settings directory";
    }
    // Also narrows an existing folder: the file holds this computer's codes.
    PrivateFiles::makeDir(m_path);
}

void Settings::initSettings()
{
    const QString file = filePath();
    qDebug() << "Initializing settings file:" << file;
    // Created owner-only before QSettings first writes it; its atomic rewrites keep the mode.
    PrivateFiles::makeFile(file);
    m_settings = new QSettings(file, QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QDir::toNativeSeparators(m_path));
}

void Settings::restrictFile() const
{
    if (QFileInfo::exists(filePath()))
        PrivateFiles::makeFile(filePath());
}

QString Settings::filePath() const
{
    return QString("%1/%2").arg(m_path, "remote.ini");
}

QVariant Settings::value(const QString& key) const
{
    return m_settings->value(key);
}

bool Settings::contains(const QString& key) const
{
    return m_settings->contains(key);
}

void Settings::setSettings(const QString& key, const QVariant& value)
{
    if (isSecretKey(key))
        qDebug() << "Setting value for" << key;
    else
        qDebug() << "Setting value for" << key << "->" << value;
    m_settings->setValue(key, value);
}

void Settings::doInitialSetup()
{
    qDebug() << "Performing initial settings setup";
    for (const DefaultEntry& entry : defaultEntries()) {
        const QString key = QString::fromLatin1(entry.key);
        if (contains(key))
            continue;
        if (key == QLatin1String("Server/port"))
            qDebug() << "Setting default server port:" << entry.value.toInt();
        setSettings(key, entry.value);
    }
    m_settings->sync();
    restrictFile();
}
