#include "common/defaults.h"

#include "common/installationsettings.h"
#include "common/settings.h"
#include "common/utils.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QHash>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QRegularExpression>

#include <unistd.h>

#include <cstdlib>

quint16 getServerPort()
{
    qDebug() << "Getting server port from settings";
    const QVariant stored = Settings::instance()->value("Server/port");
    bool ok = false;
    const uint port = stored.toString().trimmed().toUInt(&ok);
    if (ok && port >= 1 && port <= 65535)
        return static_cast<quint16>(port);
    // Partners reach this computer on the port they know: the standard one, never a chance one.
    if (stored.isValid())
        Utils::tellOnce(QStringLiteral("Server/port"),
                        QCoreApplication::translate("QObject",
                                                    "The port %1 (Server/port in %2) is not a number from 1 to "
                                                    "65535; the program listens on %3. Correct the value in that file.")
                            .arg(stored.toString(), Utils::shortPath(Settings::instance()->filePath()))
                            .arg(kDefaultServerPort));
    return kDefaultServerPort;
}

std::string getEnvVarOrDefault(const char* name, const char* defaultValue)
{
    qDebug() << "Getting environment variable:" << name;
    const char* value = std::getenv(name);
    if (value && *value) {
        qDebug() << "Got value for" << name << ":" << value;
        return value;
    }
    qDebug() << "Using default value for" << name << ":" << defaultValue;
    return defaultValue;
}

std::string getStunServerUrl()
{
    const std::string fallback = InstallationSettings::defaultStunServerUrl();
    return getEnvVarOrDefault("WEBRTC_CONNECT", fallback.c_str());
}

std::string getServerHostDefault()
{
    return getEnvVarOrDefault("WEBRTC_SERVER", "localhost");
}

std::string getLocalPeerName()
{
    char host[256] = {};
    std::string name = getEnvVarOrDefault("USERNAME", "user");
    name += '@';
    if (gethostname(host, sizeof(host) - 1) == 0)
        name += host;
    else
        name += "host";
    return name;
}

std::string getHostServer()
{
    qDebug() << "Getting host server IP address";
    const QList<QHostAddress> addresses = QNetworkInterface::allAddresses();
    qDebug() << "Found" << addresses.size() << "network interfaces";
    QHostAddress chosen;
    for (const QHostAddress& address : addresses) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && address != QHostAddress(QHostAddress::LocalHost)) {
            chosen = address;
            qDebug() << "Selected IP address:" << chosen.toString();
            break;
        }
    }
    if (chosen.isNull()) {
        qWarning() << "No valid IP found, using localhost";
        chosen = QHostAddress(QHostAddress::LocalHost);
    }
    qDebug() << "Final host server IP:" << chosen.toString();
    return chosen.toString().toStdString();
}

bool passwdCharacterType(const QString& password)
{
    qDebug() << "Checking password character types";
    static const QString specials = QStringLiteral("~!@#$%^&*()[]{}\\|/?,.<>+_=:;\"'`-");
    bool result = !password.isEmpty();
    for (QChar c : password) {
        const char16_t u = c.unicode();
        if (u >= 0x4E00 && u <= 0x9FA5) {
            result = false;
            break;
        }
        const bool accepted = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
                              specials.contains(c);
        if (!accepted)
            result = false;
    }
    qDebug() << "Password validation result:" << (result ? "true" : "false");
    return result;
}

QString passwordErrorText(int code)
{
    static const QHash<int, QString> texts{
        {0, QCoreApplication::translate("QObject", "Password cannot be empty")},
        {1, QCoreApplication::translate("QObject", "Password must be no more than %1 characters").arg(16)},
    };
    return texts.value(code);
}

void usernameVerify(QString& name)
{
    qDebug() << "Verifying username:" << name;
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-zA-Z_-]{1,}$"));
    for (int i = 0; i < name.size(); ++i) {
        if (!pattern.match(QString(name.at(i))).hasMatch()) {
            qWarning() << "Invalid character in username at position" << i << ", truncating";
            name.truncate(i);
            break;
        }
    }
    qDebug() << "Verified username:" << name;
}
