#include "service/signalingconfig.h"

#include "common/installationsettings.h"
#include "common/settings.h"

#include <QDebug>
#include <QFile>
#include <QMutex>
#include <QSettings>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace signaling {

const char* const kServerPath = "/remoteassistant/v1/ws";

namespace {

constexpr quint16 kDefaultPort = 8081;

QString installationValue(const char* env, const char* key, const QString& fallback)
{
    const QByteArray fromEnv = qgetenv(env);
    if (!fromEnv.isEmpty())
        return QString::fromLocal8Bit(fromEnv);
    const QString file = InstallationSettings::locate();
    if (file.isEmpty())
        return fallback;
    QSettings settings(file, QSettings::IniFormat);
    return settings.value(QLatin1String(key), fallback).toString();
}

} // namespace

QString serverHost()
{
    return installationValue("RA_SIGNALING_HOST", "signalingHost", QStringLiteral("127.0.0.1"));
}

quint16 serverPort()
{
    bool ok = false;
    const uint port = installationValue("RA_SIGNALING_PORT", "signalingPort", QString::number(kDefaultPort)).toUInt(&ok);
    if (!ok || port == 0 || port > 65535) {
        qWarning() << "Invalid signaling server port, using" << kDefaultPort;
        return kDefaultPort;
    }
    return quint16(port);
}

QString serverCaFile()
{
    return installationValue("RA_SIGNALING_CA_FILE", "signalingCaFile", QString());
}

QUrl serverUrl()
{
    QUrl url;
    url.setScheme(QStringLiteral("wss"));
    url.setHost(serverHost());
    url.setPort(serverPort());
    url.setPath(QLatin1String(kServerPath));
    return url;
}

void installServerTrust()
{
    static QMutex mutex;
    static bool done = false;
    QMutexLocker lock(&mutex);
    if (done)
        return;
    done = true;
    const QString caFile = serverCaFile();
    if (caFile.isEmpty())
        return;
    const QList<QSslCertificate> cas = QSslCertificate::fromPath(caFile, QSsl::Pem);
    if (cas.isEmpty()) {
        qWarning().noquote() << "No CA certificate could be read from" << caFile;
        return;
    }
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificates(cas);
    QSslConfiguration::setDefaultConfiguration(config);
    qInfo().noquote() << "Trusting" << cas.size() << "CA certificate(s) from" << caFile << "for the signaling server";
}

QString encryptionKey()
{
    return QString::fromLatin1(InstallationSettings::encryptionKey());
}

QString storedIdentificationCode()
{
    return Settings::instance()->value(QStringLiteral("Security/identificationCode")).toString();
}

QString storedVerificationCode()
{
    return Settings::instance()->value(QStringLiteral("Security/securityCode")).toString();
}

} // namespace signaling
