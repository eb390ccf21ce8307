/*
 * Works out the coefficients of high-pass, low-pass and peaking sections in double precision;
 * normalised() then narrows them to the floats that process() runs on. Each result starts with
 * cleared filter memory.
 */
#include "voice/Biquad.h"

#include <cmath>
#include <numbers>

namespace {
// Butterworth: the flattest pass band a second-order section gives.
constexpr double kButterworthQ = std::numbers::sqrt2 / 2.0;
}

// Dividing by a0 makes that coefficient 1, which is why process() has no term for it.
Biquad Biquad::normalised(double b0, double b1, double b2, double a0, double a1, double a2)
{
    Biquad f;
    f.b0 = float(b0 / a0);
    f.b1 = float(b1 / a0);
    f.b2 = float(b2 / a0);
    f.a1 = float(a1 / a0);
    f.a2 = float(a2 / a0);
    return f;
}

Biquad Biquad::highPass(double frequency, double sampleRate)
{
    // The angle per sample: 11025 Hz at 44100 Hz gives pi / 2.
    const double w0 = 2.0 * std::numbers::pi * frequency / sampleRate;
    const double c = std::cos(w0);
    const double alpha = std::sin(w0) / (2.0 * kButterworthQ);
    return normalised((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

Biquad Biquad::lowPass(double frequency, double sampleRate)
{
    const double w0 = 2.0 * std::numbers::pi * frequency / sampleRate;
    const double c = std::cos(w0);
    const double alpha = std::sin(w0) / (2.0 * kButterworthQ);
    return normalised((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

Biquad Biquad::peaking(double frequency, double octaves, double gainDb, double sampleRate)
{
    // Divided by 40, not 20, because the factor acts twice at the centre: 6 dB gives about 1.41,
    // and 1.41 squared is about 2.
    const double a = std::pow(10.0, gainDb / 40.0);
    const double w0 = 2.0 * std::numbers::pi * frequency / sampleRate;
    const double s = std::sin(w0);
    // `s` is a divisor here, so a frequency of 0 would yield NaN coefficients.
    const double alpha = s * std::sinh(std::numbers::ln2 / 2.0 * octaves * w0 / s);
    const double c = std::cos(w0);
    return normalised(1 + alpha * a, -2 * c, 1 - alpha * a, 1 + alpha / a, -2 * c, 1 - alpha / a);
}
