#include "voice/DecodeResampler.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>

DecodeResampler::DecodeResampler(int inRate, int outRate)
    : m_float(std::size_t(4096.0 * outRate / std::max(1, inRate)) + 64)
    , m_out(m_float.size())
{
    if (inRate <= 0 || outRate <= 0)
        return;
    soxr_error_t err = nullptr;
    // Float out, made 16-bit here: soxr's own 16-bit output is dithered from a seed that differs
    // from run to run, so the decoder heard the same clip differently each time, and a close
    // call (which callsign) went either way.
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t q = soxr_quality_spec(SOXR_MQ, 0);
    soxr_t s = soxr_create(double(inRate), double(outRate), 1, &err, &io, &q, nullptr);
    if (err) {
        soxr_delete(s);
        return;
    }
    m_soxr = s;
}

DecodeResampler::~DecodeResampler()
{
    if (m_soxr)
        soxr_delete(m_soxr);
}

std::size_t DecodeResampler::feed(const float *samples, std::size_t n, const Sink &sink)
{
    if (!m_soxr)
        return 0;
    std::size_t total = 0;
    for (;;) {
        std::size_t used = 0, made = 0;
        soxr_process(m_soxr, samples, samples ? n : 0, &used, m_float.data(), m_float.size(), &made);
        for (std::size_t i = 0; i < made; ++i) {
            // Triangular dither of one step, from a fixed-seed xorshift.
            const auto next = [this] {
                m_noise ^= m_noise << 13;
                m_noise ^= m_noise >> 17;
                m_noise ^= m_noise << 5;
                return float(m_noise >> 8) / float(1u << 24);
            };
            const float dither = next() - next();
            const float v = std::round(m_float[i] * 32767.0f + dither);
            m_out[i] = std::int16_t(std::clamp(v, -32768.0f, 32767.0f));
        }
        if (made && sink)
            sink(m_out.data(), made);
        total += made;
        if (samples) {
            samples += used;
            n -= used;
        }
        if ((samples && n == 0) || (used == 0 && made == 0))
            return total;
    }
}
