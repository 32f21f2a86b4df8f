#include "signalingserver.h"

#include "service/encryptor.h"

#include <QDebug>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QWebSocket>
#include <QWebSocketServer>

namespace {

// Wire numbers of the message kinds.
enum Wire {
    Login = 1,
    LoginResponse = 2,
    UpdateToken = 3,
    UpdateTokenResponse = 4,
    UpdateVerificationCode = 5,
    UpdateVerificationCodeResponse = 6,
    ConnectRequest = 7,
    ConfirmResponse = 8,
    CloseRequest = 9,
    HeartBeat = 10,
    ExchangeData = 12,
    ExchangeResponseData = 13,
    Logout = 14,
    UpdateID = 15,
    UpdateIDResponse = 16,
    RequestLastID = 17,
    RequestLastIDResponse = 18,
};

const char* const kPath = "/remoteassistant/v1/ws";
constexpr int kTokenGraceSeconds = 10;

QString str(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isDouble())
        return QString::number(qint64(v.toDouble()));
    return v.toString();
}

bool isIdentificationCode(const QString& s)
{
    static const QRegularExpression re(QStringLiteral("^[1-9][0-9]{9}$"));
    return re.match(s).hasMatch();
}

QString randomDigits(int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s.append(QChar(u'0' + QRandomGenerator::global()->bounded(i == 0 ? 1 : 0, 10)));
    return s;
}

} // namespace

SignalingServer::SignalingServer(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options))
{
}

SignalingServer::~SignalingServer() = default;

bool SignalingServer::listen()
{
    m_server = std::make_unique<QWebSocketServer>(QStringLiteral("signaling-server"),
                                                  QWebSocketServer::SecureMode);
    m_server->setSslConfiguration(m_options.tls);
    connect(m_server.get(), &QWebSocketServer::newConnection, this, &SignalingServer::onNewConnection);
    connect(m_server.get(), &QWebSocketServer::sslErrors, this, [](const QList<QSslError>& errors) {
        for (const auto& e : errors)
            qWarning().noquote() << "TLS error with a client:" << e.errorString();
    });
    connect(m_server.get(), &QWebSocketServer::peerVerifyError, this, [](const QSslError& e) {
        qWarning().noquote() << "TLS peer verify error:" << e.errorString();
    });
    if (!m_server->listen(QHostAddress(m_options.listenAddress), m_options.port)) {
        qCritical().noquote() << "Cannot listen on" << m_options.listenAddress << m_options.port << ":"
                              << m_server->errorString();
        return false;
    }
    return true;
}

quint16 SignalingServer::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

void SignalingServer::onNewConnection()
{
    while (QWebSocket* socket = m_server->nextPendingConnection()) {
        if (socket->requestUrl().path() != QLatin1String(kPath)) {
            qWarning().noquote() << "Refusing a connection to" << socket->requestUrl().path();
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
            socket->deleteLater();
            continue;
        }
        Computer c;
        c.id = m_nextId++;
        c.socket = socket;
        m_computers.insert(c.id, c);
        m_bySocket.insert(socket, c.id);
        qInfo() << "Computer" << c.id << "connected from" << socket->peerAddress().toString();
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket](const QString& text) { onTextMessage(socket, text); });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] { onDisconnected(socket); });
    }
}

void SignalingServer::onDisconnected(QWebSocket* socket)
{
    const int id = m_bySocket.take(socket);
    socket->deleteLater();
    auto it = m_computers.find(id);
    if (it == m_computers.end())
        return;
    qInfo() << "Computer" << id << "disconnected";
    if (it->signedIn && m_byCode.value(it->code) == id)
        m_byCode.remove(it->code);
    it->signedIn = false;
    it->socket = nullptr;
    it->token.clear();
}

