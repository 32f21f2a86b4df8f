#include "rawwsclient.h"

#include <QRandomGenerator>
#include <QTest>

bool RawWsClient::connectTo(quint16 port, const QString& localAddress, int timeoutMs)
{
    m_buffer.clear();
    if (!m_socket.bind(QHostAddress(localAddress), 0))
        return false;
    m_socket.connectToHost(QHostAddress::LocalHost, port);
    if (!QTest::qWaitFor([&] { return m_socket.state() == QAbstractSocket::ConnectedState
                                      || m_socket.state() == QAbstractSocket::UnconnectedState; },
                         timeoutMs)
        || m_socket.state() != QAbstractSocket::ConnectedState)
        return false;
    m_socket.write(QStringLiteral("GET / HTTP/1.1\r\nHost: 127.0.0.1:%1\r\nUpgrade: websocket\r\n"
                                  "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                  "Sec-WebSocket-Version: 13\r\n\r\n")
                       .arg(port)
                       .toLatin1());
    const bool answered = QTest::qWaitFor([&] {
        m_buffer += m_socket.readAll();
        return m_buffer.contains("\r\n\r\n") || m_socket.state() != QAbstractSocket::ConnectedState;
    }, timeoutMs);
    if (!answered || !m_buffer.startsWith("HTTP/1.1 101"))
        return false;
    m_buffer.remove(0, m_buffer.indexOf("\r\n\r\n") + 4);
    return true;
}

void RawWsClient::sendFrame(const QByteArray& payload, quint8 opcode, bool fin)
{
    QByteArray frame;
    frame.append(char((fin ? 0x80 : 0x00) | opcode));
    const quint64 size = payload.size();
    if (size < 126) {
        frame.append(char(0x80 | size));
    } else if (size <= 0xFFFF) {
        frame.append(char(0x80 | 126));
        frame.append(char(size >> 8)).append(char(size & 0xFF));
    } else {
        frame.append(char(0x80 | 127));
        for (int shift = 56; shift >= 0; shift -= 8)
            frame.append(char((size >> shift) & 0xFF));
    }
    const quint32 mask = QRandomGenerator::global()->generate();
    const char maskBytes[4] = {char(mask >> 24), char(mask >> 16), char(mask >> 8), char(mask)};
    frame.append(maskBytes, 4);
    QByteArray masked = payload;
    for (qsizetype i = 0; i < masked.size(); ++i)
        masked[i] = char(masked[i] ^ maskBytes[i % 4]);
    frame.append(masked);
    m_socket.write(frame);
}

std::optional<RawWsClient::Frame> RawWsClient::takeFrame()
{
    if (m_buffer.size() < 2)
        return std::nullopt;
    const quint8 b0 = quint8(m_buffer[0]);
    const quint8 b1 = quint8(m_buffer[1]);
    qsizetype header = 2;
    quint64 size = b1 & 0x7F;
    if (size == 126) {
        if (m_buffer.size() < 4)
            return std::nullopt;
        size = (quint8(m_buffer[2]) << 8) | quint8(m_buffer[3]);
        header = 4;
    } else if (size == 127) {
        if (m_buffer.size() < 10)
            return std::nullopt;
        size = 0;
        for (int i = 0; i < 8; ++i)
            size = (size << 8) | quint8(m_buffer[2 + i]);
        header = 10;
    }
    if (quint64(m_buffer.size()) < header + size)
        return std::nullopt;
    Frame frame{bool(b0 & 0x80), quint8(b0 & 0x0F), m_buffer.mid(header, qsizetype(size))};
    m_buffer.remove(0, header + qsizetype(size));
    return frame;
}

std::optional<RawWsClient::Frame> RawWsClient::readFrame(int timeoutMs)
{
    std::optional<Frame> frame;
    (void)QTest::qWaitFor([&] {
        m_buffer += m_socket.readAll();
        while ((frame = takeFrame())) {
            if (frame->opcode == Ping) {
                sendFrame(frame->payload, Pong);
                continue;
            }
            if (frame->opcode != Pong)
                return true;
        }
        return false;
    }, timeoutMs);
    return frame;
}

bool RawWsClient::waitForDisconnected(int timeoutMs)
{
    return QTest::qWaitFor([&] {
        m_buffer += m_socket.readAll();
        return m_socket.state() == QAbstractSocket::UnconnectedState;
    }, timeoutMs);
}
