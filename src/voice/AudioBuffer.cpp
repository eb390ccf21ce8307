/*
 * Allocates the sample store that copies of a buffer share, and fills it from float or 16-bit
 * input with room for exactly the frames given.
 */
#include "voice/AudioBuffer.h"

#include <algorithm>

// The clamped members size the store, so they must stay declared ahead of m_data.
AudioBuffer::AudioBuffer(int sampleRate, int channels, qsizetype capacity)
    : m_rate(sampleRate)
    , m_channels(std::max(1, channels))
    , m_capacity(std::max<qsizetype>(0, capacity))
    , m_data(std::make_shared<std::vector<float>>(size_t(m_capacity * m_channels), 0.0f))
{
}

AudioBuffer AudioBuffer::fromFloat(const float *samples, qsizetype frames, int sampleRate, int channels)
{
    AudioBuffer b(sampleRate, channels, frames);
    if (frames > 0)
        std::copy_n(samples, frames * b.channels(), b.data());
    b.setFrames(frames);
    return b;
}

AudioBuffer AudioBuffer::fromInt16(const std::int16_t *samples, qsizetype frames, int sampleRate, int channels)
{
    AudioBuffer b(sampleRate, channels, frames);
    float *out = b.data();
    // Dividing by 32768 maps -32768 to -1.0 and 32767 to just under 1.0.
    for (qsizetype i = 0; i < frames * b.channels(); ++i)
        out[i] = float(samples[i]) / 32768.0f;
    b.setFrames(frames);
    return b;
}
