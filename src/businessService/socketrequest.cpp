#include "businessService/socketrequest.h"

#include <QDebug>
#include <QTimer>
#include <QWebSocket>

#include "businessService/lansocket.h"

namespace {
// How long a closing socket may take to finish the close handshake.
constexpr int kCloseWaitMs = 2000;
} // namespace

SocketRequest::SocketRequest(QWebSocket* socket, QObject* parent)
    : QObject(parent)
    , m_webSocket(socket)
{
    qDebug() << "SocketRequest constructor";
    initConnection();
    m_timer.start(m_timeOut);
}

SocketRequest::~SocketRequest()
{
    qDebug() << "SocketRequest destructor";
    if (m_webSocket) {
        m_webSocket->disconnect(this);
        m_webSocket->deleteLater();
    }
}

void SocketRequest::initConnection()
{
    qDebug() << "Initializing socket connections";
    connect(m_webSocket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError error) {
                m_errorReported = true;
                Q_EMIT disConnected(error);
            });
    // A close handshake ends the connection without a socket error; it must end the request too,
    // or the entry and the busy mark would outlive the socket.
    connect(m_webSocket, &QWebSocket::disconnected, this, &SocketRequest::onSocketDisconnected);
    connect(m_webSocket, &QWebSocket::textFrameReceived, this, &SocketRequest::onTextFrameReceived);
    connect(m_webSocket, &QWebSocket::binaryFrameReceived, this, &SocketRequest::onBinaryFrameReceived);
    connect(&m_timer, &QTimer::timeout, this, &SocketRequest::onTimeOut);
}

void SocketRequest::onSocketDisconnected()
{
    if (m_errorReported)
        return;
    m_errorReported = true;
    Q_EMIT disConnected(QAbstractSocket::RemoteHostClosedError);
}

void SocketRequest::sendBackData(const QByteArray& data)
{
    qDebug() << "Sending data back, size:" << data.size();
    if (!m_webSocket) {
        qWarning() << "Cannot send data - WebSocket is null";
        return;
    }
    m_webSocket->sendBinaryMessage(data);
    qDebug() << "Data sent successfully";
}

void SocketRequest::closeSocket()
{
    qDebug() << "Closing socket";
    if (!m_webSocket) {
        qDebug() << "Socket already closed";
        return;
    }
    // Our own close is not an event to report back. A partner that does not finish the
    // handshake is cut off after a moment.
    QWebSocket* socket = m_webSocket;
    m_webSocket = nullptr;
    socket->disconnect(this);
    LanSocket::closeWithHandshake(socket, kCloseWaitMs);
    qDebug() << "Socket closed and resources released";
}

void SocketRequest::setAdmitted(bool admitted)
{
    m_admitted = admitted;
    if (admitted)
        m_timer.stop();
}

void SocketRequest::waitForRequest(int ms)
{
    if (!m_admitted)
        m_timer.start(ms);
}

void SocketRequest::onTimeOut()
{
    qDebug() << "Connection timeout occurred";
    if (m_admitted)
        return;
    qDebug() << "Not admitted in time (read status" << m_readStatus << "), stopping timer";
    m_timer.stop();
    qDebug() << "Emitting connectTimeOut signal";
    Q_EMIT connectTimeOut();
}

void SocketRequest::onTextFrameReceived(QString frame, bool isLastFrame)
{
    onBinaryFrameReceived(frame.toLocal8Bit(), isLastFrame);
}

void SocketRequest::onBinaryFrameReceived(QByteArray frame, bool isLastFrame)
{
    if (!isLastFrame) {
        m_readStatus = 1;
        return;
    }
    qDebug() << "Last frame";
    m_data = frame;
    m_readStatus = 2;
    Q_EMIT readFinished();
}
