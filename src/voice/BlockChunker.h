#pragma once

#include "voice/AudioCapture.h"

#include <vector>

// Cuts interleaved audio arriving in pieces of any size into blocks of exactly
// `AudioCapture::blockFrames` frames. Its one buffer is made up front: nothing is allocated
// per piece.
class BlockChunker
{
public:
    BlockChunker(int channels, AudioCapture::Sink sink);
    void push(const float *interleaved, qsizetype frames);
    // What is left over, as a short block (the end of the input).
    void flush();

private:
    int m_channels;
    AudioCapture::Sink m_sink;
    std::vector<float> m_block;
    int m_filled = 0;
};
