#include "desktopcollect/messageprocessmanager.h"

#include "desktopcollect/webrtcadapter.h"

#include <QDebug>

MessageProcessManager::MessageProcessManager(QObject *parent) : QObject(parent)
{
    qDebug() << "MessageProcessManager constructor";
    rtc::InitializeSSL();
    webrtcadapter::attachGuiThread();
    m_pThread = rtc::Thread::Current();
    connect(&m_timer, &QTimer::timeout, this, &MessageProcessManager::startThread);
    // A post to the queue wakes the event loop, so a data-channel message or a proxied call is
    // handled at once instead of at the next tick; the timer still serves delayed tasks.
    webrtcadapter::setGuiWakeUpHandler([this] { onWakeUp(); });
}

MessageProcessManager::~MessageProcessManager()
{
    webrtcadapter::setGuiWakeUpHandler({});
}

MessageProcessManager &MessageProcessManager::instance()
{
    static MessageProcessManager manager;
    return manager;
}

void MessageProcessManager::start(int interval)
{
    qDebug() << "MessageProcessManager::start called with interval:" << interval << "seconds";
    if (m_timer.isActive()) {
        qDebug() << "Process timer already active, skipping";
        return;
    }
    if (m_pThread) {
        qDebug() << "Restarting process thread";
        m_pThread->Restart();
    }
    m_timer.start(interval);
    qDebug() << "Started process timer with interval:" << interval << "seconds";
    // Work queued while stopped is due now; run it from the event loop, not inside the caller.
    QMetaObject::invokeMethod(this, &MessageProcessManager::onWakeUp, Qt::QueuedConnection);
}

void MessageProcessManager::stop()
{
    qDebug() << "MessageProcessManager::stop called";
    m_timer.stop();
    if (m_pThread)
        m_pThread->Quit();
    rtc::CleanupSSL();
}

void MessageProcessManager::startThread()
{
    if (m_pThread)
        m_pThread->ProcessMessages(0);
}

void MessageProcessManager::onWakeUp()
{
    if (!m_timer.isActive() || !m_pThread)
        return;
    m_pThread->ProcessMessages(0);
    // One call handles about a millisecond of work; ask again while tasks are ready.
    if (m_timer.isActive() && m_pThread->GetDelay() == 0)
        QMetaObject::invokeMethod(this, &MessageProcessManager::onWakeUp, Qt::QueuedConnection);
}