void SignalingServer::onTextMessage(QWebSocket* socket, const QString& text)
{
    auto it = m_computers.find(m_bySocket.value(socket));
    if (it == m_computers.end())
        return;
    Computer& c = *it;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (!doc.isObject()) {
        qWarning().noquote() << "Computer" << c.id << "sent a message that is not a JSON object:" << error.errorString();
        return;
    }
    const QJsonObject msg = doc.object();
    const int type = msg.value(QStringLiteral("msg_type")).toInt(-1);
    const QJsonObject data = msg.value(QStringLiteral("data")).toObject();
    qInfo() << "Computer" << c.id << "sent msg_type" << type;
    if (type == Login) {
        handleLogin(c, data);
        return;
    }
    if (!tokenValid(c, data)) {
        qWarning() << "Computer" << c.id << "sent msg_type" << type << "without a valid access token";
        static const QHash<int, int> answerKind = {
            {UpdateToken, UpdateTokenResponse}, {UpdateVerificationCode, UpdateVerificationCodeResponse},
            {UpdateID, UpdateIDResponse}, {RequestLastID, RequestLastIDResponse},
            {ConnectRequest, ConfirmResponse}, {HeartBeat, HeartBeat}, {Logout, Logout}};
        if (answerKind.contains(type))
            send(c, answerKind.value(type), {}, 1, QStringLiteral("invalid access token"));
        return;
    }
    switch (type) {
    case UpdateToken:
        handleUpdateToken(c);
        break;
    case UpdateVerificationCode:
        handleUpdateVerificationCode(c, data);
        break;
    case UpdateID:
        handleUpdateID(c, data);
        break;
    case RequestLastID:
        handleRequestLastID(c);
        break;
    case HeartBeat:
        send(c, HeartBeat, {});
        break;
    case Logout:
        if (m_byCode.value(c.code) == c.id)
            m_byCode.remove(c.code);
        c.signedIn = false;
        c.token.clear();
        send(c, Logout, {});
        break;
    case ConnectRequest:
        handleConnectRequest(c, data);
        break;
    case ConfirmResponse:
    case CloseRequest:
    case ExchangeData:
    case ExchangeResponseData:
        relay(c, type, data);
        break;
    default:
        qWarning() << "Computer" << c.id << "sent an unknown msg_type" << type;
        break;
    }
}

bool SignalingServer::tokenValid(const Computer& c, const QJsonObject& data) const
{
    return c.signedIn && !c.token.isEmpty() && str(data, "access_token") == c.token &&
           QDateTime::currentDateTimeUtc() <= c.tokenExpiry;
}

SignalingServer::Computer* SignalingServer::online(const QString& code)
{
    auto it = m_byCode.find(code);
    if (it == m_byCode.end())
        return nullptr;
    auto c = m_computers.find(*it);
    return (c != m_computers.end() && c->socket && c->signedIn) ? &*c : nullptr;
}

QString SignalingServer::newCode()
{
    for (;;) {
        const QString code = randomDigits(10);
        if (!m_codeOwner.contains(code))
            return code;
    }
}

