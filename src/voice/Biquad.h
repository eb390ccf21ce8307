#pragma once

// One second-order filter section (the audio EQ cookbook's forms), run sample by sample.
class Biquad
{
public:
    static Biquad highPass(double frequency, double sampleRate);
    static Biquad lowPass(double frequency, double sampleRate);
    // A bell around `frequency`, `octaves` wide, lifting it by `gainDb`.
    static Biquad peaking(double frequency, double octaves, double gainDb, double sampleRate);

    float process(float x)
    {
        const float y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
    void reset() { z1 = z2 = 0.0f; }

private:
    static Biquad normalised(double b0, double b1, double b2, double a0, double a1, double a2);
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    float z1 = 0, z2 = 0;
};
