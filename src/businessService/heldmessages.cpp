#include "businessService/heldmessages.h"

#include <QDebug>

#include <utility>

bool HeldMessages::hold(const QByteArray &bytes, int msg, qint64 nowMs)
{
    const bool input = isInput(msg);
    if (m_held.size() < kMaxCount && m_bytes + bytes.size() <= kMaxBytes) {
        m_held.append({bytes, input, nowMs});
        m_bytes += bytes.size();
        return true;
    }
    ++m_droppedOverBound;
    if (input) {
        // A press kept while its release is dropped would stay down on the partner: past the
        // bound no input is kept at all.
        for (qsizetype i = m_held.size() - 1; i >= 0; --i) {
            if (!m_held.at(i).input)
                continue;
            m_bytes -= m_held.at(i).bytes.size();
            m_held.removeAt(i);
            ++m_droppedOverBound;
        }
    }
    return false;
}

QList<QByteArray> HeldMessages::release(qint64 nowMs)
{
    QList<QByteArray> out;
    int stale = 0;
    for (Held &held : m_held) {
        if (held.input && nowMs - held.at > kInputMaxAgeMs) {
            ++stale;
            continue;
        }
        out.append(std::move(held.bytes));
    }
    if (stale > 0 || m_droppedOverBound > 0)
        qWarning().nospace() << "Not sent once the data channel opened: " << m_droppedOverBound
                             << " message(s) past the hold's bound (" << kMaxCount << " messages, " << kMaxBytes
                             << " bytes), " << stale << " input message(s) older than " << kInputMaxAgeMs << " ms";
    m_held.clear();
    m_bytes = 0;
    m_droppedOverBound = 0;
    return out;
}

void HeldMessages::clear()
{
    if (!m_held.isEmpty() || m_droppedOverBound > 0)
        qWarning() << "The session ended before its data channel opened;" << m_held.size() + m_droppedOverBound
                   << "held message(s) not sent";
    m_held.clear();
    m_bytes = 0;
    m_droppedOverBound = 0;
}
