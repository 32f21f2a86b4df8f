#include "service/websockwork.h"

#include "service/signalingconfig.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QTimer>
#include <QWebSocket>

namespace signaling {

namespace {
QMutex g_openRequestMutex;
}

WebsockWork::WebsockWork(QWebSocket* socket, QObject* parent) : QThread(parent), m_socket(socket)
{
    m_socket->moveToThread(this);
    // Direct: runs on the worker thread, where the socket lives.
    connect(m_socket, &QWebSocket::stateChanged, m_socket,
            [this](QAbstractSocket::SocketState state) { m_state.store(state); }, Qt::DirectConnection);
}

void WebsockWork::requestSocketOpen(bool open)
{
    QMutexLocker lock(&g_openRequestMutex);
    m_bOpenRequested = open;
}

void WebsockWork::openIfRequested()
{
    QMutexLocker lock(&g_openRequestMutex);
    if (!m_bOpenRequested)
        return;
    m_bOpenRequested = false;
    // A request can be made just as an earlier one opened the socket; opening again would drop
    // the live connection, and its sign-in with it.
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        return;
    m_socket->open(QUrl(serverUrl().toString(), QUrl::TolerantMode));
}

void WebsockWork::run()
{
    qDebug() << "WebsockWork::run thread id: " << QThread::currentThreadId();
    QPointer<QTimer> timer = new QTimer;
    timer->setInterval(1000);
    connect(timer, &QTimer::timeout, timer, [this] { openIfRequested(); }, Qt::DirectConnection);
    connect(this, &WebsockWork::stopRequested, this, &QThread::quit);
    connect(this, &WebsockWork::stopRequested, timer, &QTimer::stop);
    connect(this, &WebsockWork::stopRequested, timer, &QObject::deleteLater);
    timer->start();
    exec();
    // The queued deleteLater may already have run inside the loop.
    delete timer.data();
}

} // namespace signaling
