#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QSslConfiguration>
#include <QStringList>

#include <memory>

class QWebSocket;
class QWebSocketServer;

// A small stand-in for the signaling service: signs computers in, issues identification codes,
// verification codes and tokens, and relays requests between computers by code. Single-threaded
// (the Qt event loop); every computer is one secure WebSocket.
class SignalingServer : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString listenAddress = QStringLiteral("127.0.0.1");
        quint16 port = 8081;
        QSslConfiguration tls;
        QByteArray encryptionKey;
        int expireIn = 3600;
        QString iceUrl;
        QString iceUsername;
        QString icePassword;
        // Codes issued at sign-in are dated this many seconds back (renewals never are), so a
        // client can be shown a code that is about to expire or has expired.
        int codeAge = 0;
    };

    explicit SignalingServer(Options options, QObject* parent = nullptr);
    ~SignalingServer() override;

    bool listen();
    quint16 port() const;

private:
    struct Computer {
        int id = 0;
        QWebSocket* socket = nullptr; // null once the computer has gone
        QString uid;
        QString username;
        QString code;
        QString verificationCode;
        qint64 codeIssued = 0;
        QString token;
        QDateTime tokenExpiry;
        bool signedIn = false;
        int lastPartner = 0;
        QSet<int> partners; // computers this one may relay to
    };

    void onNewConnection();
    void onTextMessage(QWebSocket* socket, const QString& text);
    void onDisconnected(QWebSocket* socket);

    void handleLogin(Computer& c, const QJsonObject& data);
    void handleUpdateToken(Computer& c);
    void handleUpdateVerificationCode(Computer& c, const QJsonObject& data);
    void handleUpdateID(Computer& c, const QJsonObject& data);
    void handleRequestLastID(Computer& c);
    void handleConnectRequest(Computer& c, const QJsonObject& data);
    void relay(Computer& from, int wireType, const QJsonObject& data);

    bool tokenValid(const Computer& c, const QJsonObject& data) const;
    Computer* online(const QString& code);
    QString newCode();
    QString newToken() const;
    void issueToken(Computer& c);
    void send(const Computer& c, int wireType, const QJsonObject& data, int code = 0,
              const QString& msg = QString());

    Options m_options;
    std::unique_ptr<QWebSocketServer> m_server;
    QHash<QWebSocket*, int> m_bySocket;
    QHash<int, Computer> m_computers;       // every computer seen during this run
    QHash<QString, int> m_byCode;            // signed-in computers by identification code
    QHash<QString, QString> m_codeOwner;     // identification code -> account uid it was issued to
    int m_nextId = 1;
};
