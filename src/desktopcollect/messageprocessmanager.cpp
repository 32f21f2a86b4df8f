#include "desktopcollect/messageprocessmanager.h"

#include "desktopcollect/webrtcadapter.h"

#include <QDebug>

MessageProcessManager::MessageProcessManager(QObject *parent) : QObject(parent)
{
    qDebug() << "MessageProcessManager constructor";
    rtc::InitializeSSL();
    webrtcadapter::attachGuiThread();
    m_pThread = rtc::Thread::Current();
    // Armed for the queue's next delayed task, which the capture cadence needs to the millisecond.
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &MessageProcessManager::startThread);
    // A post to the queue wakes the event loop, so a data-channel message or a proxied call is
    // handled at once.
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
    if (m_running) {
        qDebug() << "Process timer already active, skipping";
        return;
    }
    if (m_pThread) {
        qDebug() << "Restarting process thread";
        m_pThread->Restart();
    }
    m_running = true;
    qDebug() << "Started process timer with interval:" << interval << "seconds";
    // Work queued while stopped is due now; run it from the event loop, not inside the caller.
    QMetaObject::invokeMethod(this, &MessageProcessManager::onWakeUp, Qt::QueuedConnection);
}

void MessageProcessManager::stop()
{
    qDebug() << "MessageProcessManager::stop called";
    m_running = false;
    m_timer.stop();
    if (m_pThread)
        m_pThread->Quit();
    rtc::CleanupSSL();
}

void MessageProcessManager::startThread()
{
    pump();
}

void MessageProcessManager::onWakeUp()
{
    pump();
}

void MessageProcessManager::pump()
{
    if (!m_running || !m_pThread)
        return;
    // One call handles about a millisecond of work.
    m_pThread->ProcessMessages(0);
    if (!m_running)
        return;
    const int delayMs = m_pThread->GetDelay();
    if (delayMs == 0) {
        m_timer.stop();
        QMetaObject::invokeMethod(this, &MessageProcessManager::onWakeUp, Qt::QueuedConnection);
    } else if (delayMs > 0) {
        m_timer.start(delayMs);
    } else {
        m_timer.stop(); // nothing delayed: the next post wakes the pump
    }
}
