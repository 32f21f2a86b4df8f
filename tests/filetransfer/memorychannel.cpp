#include "memorychannel.h"

#include <QThread>

#include <algorithm>

#include "businessService/filetransfer.h"

void MemoryChannelEnd::setBlockWorkerSends(bool block)
{
    QMutexLocker lock(&m_mutex);
    m_block = block;
    if (!block)
        m_unblocked.wakeAll();
}

int MemoryChannelEnd::blockedSends() const
{
    QMutexLocker lock(&m_mutex);
    return m_blocked;
}

void MemoryChannelEnd::sendDataToPeer(const QByteArray& data, TransferMode mode)
{
    if (QThread::currentThread() != thread()) {
        ++offThreadSends;
        QMutexLocker lock(&m_mutex);
        ++m_blocked;
        while (m_block)
            m_unblocked.wait(&m_mutex);
        --m_blocked;
    }
    if (mode == TransferMode::FileChannel) {
        if (recordSent.load()) {
            QMutexLocker lock(&m_mutex);
            m_sent.append(data);
        }
        if (holdDelivery.load() || !m_other)
            return;
        m_buffered += data.size();
        if (m_rate > 0 || m_delayMs > 0) {
            // Called on this end's thread only since the workers go through their link.
            const double now = double(m_clock.elapsed());
            if (recordSent.load())
                m_backlogs.append(backlogMs());
            const double sent = std::max(now, m_nextFreeMs) + (m_rate > 0 ? data.size() * 1000.0 / m_rate : 0);
            m_nextFreeMs = sent;
            const bool resent = m_resendEvery > 0 && ++m_fileSends % m_resendEvery == 0;
            qint64 lands = qint64(sent) + m_delayMs + (resent ? m_resendExtraMs : 0);
            if (m_jitterMs > 0)
                lands = std::max(m_lastLanding, lands + std::uniform_int_distribution<qint64>(0, 2 * m_jitterMs)(m_random));
            m_lastLanding = lands;
            m_inFlight.append({lands, data});
            if (!m_deliveryTimer.isActive())
                m_deliveryTimer.start(int(std::max<qint64>(0, m_inFlight.first().first - m_clock.elapsed())));
            return;
        }
        QMetaObject::invokeMethod(this, [this, data] { deliver(data); }, Qt::QueuedConnection);
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this, data] {
            if (m_other && m_other->onDataChannelMessage)
                m_other->onDataChannelMessage(data);
        },
        Qt::QueuedConnection);
}

void MemoryChannelEnd::setLink(double bytesPerSecond, int oneWayDelayMs)
{
    m_rate = bytesPerSecond;
    m_delayMs = oneWayDelayMs;
}

void MemoryChannelEnd::setResendEvery(int nth, int extraMs)
{
    m_resendEvery = nth;
    m_resendExtraMs = extraMs;
}

void MemoryChannelEnd::setJitter(int ms)
{
    m_jitterMs = ms;
}

void MemoryChannelEnd::resendAt(double bytesPerSecond)
{
    m_rate = bytesPerSecond;
    m_nextFreeMs = double(m_clock.elapsed());
    for (auto& message : m_inFlight) {
        m_nextFreeMs += message.second.size() * 1000.0 / m_rate;
        message.first = qint64(m_nextFreeMs) + m_delayMs;
    }
    deliverDue();
}

void MemoryChannelEnd::deliver(const QByteArray& data)
{
    m_buffered -= data.size();
    QByteArray message = data;
    if (m_other && m_otherCoordinator)
        m_otherCoordinator->onMessage(message);
    // As the channel's callback: this end's own coordinator reads the amount again.
    if (m_other && m_other->m_otherCoordinator)
        m_other->m_otherCoordinator->bufferedAmountChanged();
}

void MemoryChannelEnd::setTrickle(int gapMs)
{
    m_trickleMs = gapMs;
    deliverDue();
}

void MemoryChannelEnd::deliverDue()
{
    const qint64 now = m_clock.elapsed();
    while (!m_inFlight.isEmpty() && m_inFlight.first().first <= now) {
        if (m_trickleMs > 0 && now - m_lastLanded < m_trickleMs)
            break;
        m_lastLanded = now;
        deliver(m_inFlight.takeFirst().second);
    }
    if (!m_inFlight.isEmpty()) {
        qint64 next = m_inFlight.first().first;
        if (m_trickleMs > 0)
            next = std::max(next, m_lastLanded + m_trickleMs);
        m_deliveryTimer.start(int(std::max<qint64>(0, next - now)));
    }
}
