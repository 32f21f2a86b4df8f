#include "memorychannel.h"

#include <QThread>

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
        QMetaObject::invokeMethod(
            this,
            [this, data] {
                m_buffered -= data.size();
                QByteArray message = data;
                if (m_other && m_otherCoordinator)
                    m_otherCoordinator->onMessage(message);
            },
            Qt::QueuedConnection);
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
