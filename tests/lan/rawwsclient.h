#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QTcpSocket>
#include <optional>

// A WebSocket client written from the wire format up, so that tests see the exact frames the
// server sends and can send frames no well-behaved client would. It binds to a chosen loopback
// address, which lets one test speak as several partners.
class RawWsClient {
public:
    enum Opcode : quint8 { Continuation = 0x0, Text = 0x1, Binary = 0x2, Close = 0x8, Ping = 0x9, Pong = 0xA };
    struct Frame {
        bool fin = true;
        quint8 opcode = Binary;
        QByteArray payload;
    };

    // Connects from localAddress and completes the opening handshake; runs the event loop meanwhile.
    bool connectTo(quint16 port, const QString& localAddress = QStringLiteral("127.0.0.1"), int timeoutMs = 5000);
    void sendFrame(const QByteArray& payload, quint8 opcode = Binary, bool fin = true);
    // The next data or close frame (pings are answered), or nothing within the time.
    std::optional<Frame> readFrame(int timeoutMs = 5000);
    // Waits until the server closes the TCP connection.
    bool waitForDisconnected(int timeoutMs);
    void abort() { m_socket.abort(); }
    bool isConnected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }

private:
    std::optional<Frame> takeFrame();

    QTcpSocket m_socket;
    QByteArray m_buffer;
};
