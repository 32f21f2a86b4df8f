#include "businessService/filechannellink.h"

#include <QDebug>
#include <QThread>

#include "businessService/mainwindowobserver.h"

FileChannelPump::FileChannelPump(std::weak_ptr<FileChannelLink> link, QObject* parent)
    : QObject(parent), m_link(std::move(link))
{
}

void FileChannelPump::pump()
{
    if (auto link = m_link.lock())
        link->pump();
}

void FileChannelLink::setContext(QObject* guiContext)
{
    FileChannelPump* old;
    {
        QMutexLocker lock(&m_mutex);
        old = m_pump;
        m_context = guiContext;
        m_pump = guiContext ? new FileChannelPump(weak_from_this(), guiContext) : nullptr;
        m_pumpScheduled = false;
        if (!guiContext) {
            m_pending.clear();
            m_pendingBytes = 0;
        }
    }
    delete old;
    notifyListeners();
}

void FileChannelLink::setObserver(MainWindowObserver* observer)
{
    {
        QMutexLocker lock(&m_mutex);
        m_observer = observer;
        if (!m_pending.isEmpty())
            qWarning() << "File channel changed with" << m_pending.size() << "message(s) not handed over";
        m_pending.clear();
        m_pendingBytes = 0;
        m_handedTotal = m_givenTotal;
        m_buffered = 0;
        m_linkUp = true;
    }
    notifyListeners();
}

quint64 FileChannelLink::send(const QByteArray& bytes, TransferMode mode)
{
    bool direct = false;
    quint64 mark = 0;
    MainWindowObserver* observer = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_observer || !m_context) {
            qWarning() << "No peer observer, dropping message of size:" << bytes.size();
            return 0;
        }
        const bool onGui = QThread::currentThread() == m_context->thread();
        // Control messages from the GUI thread do not wait behind the file data.
        if (onGui && mode != TransferMode::FileChannel) {
            direct = true;
            observer = m_observer;
        } else {
            m_pending.append({bytes, mode});
            if (mode == TransferMode::FileChannel) {
                m_pendingBytes += quint64(bytes.size());
                m_givenTotal += quint64(bytes.size());
                mark = m_givenTotal;
                m_peak = std::max(m_peak, m_pendingBytes + m_buffered);
            }
            if (onGui && !m_pumping) {
                direct = true;  // hand it over now, in order with what waits
            } else {
                schedulePump();
            }
        }
    }
    if (direct && observer)
        observer->sendDataToPeer(bytes, mode);
    else if (direct)
        pump();
    return mark;
}

void FileChannelLink::schedulePump()
{
    if (m_pumpScheduled || !m_pump)
        return;
    m_pumpScheduled = true;
    QMetaObject::invokeMethod(m_pump, "pump", Qt::QueuedConnection);
}

void FileChannelLink::pump()
{
    QMutexLocker lock(&m_mutex);
    m_pumpScheduled = false;
    // Sending can call back into bufferedAmountChanged: that only reads, it never pumps.
    if (m_pumping)
        return;
    m_pumping = true;
    while (!m_pending.isEmpty() && m_observer) {
        const Pending next = m_pending.takeFirst();
        MainWindowObserver* observer = m_observer;
        lock.unlock();
        observer->sendDataToPeer(next.bytes, next.mode);
        lock.relock();
        if (next.mode == TransferMode::FileChannel && m_observer == observer) {
            m_pendingBytes -= quint64(next.bytes.size());
            m_handedTotal += quint64(next.bytes.size());
            readBuffered();
        }
    }
    m_pumping = false;
    lock.unlock();
    notifyListeners();
}

