#pragma once

#include "voice/AudioBuffer.h"
#include "voice/Biquad.h"

#include <QtGlobal>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

// The mix loop: the spoken lines through the voice filter, over the band-limited hiss bed,
// at the radio volume. `render` runs on the output's thread; everything else on the main
// thread. The lock guards only the line list and is held for moments, so a pull never waits
// long and never waits for the main thread's work.
class RadioMixer
{
public:
    // Hiss level under a line at full volume.
    static constexpr float hissLevel = 0.05f;
    // The loudest sample the mix ever puts out, about -1.4 dBFS: the presence lift after the
    // saturation can push a loud line past full scale, so a limiter holds it under this.
    static constexpr float ceiling = 0.85f;
    // The levels an ordinary line is played at, with the effect (the saturation's own level)
    // and without it: the presence lift and the hiss on top still leave it under the ceiling,
    // which is there for the unusual line, not driven by every one.
    static constexpr float vhfLevel = 0.45f;
    static constexpr float plainLevel = 0.8f;

    RadioMixer();

    void setVhfEffect(bool on) { m_vhf.store(on); }
    bool vhfEffect() const { return m_vhf.load(); }
    void setVolume(float volume) { m_volume.store(volume); }
    float volume() const { return m_volume.load(); }
    // The hiss's own level: hissLevel × volume with the VHF effect, silent without.
    float hissVolume() const { return vhfEffect() ? hissLevel * volume() : 0.0f; }

    // Queues a radio-format line behind whatever plays; `token` comes back through
    // `finished` when it has played out or was stopped.
    void play(const AudioBuffer &line, quint64 token);
    // Ends every line at once; returns their tokens.
    std::vector<quint64> stopVoice();
    void setHissOn(bool on) { m_hissOn.store(on); }
    bool hissOn() const { return m_hissOn.load(); }
    bool voiceIdle() const;

    // Fills `out` with `frames` mono samples. Called on the output's thread; a line that ends
    // in this block is reported through `finished` after the lock is let go.
    void render(float *out, qsizetype frames);
    std::function<void(quint64 token)> finished;

private:
    struct Playing
    {
        AudioBuffer buffer;
        qsizetype at = 0;
        quint64 token = 0;
    };

    std::atomic<bool> m_vhf{true};
    std::atomic<float> m_volume{1.0f};
    std::atomic<bool> m_hissOn{false};

    mutable std::mutex m_lock;
    std::deque<Playing> m_lines;

    // Touched by render only.
    AudioBuffer m_noise;
    qsizetype m_noiseAt = 0;
    Biquad m_voiceHigh, m_voiceLow, m_voiceBand, m_hissHigh, m_hissLow;
    std::vector<quint64> m_ended;
    float m_limit = 1.0f; // the limiter's gain
};
