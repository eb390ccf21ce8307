#pragma once

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

// Samples handed from the capture thread to one worker: a fixed ring (one writer, one
// reader) that never allocates after it is made. A full ring drops what doesn't fit.
class SampleRing
{
public:
    explicit SampleRing(qsizetype capacity)
        : m_data(size_t(capacity))
    {
    }

    // Writer side: copies what fits, wakes the reader. Returns the samples taken.
    qsizetype push(const float *samples, qsizetype n)
    {
        const size_t cap = m_data.size();
        const size_t w = m_write.load(std::memory_order_relaxed);
        const size_t r = m_read.load(std::memory_order_acquire);
        const size_t room = cap - (w - r);
        const size_t take = std::min(room, size_t(n));
        for (size_t i = 0; i < take; ++i)
            m_data[(w + i) % cap] = samples[i];
        m_write.store(w + take, std::memory_order_release);
        if (take < size_t(n))
            m_dropped.fetch_add(size_t(n) - take, std::memory_order_relaxed);
        m_wake.notify_one();
        return qsizetype(take);
    }

    // Reader side: copies up to `max` samples out.
    qsizetype pop(float *out, qsizetype max)
    {
        const size_t cap = m_data.size();
        const size_t r = m_read.load(std::memory_order_relaxed);
        const size_t w = m_write.load(std::memory_order_acquire);
        const size_t take = std::min(w - r, size_t(max));
        for (size_t i = 0; i < take; ++i)
            out[i] = m_data[(r + i) % cap];
        m_read.store(r + take, std::memory_order_release);
        return qsizetype(take);
    }

    qsizetype available() const
    {
        return qsizetype(m_write.load(std::memory_order_acquire) - m_read.load(std::memory_order_acquire));
    }
    qsizetype dropped() const { return qsizetype(m_dropped.load(std::memory_order_relaxed)); }

    // Reader side: waits a little for (at least `atLeast`) samples (the writer's wake-up isn't guaranteed to land).
    void waitForData(std::chrono::milliseconds most, qsizetype atLeast = 1)
    {
        std::unique_lock lock(m_mutex);
        m_wake.wait_for(lock, most, [this, atLeast] { return available() >= atLeast || m_interrupt.load(); });
    }
    // Wakes a waiting reader without data (end of audio, cancel).
    void interrupt()
    {
        m_interrupt.store(true);
        m_wake.notify_all();
    }
    void resetInterrupt() { m_interrupt.store(false); }

private:
    std::vector<float> m_data;
    std::atomic<size_t> m_write{0};
    std::atomic<size_t> m_read{0};
    std::atomic<size_t> m_dropped{0};
    std::atomic<bool> m_interrupt{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
};
