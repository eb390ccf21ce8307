#include "voice/RadioMixer.h"

#include "voice/RadioAudio.h"

#include <cmath>

namespace {
// About 80 ms for the limiter's gain to come back.
const float kRelease = float(1.0 - std::exp(-1.0 / (0.08 * AudioBuffer::radioRate)));
} // namespace

RadioMixer::RadioMixer()
    : m_noise(RadioAudio::makeNoise(1.0))
    , m_voiceHigh(Biquad::highPass(300, AudioBuffer::radioRate))
    , m_voiceLow(Biquad::lowPass(3000, AudioBuffer::radioRate))
    , m_voiceBand(Biquad::peaking(1800, 1.0, 5.0, AudioBuffer::radioRate))
    , m_hissHigh(Biquad::highPass(900, AudioBuffer::radioRate))
    , m_hissLow(Biquad::lowPass(4000, AudioBuffer::radioRate))
{
    m_ended.reserve(8);
}

void RadioMixer::play(const AudioBuffer &line, quint64 token)
{
    std::lock_guard guard(m_lock);
    m_lines.push_back({line, 0, token});
}

std::vector<quint64> RadioMixer::stopVoice()
{
    std::vector<quint64> tokens;
    std::lock_guard guard(m_lock);
    for (const Playing &p : m_lines)
        tokens.push_back(p.token);
    m_lines.clear();
    return tokens;
}

bool RadioMixer::voiceIdle() const
{
    std::lock_guard guard(m_lock);
    return m_lines.empty();
}

void RadioMixer::render(float *out, qsizetype frames)
{
    const bool vhf = m_vhf.load();
    const float volume = m_volume.load();
    const bool hissOn = m_hissOn.load();
    const float hissVolume = vhf ? hissLevel * volume : 0.0f;
    const float *noise = m_noise.data();
    const qsizetype noiseFrames = m_noise.frames();
    m_ended.clear();
    {
        std::lock_guard guard(m_lock);
        for (qsizetype i = 0; i < frames; ++i) {
            float v = 0.0f;
            while (!m_lines.empty()) {
                Playing &p = m_lines.front();
                if (p.at < p.buffer.frames()) {
                    v = p.buffer.data()[p.at++];
                    break;
                }
                m_ended.push_back(p.token);
                m_lines.pop_front();
            }
            if (vhf)
                v = m_voiceBand.process(m_voiceLow.process(m_voiceHigh.process(v)));
            float h = 0.0f;
            if (hissOn) {
                h = m_hissLow.process(m_hissHigh.process(noise[m_noiseAt]));
                m_noiseAt = (m_noiseAt + 1) % noiseFrames;
            }
            // Instant attack, so no sample ever passes the ceiling; a slow release, so the
            // voice isn't pumped.
            const float x = v * (vhf ? volume : volume * plainLevel) + h * hissVolume;
            const float a = std::fabs(x);
            if (a * m_limit > ceiling)
                m_limit = ceiling / a;
            out[i] = x * m_limit;
            m_limit += (1.0f - m_limit) * kRelease;
        }
        // A line that ran out exactly at the block's end is over now, not a block later.
        while (!m_lines.empty() && m_lines.front().at >= m_lines.front().buffer.frames()) {
            m_ended.push_back(m_lines.front().token);
            m_lines.pop_front();
        }
    }
    if (finished)
        for (quint64 token : m_ended)
            finished(token);
}
