/*
 * Collects frames in one buffer and calls the sink from within push() or flush(); a partly filled
 * block carries over to the next push.
 */
#include "voice/BlockChunker.h"

#include <algorithm>

BlockChunker::BlockChunker(int channels, AudioCapture::Sink sink)
    : m_channels(std::max(1, channels))
    , m_sink(std::move(sink))
    , m_block(size_t(AudioCapture::blockFrames) * size_t(m_channels))
{
}

void BlockChunker::push(const float *interleaved, qsizetype frames)
{
    while (frames > 0) {
        // With 1000 frames held, a push of 100 takes 24, sends the block and keeps 76.
        const int take = int(std::min<qsizetype>(frames, AudioCapture::blockFrames - m_filled));
        std::copy_n(interleaved, size_t(take) * size_t(m_channels), m_block.data() + size_t(m_filled) * size_t(m_channels));
        m_filled += take;
        interleaved += size_t(take) * size_t(m_channels);
        frames -= take;
        if (m_filled == AudioCapture::blockFrames) {
            // The sink sees the buffer itself, which the next frames overwrite.
            m_sink(m_block.data(), m_filled);
            m_filled = 0;
        }
    }
}

void BlockChunker::flush()
{
    // Nothing held means no call, so the sink gets no empty block.
    if (m_filled > 0)
        m_sink(m_block.data(), m_filled);
    m_filled = 0;
}