void FileChannelLink::readBuffered()
{
    m_buffered = m_observer ? m_observer->fileChannelBufferedAmount() : 0;
    m_peak = std::max(m_peak, m_pendingBytes + m_buffered);
    if (m_observer) {
        const MainWindowObserver::TransportRoundTrips trips = m_observer->transportRoundTrips();
        if (trips.baseMs > 0 && trips.roundMedianMs > 0)
            m_roundTrips = {std::chrono::milliseconds(trips.baseMs), std::chrono::milliseconds(trips.roundMedianMs),
                            std::chrono::steady_clock::now() - std::chrono::milliseconds(trips.ageMs),
                            std::chrono::milliseconds(trips.quietMedianMs)};
    }
}

FileChannelLink::RoundTrips FileChannelLink::transportRoundTrips() const
{
    QMutexLocker lock(&m_mutex);
    return m_roundTrips;
}

void FileChannelLink::bufferedAmountChanged()
{
    {
        QMutexLocker lock(&m_mutex);
        readBuffered();
    }
    notifyListeners();
}

quint64 FileChannelLink::queuedBytes() const
{
    QMutexLocker lock(&m_mutex);
    return m_pendingBytes + m_buffered;
}

bool FileChannelLink::hasLeft(quint64 mark) const
{
    QMutexLocker lock(&m_mutex);
    // The channel's queue is first in, first out: what is still buffered is its newest part.
    return m_handedTotal >= mark && m_handedTotal - m_buffered >= mark;
}

quint64 FileChannelLink::peakQueued() const
{
    QMutexLocker lock(&m_mutex);
    return m_peak;
}

void FileChannelLink::resetPeak()
{
    QMutexLocker lock(&m_mutex);
    m_peak = m_pendingBytes + m_buffered;
}

void FileChannelLink::setLinkUp(bool up)
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_linkUp == up)
            return;
        m_linkUp = up;
    }
    qInfo() << (up ? "File channel back, transfers go on" : "File channel down for now, transfers held");
    notifyListeners();
}

bool FileChannelLink::linkUp() const
{
    QMutexLocker lock(&m_mutex);
    return m_linkUp;
}

int FileChannelLink::addListener(std::function<void()> listener)
{
    QMutexLocker lock(&m_mutex);
    m_listeners.emplace(++m_nextListener, std::move(listener));
    return m_nextListener;
}

void FileChannelLink::removeListener(int id)
{
    QMutexLocker lock(&m_mutex);
    m_listeners.erase(id);
}

void FileChannelLink::notifyListeners()
{
    std::map<int, std::function<void()>> listeners;
    {
        QMutexLocker lock(&m_mutex);
        listeners = m_listeners;
    }
    for (const auto& entry : listeners)
        entry.second();
}

void FileChannelLink::setPasteFolder(const QString& folder, const PasteAnnouncement& announced)
{
    QMutexLocker lock(&m_mutex);
    m_pasteFolder = folder;
    m_left = folder.isEmpty() ? PasteAnnouncement{{}, 0, 0} : announced;
    if (!folder.isEmpty())
        ++m_pasteNumber;
}

bool FileChannelLink::takeItem()
{
    QMutexLocker lock(&m_mutex);
    if (m_left.items <= 0)
        return false;
    --m_left.items;
    return true;
}

bool FileChannelLink::takeName(const QString& name)
{
    QMutexLocker lock(&m_mutex);
    return m_left.names.removeOne(name);
}

bool FileChannelLink::takeBytes(qint64 size)
{
    QMutexLocker lock(&m_mutex);
    if (size < 0 || size > m_left.bytes)
        return false;
    m_left.bytes -= size;
    return true;
}

bool FileChannelLink::allItemsTaken() const
{
    QMutexLocker lock(&m_mutex);
    return m_left.items <= 0;
}

QStringList FileChannelLink::namesNotTaken() const
{
    QMutexLocker lock(&m_mutex);
    return m_left.names;
}

QString FileChannelLink::pasteFolder() const
{
    QMutexLocker lock(&m_mutex);
    return m_pasteFolder;
}

quint64 FileChannelLink::pasteNumber() const
{
    QMutexLocker lock(&m_mutex);
    return m_pasteNumber;
}
