#include "testsupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslKey>
#include <QThread>
#include <QWebSocket>
#include <QWebSocketServer>

namespace testsupport {

TestPki::TestPki()
{
    if (!m_dir.isValid())
        return;
    QProcess p;
    p.start(QStringLiteral("bash"), {QStringLiteral(RA_SIGNALING_SERVER_DIR "/make-certs.sh"), m_dir.path()});
    m_ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!m_ok)
        qWarning() << "make-certs.sh failed:" << p.readAllStandardError();
}

QSslConfiguration TestPki::serverTls(const QString& name) const
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(QSslCertificate::fromPath(path(name + QStringLiteral(".pem"))));
    QFile keyFile(path(name + QStringLiteral(".key")));
    keyFile.open(QIODevice::ReadOnly);
    tls.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa));
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    return tls;
}

bool waitUntil(const std::function<bool()>& pred, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

int Received::msgType() const
{
    return json.value(QStringLiteral("msg_type")).toInt(-1);
}

ScriptedServer::ScriptedServer(const QSslConfiguration& tls)
    : m_server(std::make_unique<QWebSocketServer>(QStringLiteral("scripted"), QWebSocketServer::SecureMode))
{
    m_clock.start();
    m_loginData = loginAnswer(3600);
    m_server->setSslConfiguration(tls);
    m_server->listen(QHostAddress::LocalHost, 0);
    connect(m_server.get(), &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket* s = m_server->nextPendingConnection()) {
            if (m_client)
                m_client->deleteLater();
            m_client = s;
            ++m_connections;
            m_connectedAt = nowMs();
            connect(s, &QWebSocket::textMessageReceived, this, &ScriptedServer::onText);
            connect(s, &QWebSocket::disconnected, this, [this, s] {
                if (m_client == s)
                    m_client = nullptr;
                s->deleteLater();
            });
        }
    });
}

ScriptedServer::~ScriptedServer() = default;

quint16 ScriptedServer::port() const
{
    return m_server->serverPort();
}

QList<Received> ScriptedServer::receivedOfType(int msgType) const
{
    QList<Received> out;
    for (const Received& r : m_received)
        if (r.msgType() == msgType)
            out.append(r);
    return out;
}

QString ScriptedServer::frame(int msgType, const QJsonObject& data, int code, const QString& msg)
{
    QJsonObject o;
    o.insert(QStringLiteral("code"), code);
    o.insert(QStringLiteral("data"), data);
    o.insert(QStringLiteral("msg"), msg);
    o.insert(QStringLiteral("msg_type"), msgType);
    o.insert(QStringLiteral("version"), QStringLiteral("1.1.0"));
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

void ScriptedServer::onText(const QString& text)
{
    Received r{nowMs(), text, QJsonDocument::fromJson(text.toUtf8()).object()};
    m_received.append(r);
    if (r.msgType() == 1 && m_autoLogin)
        sendRaw(frame(2, m_loginData, m_loginCode));
    if (r.msgType() == 3) {
        QJsonObject d;
        d.insert(QStringLiteral("access_token"), QStringLiteral("token-%1").arg(m_received.size()));
        d.insert(QStringLiteral("expire_in"), m_tokenExpireIn);
        sendRaw(frame(4, d));
    }
}

void ScriptedServer::sendRaw(const QString& text, int frameSize)
{
    if (!m_client)
        return;
    if (frameSize > 0)
        m_client->setOutgoingFrameSize(quint64(frameSize));
    m_client->sendTextMessage(text);
    m_client->setOutgoingFrameSize(512 * 1024);
}

void ScriptedServer::dropClient()
{
    if (m_client)
        m_client->abort();
}

QJsonObject loginAnswer(int expireIn, const QString& code)
{
    QJsonObject d;
    d.insert(QStringLiteral("access_token"), QStringLiteral("token-login"));
    d.insert(QStringLiteral("expire_in"), expireIn);
    d.insert(QStringLiteral("ice_url"), QStringLiteral("turn:127.0.0.1:3478"));
    d.insert(QStringLiteral("ice_username"), QStringLiteral("u"));
    d.insert(QStringLiteral("ice_password"), QStringLiteral("p"));
    d.insert(QStringLiteral("identifier_update_time"), QStringLiteral("1700000000"));
    d.insert(QStringLiteral("local_identifier"), code);
    d.insert(QStringLiteral("local_verification_code"), QStringLiteral("654321"));
    return d;
}

StandInServer::StandInServer(const TestPki& pki, QStringList extraArgs) : m_pki(pki), m_extra(std::move(extraArgs)) {}

StandInServer::~StandInServer()
{
    stop();
}

bool StandInServer::start(quint16 port)
{
    stop();
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    QStringList args{QStringLiteral("--cert"), m_pki.path(QStringLiteral("server.pem")), QStringLiteral("--key"),
                     m_pki.path(QStringLiteral("server.key")), QStringLiteral("--port"), QString::number(port)};
    args += m_extra;
    m_process->start(QStringLiteral(RA_SIGNALING_SERVER_BIN), args);
    if (!m_process->waitForStarted(10000))
        return false;
    static const QRegularExpression re(QStringLiteral("listening on [0-9.]+:([0-9]+)"));
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 15000) {
        if (!m_process->waitForReadyRead(200) && m_process->state() != QProcess::Running)
            return false;
        m_output += QString::fromUtf8(m_process->readAllStandardOutput());
        const auto m = re.match(m_output);
        if (m.hasMatch()) {
            m_port = quint16(m.captured(1).toUInt());
            return true;
        }
    }
    return false;
}

void StandInServer::stop()
{
    if (!m_process)
        return;
    m_process->terminate();
    if (!m_process->waitForFinished(5000)) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
    m_output += QString::fromUtf8(m_process->readAllStandardOutput());
    m_output += QString::fromUtf8(m_process->readAllStandardError());
    m_process.reset();
}

} // namespace testsupport
