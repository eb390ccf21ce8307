#include "voice/SpeechGate.h"

#include <algorithm>

namespace {
// How far above the quietest frame speech stands (8 dB), and how long it must (3 × 20 ms).
constexpr double kOver = 6.3;
constexpr int kFramesToOpen = 3;
// Below this a frame is silence whatever the floor (about −75 dBFS).
constexpr double kSilent = 3e-8;
} // namespace

SpeechGate::SpeechGate(int sampleRate)
    : m_frame(std::size_t(std::max(1, sampleRate / 50)))
    , m_preroll(std::size_t(std::max(1, sampleRate / 4)))
{
}

void SpeechGate::frameDone()
{
    const double energy = m_sum / double(m_frame);
    m_sum = 0;
    m_inFrame = 0;
    m_energies.push_back(energy);
    if (m_floor < 0 || energy < m_floor)
        m_floor = energy;
    const bool loud = energy > kSilent && energy > std::max(m_floor, kSilent) * kOver;
    m_loudRun = loud ? m_loudRun + 1 : 0;
    if (m_loudRun >= kFramesToOpen)
        m_open = true;
}

std::vector<float> SpeechGate::push(const float *samples, std::size_t n)
{
    if (m_open)
        return std::vector<float>(samples, samples + n);
    for (std::size_t i = 0; i < n; ++i) {
        m_held.push_back(samples[i]);
        m_sum += double(samples[i]) * samples[i];
        if (++m_inFrame < m_frame)
            continue;
        frameDone();
        if (!m_open)
            continue;
        // From a little before the first frame as loud as the run (measured against the floor
        // now known) on, and the rest of this push.
        const double loud = std::max(m_floor, kSilent) * kOver;
        std::size_t first = 0;
        while (first < m_energies.size() && m_energies[first] <= loud)
            ++first;
        const std::size_t runStart = first * m_frame;
        const std::size_t from = runStart - std::min(runStart, m_preroll);
        std::vector<float> out(m_held.begin() + std::ptrdiff_t(from), m_held.end());
        out.insert(out.end(), samples + i + 1, samples + n);
        m_held.clear();
        m_held.shrink_to_fit();
        m_energies.clear();
        return out;
    }
    return {};
}

std::vector<float> SpeechGate::finish()
{
    std::vector<float> out;
    out.swap(m_held);
    return out;
}
