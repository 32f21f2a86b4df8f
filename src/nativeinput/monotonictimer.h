#pragma once

#include <cstdint>
#include <limits>

// Millisecond stopwatch over CLOCK_MONOTONIC. A timer that is not started orders after every
// started one.
class MonotonicTimer
{
public:
    static constexpr int64_t NotStarted = std::numeric_limits<int64_t>::min();

    MonotonicTimer() = default;

    static int64_t currentMs();

    bool isStarted() const { return m_start != NotStarted; }
    void start() { m_start = currentMs(); }
    int64_t stop();
    int64_t restart();
    int64_t elapsed() const;
    int64_t elapsedMs() const { return elapsed(); }
    bool hasExpired(int64_t timeout) const;
    int64_t startMs() const { return m_start; }

    bool operator<(const MonotonicTimer& o) const;
    bool operator>(const MonotonicTimer& o) const { return o < *this; }
    bool operator>=(const MonotonicTimer& o) const;
    bool operator<=(const MonotonicTimer& o) const { return o >= *this; }
    bool operator==(const MonotonicTimer& o) const { return m_start == o.m_start; }
    bool operator!=(const MonotonicTimer& o) const { return m_start != o.m_start; }

private:
    int64_t m_start = NotStarted;
};
