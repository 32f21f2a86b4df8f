#pragma once

// Shared pieces of the signaling tests: certificates made at test time, an in-process secure
// WebSocket server that plays the signaling service by script, and a desktop session whose
// network state and account the test sets.

#include "service/desktopsession.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class QWebSocket;
class QWebSocketServer;

namespace testsupport {

// Runs make-certs.sh into a temporary folder: ca.pem, server.pem/.key (127.0.0.1), and an
// unrelated other-ca.pem with other-server.pem/.key.
class TestPki {
public:
    TestPki();
    bool ok() const { return m_ok; }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QSslConfiguration serverTls(const QString& name = QStringLiteral("server")) const;

private:
    QTemporaryDir m_dir;
    bool m_ok = false;
};

// Spins the event loop until pred() holds or timeoutMs passes.
bool waitUntil(const std::function<bool()>& pred, int timeoutMs);

struct Received {
    qint64 atMs;     // on the server's clock
    QString text;
    QJsonObject json;
    int msgType() const;
};

// One client at a time; answers sign-ins itself unless told otherwise.
class ScriptedServer : public QObject {
    Q_OBJECT
public:
    explicit ScriptedServer(const QSslConfiguration& tls);
    ~ScriptedServer() override;

    quint16 port() const;
    qint64 nowMs() const { return m_clock.elapsed(); }
    bool hasClient() const { return m_client != nullptr; }
    int connectionCount() const { return m_connections; }
    QList<Received>& received() { return m_received; }
    QList<Received> receivedOfType(int msgType) const;
    qint64 connectedAtMs() const { return m_connectedAt; }

    // Sent in answer to each Login; empty: do not answer.
    void setLoginAnswer(const QJsonObject& data, int code = 0) { m_loginData = data; m_loginCode = code; }
    void setAutoAnswerLogin(bool on) { m_autoLogin = on; }
    void setUpdateTokenExpireIn(int seconds) { m_tokenExpireIn = seconds; }
    void sendRaw(const QString& text, int frameSize = 0);
    void dropClient();

    static QString frame(int msgType, const QJsonObject& data, int code = 0, const QString& msg = {});

private:
    void onText(const QString& text);

    std::unique_ptr<QWebSocketServer> m_server;
    QWebSocket* m_client = nullptr;
    QElapsedTimer m_clock;
    QList<Received> m_received;
    int m_connections = 0;
    qint64 m_connectedAt = -1;
    QJsonObject m_loginData;
    int m_loginCode = 0;
    bool m_autoLogin = true;
    int m_tokenExpireIn = 3600;
};

class FakeSession : public signaling::DesktopSession {
    Q_OBJECT
public:
    int networkState() const override { return net; }
    bool accountSignedIn() const override { return signedIn; }
    signaling::PellamIdInfo account() const override { return info; }

    int net = signaling::kGlobalConnect;
    bool signedIn = true;
    signaling::PellamIdInfo info{QStringLiteral("1001"), QStringLiteral("alice")};
};

// A default login answer with the given token lifetime.
QJsonObject loginAnswer(int expireIn, const QString& code = QStringLiteral("1234567890"));

// Starts tools' signaling-server on a free port with the test certificate; empty port on failure.
class StandInServer {
public:
    explicit StandInServer(const TestPki& pki, QStringList extraArgs = {});
    ~StandInServer();
    bool start(quint16 port = 0);
    void stop();
    quint16 port() const { return m_port; }
    QString output() const { return m_output; }

private:
    const TestPki& m_pki;
    QStringList m_extra;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    QString m_output;
};

} // namespace testsupport