QString SignalingServer::newToken() const
{
    QByteArray bytes(24, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return QString::fromLatin1(bytes.toHex());
}

void SignalingServer::issueToken(Computer& c)
{
    c.token = newToken();
    c.tokenExpiry = QDateTime::currentDateTimeUtc().addSecs(qMax(0, m_options.expireIn) + kTokenGraceSeconds);
}

void SignalingServer::handleLogin(Computer& c, const QJsonObject& data)
{
    const QByteArray udata = str(data, "udata").toLatin1();
    auto decoded = QByteArray::fromBase64Encoding(udata, QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray plain = decoded && !udata.isEmpty()
        ? signaling::Encryptor::aesCfb128Decrypt(*decoded, m_options.encryptionKey, m_options.encryptionKey)
        : QByteArray();
    const QJsonObject account = QJsonDocument::fromJson(plain).object();
    const QJsonValue uid = account.value(QStringLiteral("uid"));
    if (!uid.isDouble() || uid.toDouble() == 0 || !account.value(QStringLiteral("username")).isString()) {
        qWarning() << "Computer" << c.id << "sent unreadable account data";
        send(c, LoginResponse, {}, 1, QStringLiteral("invalid account data"));
        return;
    }
    if (c.signedIn && m_byCode.value(c.code) == c.id)
        m_byCode.remove(c.code);
    c.uid = QString::number(qint64(uid.toDouble()));
    c.username = account.value(QStringLiteral("username")).toString();

    // A computer keeps the code it asks for while that code is free and was issued to its account.
    QString asked = str(data, "local_identifier");
    if (!isIdentificationCode(asked) && m_codeOwner.value(c.code) == c.uid)
        asked = c.code; // signing in again on the same connection
    const bool keep = isIdentificationCode(asked) && m_codeOwner.value(asked, c.uid) == c.uid &&
                      (!online(asked) || online(asked) == &c);
    if (keep && c.code != asked) {
        c.code = asked;
        c.codeIssued = QDateTime::currentSecsSinceEpoch() - m_options.codeAge;
    } else if (!keep) {
        c.code = newCode();
        c.codeIssued = QDateTime::currentSecsSinceEpoch() - m_options.codeAge;
    }
    m_codeOwner.insert(c.code, c.uid);
    const QString verification = str(data, "local_verification_code");
    c.verificationCode = verification.isEmpty() || verification.size() > 64 ? randomDigits(6) : verification;
    issueToken(c);
    c.signedIn = true;
    m_byCode.insert(c.code, c.id);
    qInfo().noquote() << "Computer" << c.id << "signed in as" << c.username << "with code" << c.code;

    QJsonObject answer;
    answer.insert(QStringLiteral("access_token"), c.token);
    answer.insert(QStringLiteral("expire_in"), m_options.expireIn);
    answer.insert(QStringLiteral("ice_url"), m_options.iceUrl);
    answer.insert(QStringLiteral("ice_username"), m_options.iceUsername);
    answer.insert(QStringLiteral("ice_password"), m_options.icePassword);
    answer.insert(QStringLiteral("identifier_update_time"), QString::number(c.codeIssued));
    answer.insert(QStringLiteral("local_identifier"), c.code);
    answer.insert(QStringLiteral("local_verification_code"), c.verificationCode);
    send(c, LoginResponse, answer);
}

void SignalingServer::handleUpdateToken(Computer& c)
{
    issueToken(c);
    QJsonObject answer;
    answer.insert(QStringLiteral("access_token"), c.token);
    answer.insert(QStringLiteral("expire_in"), m_options.expireIn);
    send(c, UpdateTokenResponse, answer);
}

void SignalingServer::handleUpdateVerificationCode(Computer& c, const QJsonObject& data)
{
    const QString asked = str(data, "local_verification_code");
    c.verificationCode = asked.isEmpty() || asked.size() > 64 ? randomDigits(6) : asked;
    QJsonObject answer;
    answer.insert(QStringLiteral("local_verification_code"), c.verificationCode);
    send(c, UpdateVerificationCodeResponse, answer);
}

void SignalingServer::handleUpdateID(Computer& c, const QJsonObject& data)
{
    const QString old = str(data, "old_local_identifier");
    if (!old.isEmpty() && old != c.code) {
        send(c, UpdateIDResponse, {}, 1, QStringLiteral("the old identification code is not this computer's"));
        return;
    }
    m_byCode.remove(c.code);
    c.code = newCode();
    c.codeIssued = QDateTime::currentSecsSinceEpoch();
    m_codeOwner.insert(c.code, c.uid);
    m_byCode.insert(c.code, c.id);
    qInfo().noquote() << "Computer" << c.id << "renewed its code to" << c.code;
    QJsonObject answer;
    answer.insert(QStringLiteral("access_token"), c.token);
    answer.insert(QStringLiteral("new_local_identifier"), c.code);
    send(c, UpdateIDResponse, answer);
}

void SignalingServer::handleRequestLastID(Computer& c)
{
    const auto partner = m_computers.constFind(c.lastPartner);
    if (partner == m_computers.constEnd() || partner->code.isEmpty()) {
        send(c, RequestLastIDResponse, {}, 1, QStringLiteral("no earlier connection"));
        return;
    }
    QJsonObject answer;
    answer.insert(QStringLiteral("new_remote_identifier"), partner->code);
    send(c, RequestLastIDResponse, answer);
}

void SignalingServer::handleConnectRequest(Computer& c, const QJsonObject& data)
{
    const QString target = str(data, "remote_identifier");
    Computer* to = online(target);
    if (!to) {
        qInfo().noquote() << "Computer" << c.id << "asked for" << target << "which is not online";
        QJsonObject answer;
        answer.insert(QStringLiteral("local_identifier"), c.code);
        answer.insert(QStringLiteral("remote_identifier"), target);
        send(c, ConfirmResponse, answer, 1, QStringLiteral("the remote computer is offline or does not exist"));
        return;
    }
    c.partners.insert(to->id);
    to->partners.insert(c.id);
    c.lastPartner = to->id;
    to->lastPartner = c.id;
    relay(c, ConnectRequest, data);
}

void SignalingServer::relay(Computer& from, int wireType, const QJsonObject& data)
{
    Computer* to = online(str(data, "remote_identifier"));
    if (!to || !from.partners.contains(to->id)) {
        qWarning() << "Computer" << from.id << "sent msg_type" << wireType
                   << "to a computer that is offline or not its partner; dropped";
        return;
    }
    QJsonObject out = data;
    out.remove(QStringLiteral("access_token")); // a token never leaves its owner
    // The receiver reads the sender's code from "local_identifier" of requests and exchange data,
    // and from "remote_identifier" of answers and close requests.
    if (wireType == ConfirmResponse || wireType == CloseRequest) {
        out.insert(QStringLiteral("remote_identifier"), from.code);
        out.insert(QStringLiteral("local_identifier"), to->code);
    } else {
        out.insert(QStringLiteral("local_identifier"), from.code);
        out.insert(QStringLiteral("remote_identifier"), to->code);
    }
    send(*to, wireType, out);
}

void SignalingServer::send(const Computer& c, int wireType, const QJsonObject& data, int code, const QString& msg)
{
    if (!c.socket)
        return;
    QJsonObject out;
    out.insert(QStringLiteral("code"), code);
    out.insert(QStringLiteral("data"), data);
    out.insert(QStringLiteral("msg"), msg.isEmpty() ? QStringLiteral("success") : msg);
    out.insert(QStringLiteral("msg_type"), wireType);
    out.insert(QStringLiteral("version"), QStringLiteral("1.1.0"));
    c.socket->sendTextMessage(QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Compact)));
}
