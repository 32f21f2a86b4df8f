#pragma once

#include <QByteArray>
#include <QList>

// The control messages said to the partner before the session's data channel opens, kept in
// order and handed over once it opens. Bounded, so a channel that opens late (or a partner that
// never opens it) costs little: past kMaxCount messages or kMaxBytes bytes a new message is
// dropped, and input (mouse, keyboard, the input check) older than kInputMaxAgeMs when the
// channel opens is dropped, not replayed: a click or key that late would land where the user no
// longer means it. What is dropped is logged, counted, never by its content. Times are ms on one
// clock the caller keeps. Not thread-safe: the conductor's thread only.
class HeldMessages
{
public:
    static constexpr int kMaxCount = 64;
    static constexpr qsizetype kMaxBytes = 256 * 1024;
    static constexpr qint64 kInputMaxAgeMs = 1000;

    // Mouse and keyboard input and the controller's input check.
    static bool isInput(int msg) { return msg == 4 || msg == 5 || msg == 14; }

    // Keeps `bytes` (a control message of type `msg`) said at `nowMs`; false when it was dropped.
    bool hold(const QByteArray &bytes, int msg, qint64 nowMs);
    // What to send now that the channel is open, in the order it was said; empties the hold.
    QList<QByteArray> release(qint64 nowMs);
    // The session ended before its channel opened: everything held goes unsent.
    void clear();

    bool isEmpty() const { return m_held.isEmpty(); }
    int count() const { return int(m_held.size()); }
    qsizetype bytes() const { return m_bytes; }

private:
    struct Held {
        QByteArray bytes;
        bool input;
        qint64 at;
    };
    QList<Held> m_held;
    qsizetype m_bytes = 0;
    int m_droppedOverBound = 0;
};
