#include "businessService/filechannellink.h"

#include <QDeadlineTimer>
#include <QDebug>

#include "businessService/mainwindowobserver.h"

void FileChannelLink::setObserver(MainWindowObserver* observer, int waitMs)
{
    QMutexLocker lock(&m_mutex);
    m_observer = observer;
    QDeadlineTimer deadline(waitMs);
    while (m_inFlight > 0) {
        if (!m_idle.wait(&m_mutex, deadline)) {
            qWarning() << "Observer changed while" << m_inFlight << "send(s) still in progress";
            break;
        }
    }
}

void FileChannelLink::send(const QByteArray& bytes, TransferMode mode)
{
    MainWindowObserver* observer;
    {
        QMutexLocker lock(&m_mutex);
        observer = m_observer;
        if (!observer) {
            qWarning() << "No peer observer, dropping message of size:" << bytes.size();
            return;
        }
        ++m_inFlight;
    }
    // No lock held: the engine may finish the send on the GUI thread while this thread waits.
    observer->sendDataToPeer(bytes, mode);
    QMutexLocker lock(&m_mutex);
    if (--m_inFlight == 0)
        m_idle.wakeAll();
}

quint64 FileChannelLink::bufferedAmount()
{
    MainWindowObserver* observer;
    {
        QMutexLocker lock(&m_mutex);
        observer = m_observer;
        if (!observer)
            return 0;
        ++m_inFlight;
    }
    const quint64 amount = observer->fileChannelBufferedAmount();
    QMutexLocker lock(&m_mutex);
    if (--m_inFlight == 0)
        m_idle.wakeAll();
    return amount;
}

void FileChannelLink::setPasteFolder(const QString& folder)
{
    QMutexLocker lock(&m_mutex);
    m_pasteFolder = folder;
}

QString FileChannelLink::pasteFolder() const
{
    QMutexLocker lock(&m_mutex);
    return m_pasteFolder;
}
