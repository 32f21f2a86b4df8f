#include "nativeinput/monotonictimer.h"

#include <time.h>

int64_t MonotonicTimer::currentMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int64_t MonotonicTimer::stop()
{
    if (!isStarted())
        return 0;
    const int64_t old = m_start;
    m_start = NotStarted;
    return currentMs() - old;
}

int64_t MonotonicTimer::restart()
{
    if (!isStarted()) {
        m_start = currentMs();
        return 0;
    }
    const int64_t old = m_start;
    m_start = currentMs();
    return m_start - old;
}

int64_t MonotonicTimer::elapsed() const
{
    return isStarted() ? currentMs() - m_start : 0;
}

bool MonotonicTimer::hasExpired(int64_t timeout) const
{
    if (!isStarted())
        return true;
    return static_cast<uint64_t>(elapsed()) > static_cast<uint64_t>(timeout);
}

bool MonotonicTimer::operator<(const MonotonicTimer& o) const
{
    if (!isStarted())
        return false;
    if (!o.isStarted())
        return true;
    return static_cast<uint64_t>(m_start) < static_cast<uint64_t>(o.m_start);
}

bool MonotonicTimer::operator>=(const MonotonicTimer& o) const
{
    if (!isStarted())
        return true;
    if (!o.isStarted())
        return false;
    return static_cast<uint64_t>(m_start) >= static_cast<uint64_t>(o.m_start);
}
