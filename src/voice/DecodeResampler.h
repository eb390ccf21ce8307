#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

typedef struct soxr *soxr_t;

// Audio as the recognizer takes it: mono float at any rate in, 16-bit at the decoder's rate out.
// The same audio always gives the same samples, so an attempt is heard the same every time: the
// dither (a floor under exact silence, which the decoder's log energy can't take) comes from a
// generator seeded alike for each attempt.
class DecodeResampler
{
public:
    using Sink = std::function<void(const std::int16_t *samples, std::size_t n)>;

    DecodeResampler(int inRate, int outRate);
    ~DecodeResampler();
    DecodeResampler(const DecodeResampler &) = delete;
    DecodeResampler &operator=(const DecodeResampler &) = delete;

    bool isValid() const { return m_soxr != nullptr; }
    // Takes all of `n` samples, however many rounds the output needs, handing what comes out to
    // `sink`; no samples drains what the filter still holds. Returns the samples handed on.
    std::size_t feed(const float *samples, std::size_t n, const Sink &sink);

private:
    soxr_t m_soxr = nullptr;
    std::vector<float> m_float;
    std::vector<std::int16_t> m_out;
    std::uint32_t m_noise = 0x2545f491u;
};
