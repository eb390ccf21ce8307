#pragma once

#include <QtGlobal>

#include <cstdint>
#include <memory>
#include <vector>

// A block of float PCM, interleaved, with room (`capacity`) and the frames in use (`frames`).
// Copies share their samples: passing a buffer on never copies audio.
class AudioBuffer
{
public:
    // The radio format every line is played in: 44100 Hz, one channel.
    static constexpr int radioRate = 44100;

    AudioBuffer() = default;
    // Zeroed room for `capacity` frames, none in use.
    AudioBuffer(int sampleRate, int channels, qsizetype capacity);

    static AudioBuffer fromFloat(const float *samples, qsizetype frames, int sampleRate, int channels = 1);
    static AudioBuffer fromInt16(const std::int16_t *samples, qsizetype frames, int sampleRate, int channels = 1);

    bool isNull() const { return !m_data; }
    int sampleRate() const { return m_rate; }
    int channels() const { return m_channels; }
    qsizetype capacity() const { return m_capacity; }
    qsizetype frames() const { return m_frames; }
    void setFrames(qsizetype frames) { m_frames = qBound<qsizetype>(0, frames, m_capacity); }
    double seconds() const { return m_rate > 0 ? double(m_frames) / m_rate : 0.0; }

    bool isRadioFormat() const { return m_data && m_rate == radioRate && m_channels == 1; }
    // Whether the two hold the very same samples (not merely equal ones).
    bool sharesWith(const AudioBuffer &other) const { return m_data && m_data == other.m_data; }

    const float *data() const { return m_data ? m_data->data() : nullptr; }
    float *data() { return m_data ? m_data->data() : nullptr; }

private:
    int m_rate = 0;
    int m_channels = 1;
    qsizetype m_capacity = 0;
    qsizetype m_frames = 0;
    std::shared_ptr<std::vector<float>> m_data;
};
