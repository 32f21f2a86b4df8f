#include "common/settings.h"

#include "common/privatefiles.h"
#include "common/utils.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>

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

// A file QSettings would parse into nonsense and then overwrite: not text, or a line that is
// neither a comment, a [section] nor a key=value pair.
bool isUnreadableIni(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    if (data.contains('\0'))
        return true;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(data);
    if (utf8.hasError())
        return true;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if ((line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) || line.contains(QLatin1Char('=')))
            continue;
        return true;
    }
    return false;
}

// What an unreadable file still shows of secure mode: its section's "isSafeMode" line.
enum class SecureModeSeen { On, Off, Unknown };

SecureModeSeen secureModeIn(const QByteArray& data)
{
    SecureModeSeen seen = SecureModeSeen::Unknown;
    bool inSection = false;
    for (const QByteArray& raw : data.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[') && line.endsWith(']')) {
            inSection = line == "[SafeMode]";
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!inSection || equals < 0 || line.left(equals).trimmed() != "isSafeMode")
            continue;
        const QByteArray value = line.mid(equals + 1).trimmed();
        if (value == "true")
            seen = SecureModeSeen::On;
        else if (value == "false")
            seen = SecureModeSeen::Off;
    }
    return seen;
}

// The defaults have secure mode off: a file that had it on loses it, and its password, unseen.
// The sentence that says so, led by a blank; empty when the file shows it was off.
QString secureModeLoss(const QString& unreadable)
{
    QFile file(unreadable);
    const SecureModeSeen seen =
        file.open(QIODevice::ReadOnly) ? secureModeIn(file.readAll()) : SecureModeSeen::Unknown;
    switch (seen) {
    case SecureModeSeen::On:
        return QLatin1Char(' ') + QCoreApplication::translate("QObject",
                                                              "Secure mode was on in it and is off now, its password "
                                                              "gone: turn it on and set the password again in the "
                                                              "settings.");
    case SecureModeSeen::Unknown:
        return QLatin1Char(' ') + QCoreApplication::translate("QObject",
                                                              "If secure mode was on in it, it is off now and its "
                                                              "password gone: turn it on and set the password again "
                                                              "in the settings.");
    case SecureModeSeen::Off:
        break;
    }
    return QString();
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
    // QSettings would read such a file as a few odd keys and write the defaults over it.
    if (isUnreadableIni(file)) {
        const QString kept = Utils::keepAside(file);
        const QString shown = Utils::shortPath(file);
        Utils::tellOnce(QDir::cleanPath(file),
                        (kept.isEmpty()
                             ? QCoreApplication::translate("QObject",
                                                           "The settings file %1 cannot be read; the default "
                                                           "settings are used. Repair or remove that file.")
                                   .arg(shown)
                             : QCoreApplication::translate("QObject",
                                                           "The settings file %1 cannot be read; it was kept as "
                                                           "%2 in the same folder and the default settings are used.")
                                   .arg(shown, QFileInfo(kept).fileName())) +
                            secureModeLoss(kept.isEmpty() ? file : kept));
    }
    // Created owner-only before QSettings first writes it; its atomic rewrites keep the mode.
    PrivateFiles::makeFile(file);
    m_settings = new QSettings(file, QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QDir::toNativeSeparators(m_path));
    checkStatus();
}

void Settings::checkStatus() const
{
    if (m_settings->status() == QSettings::NoError)
        return;
    Utils::tellOnce(QDir::cleanPath(filePath()), QCoreApplication::translate("QObject",
                                                                          "The settings file %1 cannot be read or "
                                                                          "written, so no setting is kept. Make it a "
                                                                          "file you can write, or remove it.")
                                                     .arg(Utils::shortPath(filePath())));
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
    checkStatus();
    restrictFile();
}
