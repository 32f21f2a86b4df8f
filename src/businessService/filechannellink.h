#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

#include "businessService/transfermode.h"

class MainWindowObserver;
class FileChannelLink;

// What the partner's copy announced (its clipboard message): the only items a paste of it may
// write. Every file-channel announcement takes one item; a top-level one also takes one of the
// names, and a file its size out of the bytes.
struct PasteAnnouncement {
    QStringList names;  // top-level names, one entry for each item of that name
    int items = 0;      // entries in all, folders included; none when not said
    qint64 bytes = 0;
};

// Lives on the GUI thread beside the link's context and hands the waiting messages on there.
// Called by name through the event queue: a worker writes nothing that the GUI thread reads
// outside the link's lock.
class FileChannelPump : public QObject {
    Q_OBJECT
public:
    FileChannelPump(std::weak_ptr<FileChannelLink> link, QObject* parent);
    Q_INVOKABLE void pump();

private:
    std::weak_ptr<FileChannelLink> m_link;
};

// The way from one coordinator and its two workers to the peer, plus the paste folder the
// receiving worker checks announcements against. Shared by pointer so that a worker thread that
// outlives its coordinator (it did not stop in time) never reaches freed memory.
//
// Only the GUI thread reaches the observer, and through it the channel: the workers' messages
// wait in a queue here that the GUI thread hands on in order. The file channel's buffered
// amount is read there too, after every hand-over and whenever the channel says it changed, and
// kept for the workers. Every other operation is safe from any thread.
class FileChannelLink : public std::enable_shared_from_this<FileChannelLink> {
public:
    // The GUI thread's object that runs the hand-over; null (set before it goes) drops what waits.
    void setContext(QObject* guiContext);
    // Null (or another observer) drops the messages not yet handed over; GUI thread.
    void setObserver(MainWindowObserver* observer);
    // Any thread. File-channel messages keep their order; the returned mark is the count of
    // file-channel bytes given to the link up to and including this message (0 when dropped).
    quint64 send(const QByteArray& bytes, TransferMode mode);

    // File-channel bytes given to the link that have not yet left the channel's own queue.
    quint64 queuedBytes() const;
    // Whether the message with this mark has left the channel's queue for the transport.
    bool hasLeft(quint64 mark) const;
    quint64 peakQueued() const;
    void resetPeak();
    // The channel's buffered amount may have changed; GUI thread (the channel's callback).
    void bufferedAmountChanged();

    // The transport's latest round trips (the observer's, read with its buffered amount): the
    // lowest of the last seconds, the median of the last round trip, and when that was measured.
    // Zero round trips: no measure.
    struct RoundTrips {
        std::chrono::milliseconds base{0};
        std::chrono::milliseconds roundMedian{0};
        std::chrono::steady_clock::time_point measuredAt{};
        // On a path that reorders packets (its round trips spread with no queue): the lowest
        // median of a round lately. Zero on one that keeps their order.
        std::chrono::milliseconds quietMedian{0};
    };
    RoundTrips transportRoundTrips() const;

    // False while the connection is down for a moment; the workers hold their sends and waits.
    void setLinkUp(bool up);
    bool linkUp() const;

    // Called, with no lock of the link held, whenever the state above may have changed.
    int addListener(std::function<void()> listener);
    void removeListener(int id);

    // Empty ends the paste: nothing is taken from then on.
    void setPasteFolder(const QString& folder, const PasteAnnouncement& announced = {});
    QString pasteFolder() const;
    // Each takes what it names from the running paste's announcement; false when that is spent
    // (the item is then refused). Any thread.
    bool takeItem();
    bool takeName(const QString& name);
    bool takeBytes(qint64 size);
    // Whether every announced item has come.
    bool allItemsTaken() const;
    QStringList namesNotTaken() const;
    // Grows with every paste folder set, so the receiver tells one paste from the next.
    quint64 pasteNumber() const;

    // The GUI thread: hands over what waits (FileChannelPump's call).
    void pump();

private:
    struct Pending {
        QByteArray bytes;
        TransferMode mode;
    };
    void schedulePump();  // with m_mutex held
    void readBuffered();  // GUI thread, with m_mutex held
    void notifyListeners();

    mutable QMutex m_mutex;
    MainWindowObserver* m_observer = nullptr;
    QObject* m_context = nullptr;
    FileChannelPump* m_pump = nullptr;  // a child of m_context
    QList<Pending> m_pending;
    quint64 m_pendingBytes = 0;
    quint64 m_givenTotal = 0;   // file-channel bytes accepted by send()
    quint64 m_handedTotal = 0;  // of those, handed to the channel
    quint64 m_buffered = 0;     // the channel's own queue, as last read
    RoundTrips m_roundTrips;
    quint64 m_peak = 0;
    bool m_pumpScheduled = false;
    bool m_pumping = false;
    bool m_linkUp = true;
    QString m_pasteFolder;
    PasteAnnouncement m_left;  // of the running paste's announcement, what was not yet taken
    quint64 m_pasteNumber = 0;
    int m_nextListener = 0;
    std::map<int, std::function<void()>> m_listeners;
};
