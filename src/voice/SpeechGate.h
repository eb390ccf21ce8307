#pragma once

#include <cstddef>
#include <vector>

// Holds back what comes before the speech of an attempt: the hiss or hum the radio keys on
// with, which the decoder otherwise reads as words. The gate opens once a few frames in a row
// stand well above the quietest frame heard so far, and lets through a little before the first
// frame that stands that high (speech from the first instant loses nothing); an attempt that
// never opens it is let through whole at the end.
class SpeechGate
{
public:
    explicit SpeechGate(int sampleRate);

    // The samples to decode now, in order (empty while the gate holds them).
    std::vector<float> push(const float *samples, std::size_t n);
    // Everything still held: all of it when the gate never opened.
    std::vector<float> finish();
    bool isOpen() const { return m_open; }

private:
    void frameDone();

    std::size_t m_frame;      // samples per frame (20 ms)
    std::size_t m_preroll;    // samples kept before the first loud frame
    std::vector<float> m_held; // everything since the attempt began, while closed
    std::vector<double> m_energies; // of each whole frame held
    double m_sum = 0;          // energy of the frame being read
    std::size_t m_inFrame = 0;
    double m_floor = -1;       // quietest frame's mean energy so far
    int m_loudRun = 0;
    bool m_open = false;
};
