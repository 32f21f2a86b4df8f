#include "businessService/lansocket.h"

#include <QTimer>
#include <QWebSocket>

namespace LanSocket {

void awaitPartnerClose(QWebSocket* socket, int waitMs)
{
    if (socket->state() != QAbstractSocket::ConnectedState) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(waitMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
}

void closeWithHandshake(QWebSocket* socket, int waitMs)
{
    const bool open = socket->state() == QAbstractSocket::ConnectedState;
    awaitPartnerClose(socket, waitMs);
    if (open)
        socket->close();
}

}
