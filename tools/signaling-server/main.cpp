// Stand-in signaling service for development and tests.
//   signaling-server --cert server.pem --key server.key [--listen 127.0.0.1] [--port 8081]
//                    [--expire-in 3600] [--ice-url URLS] [--ice-username U] [--ice-password P]
//                    [--code-age SECONDS]
// Port 0 picks a free port. The chosen address is printed as "listening on <address>:<port>".
// The key that decrypts "udata" is the installation's `encryptionKey`.

#include "signalingserver.h"

#include "common/installationsettings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>

#include <cstdio>

namespace {

int fail(const QString& text)
{
    std::fprintf(stderr, "signaling-server: %s\n", qPrintable(text));
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("signaling-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stand-in signaling service"));
    parser.addHelpOption();
    const QCommandLineOption listen(QStringLiteral("listen"), QStringLiteral("Address to listen on."),
                                    QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port (0: any free port)."),
                                  QStringLiteral("port"), QStringLiteral("8081"));
    const QCommandLineOption cert(QStringLiteral("cert"), QStringLiteral("Server certificate chain (PEM)."),
                                  QStringLiteral("file"));
    const QCommandLineOption key(QStringLiteral("key"), QStringLiteral("Server private key (PEM)."),
                                 QStringLiteral("file"));
    const QCommandLineOption expireIn(QStringLiteral("expire-in"), QStringLiteral("Token lifetime in seconds."),
                                      QStringLiteral("seconds"), QStringLiteral("3600"));
    const QCommandLineOption iceUrl(QStringLiteral("ice-url"), QStringLiteral("Comma-separated ICE server URLs."),
                                    QStringLiteral("urls"));
    const QCommandLineOption iceUser(QStringLiteral("ice-username"), QStringLiteral("ICE user name."),
                                     QStringLiteral("name"));
    const QCommandLineOption icePassword(QStringLiteral("ice-password"), QStringLiteral("ICE password."),
                                         QStringLiteral("password"));
    const QCommandLineOption codeAge(QStringLiteral("code-age"),
                                     QStringLiteral("Date the codes issued at sign-in this many seconds back."),
                                     QStringLiteral("seconds"), QStringLiteral("0"));
    parser.addOptions({listen, port, cert, key, expireIn, iceUrl, iceUser, icePassword, codeAge});
    parser.process(app);

    SignalingServer::Options options;
    options.listenAddress = parser.value(listen);
    bool ok = false;
    const uint portValue = parser.value(port).toUInt(&ok);
    if (!ok || portValue > 65535)
        return fail(QStringLiteral("invalid port"));
    options.port = quint16(portValue);
    options.expireIn = parser.value(expireIn).toInt(&ok);
    if (!ok)
        return fail(QStringLiteral("invalid token lifetime"));
    options.codeAge = parser.value(codeAge).toInt(&ok);
    if (!ok || options.codeAge < 0)
        return fail(QStringLiteral("invalid code age"));
    options.iceUrl = parser.value(iceUrl);
    options.iceUsername = parser.value(iceUser);
    options.icePassword = parser.value(icePassword);
    options.encryptionKey = InstallationSettings::encryptionKey();
    if (options.encryptionKey.isEmpty())
        return fail(QStringLiteral("the installation settings hold no valid encryptionKey"));

    const QList<QSslCertificate> chain = QSslCertificate::fromPath(parser.value(cert), QSsl::Pem);
    QFile keyFile(parser.value(key));
    if (chain.isEmpty() || !keyFile.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("--cert and --key must name a readable PEM certificate and key"));
    const QSslKey privateKey(&keyFile, QSsl::Rsa, QSsl::Pem);
    if (privateKey.isNull())
        return fail(QStringLiteral("the private key cannot be read (RSA, PEM, no passphrase)"));
    options.tls = QSslConfiguration::defaultConfiguration();
    options.tls.setLocalCertificateChain(chain);
    options.tls.setPrivateKey(privateKey);
    options.tls.setPeerVerifyMode(QSslSocket::VerifyNone); // clients show no certificate
    options.tls.setProtocol(QSsl::TlsV1_2OrLater);

    SignalingServer server(options);
    if (!server.listen())
        return 1;
    std::printf("listening on %s:%u\n", qPrintable(options.listenAddress), unsigned(server.port()));
    std::fflush(stdout);
    return app.exec();
}
