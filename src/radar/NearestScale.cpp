/*
 * Scales a 32-bit picture by nearest pixel, one target row at a time. plan works out the source
 * column of each target column and, where the processor has AVX2, groups them into blocks of eight
 * and chunks of eight blocks; resample then finds the rows and copies along that plan. markBlank
 * is optional and records which 16-pixel runs hold one colour, so whole chunks can be filled
 * unread. Run plan again for another width, scale or horizontal offset, and markBlank again when
 * the picture's pixels change, as resample compares only its size.
 */
#include "radar/NearestScale.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define QF_NEAREST_AVX2 1
#include <immintrin.h>
#endif

namespace {

// Which source pixel (0 … count − 1) each of `out`'s pixels shows.
void sourcePixels(std::vector<int> &out, int n, int first, int count, double scale, double offset)
{
    out.resize(size_t(std::max(n, 0)));
    // The centre of the target pixel is mapped back and rounded down. At scale 2 with no offset,
    // pixels 0 to 3 map to 0.25, 0.75, 1.25 and 1.75, so they show 0, 0, 1 and 1. The clamp
    // repeats the edge pixel outside the picture.
    for (int i = 0; i < n; ++i)
        out[size_t(i)] = int(std::clamp(std::floor((first + i + 0.5 - offset) / scale), 0.0, double(count - 1)));
}

void rowByPixel(quint32 *to, const quint32 *from, const int *columns, int begin, int end)
{
    for (int x = begin; x < end; ++x)
        to[x] = from[columns[x]];
}

#ifdef QF_NEAREST_AVX2
bool hasAvx2()
{
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}
#endif

} // namespace

#ifdef QF_NEAREST_AVX2
// A row block by block, eight pixels from one run of eight source pixels (magnified) or two
// (shrunk), every block alike: a branch per block on how many it needs would be mispredicted
// all along a row whose scale is near 1. A chunk of eight blocks whose source runs are all
// blank is written without reading them.
template<bool TwoLoads, typename Block, typename Chunk>
__attribute__((target("avx2"))) static void rowByBlock(quint32 *to, const quint32 *from, const quint32 *next,
                                                        const int *columns, const Block *blocks,
                                                        const Chunk *chunks, int n, const quint64 *blankRuns,
                                                        quint32 blank)
{
    const int count = n / 8;
    const __m256i fill = _mm256_set1_epi32(int(blank));
    for (int b = 0; b < count;) {
        // A chunk is looked up only at its first block and when all eight blocks fit, which
        // matches the number of chunks planned.
        if (b % 8 == 0 && b + 8 <= count) {
            const Chunk &c = chunks[b / 8];
            if (c.wide) {
                // A chunk whose runs lie in one word has an empty second mask, which passes by
                // itself.
                if (blankRuns && (blankRuns[c.word[0]] & c.mask[0]) == c.mask[0]
                    && (blankRuns[c.word[1]] & c.mask[1]) == c.mask[1]) {
                    for (int i = 0; i < 8; ++i)
                        _mm256_storeu_si256(reinterpret_cast<__m256i *>(to + 8 * (b + i)), fill);
                    b += 8;
                    continue;
                }
                // The picture is far bigger than the cache, and rows read between blank chunks
                // do not stream: the row below is asked for a row ahead.
                for (int line = 0; line < c.lines; ++line)
                    _mm_prefetch(reinterpret_cast<const char *>(next + blocks[b].base + 16 * line), _MM_HINT_T0);
            }
        }
        const Block &k = blocks[b];
        if (!k.wide) {
            rowByPixel(to, from, columns, 8 * b, 8 * b + 8);
            ++b;
            continue;
        }
        // The aligned loads of lane and high fault unless both start on 32-byte boundaries.
        const __m256i lane = _mm256_load_si256(reinterpret_cast<const __m256i *>(k.lane));
        __m256i v = _mm256_permutevar8x32_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from + k.base)), lane);
        if constexpr (TwoLoads) {
            const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from + k.base + 8));
            v = _mm256_blendv_epi8(v, _mm256_permutevar8x32_epi32(high, lane),
                                   _mm256_load_si256(reinterpret_cast<const __m256i *>(k.high)));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(to + 8 * b), v);
        ++b;
    }
    rowByPixel(to, from, columns, 8 * count, n);
}
#endif

void NearestScale::plan(int sourceWidth, int width, double scale, double dx)
{
    m_sourceWidth = sourceWidth;
    // A zero, negative or NaN scale cannot be divided by usefully, so it counts as 1.
    m_scale = scale > 0 ? scale : 1;
    sourcePixels(m_columns, width, 0, std::max(sourceWidth, 1), m_scale, dx);
    m_byBlock = false;
    m_twoLoads = false;
    m_blocks.clear();
    m_chunks.clear();
#ifdef QF_NEAREST_AVX2
    m_byBlock = hasAvx2();
    if (!m_byBlock)
        return;
    m_blocks.resize(size_t(width / 8));
    for (size_t b = 0; b < m_blocks.size(); ++b) {
        Block &k = m_blocks[b];
        const int *x = m_columns.data() + 8 * b;
        k.base = x[0];
        // Columns never decrease, so the two ends give the span. At scale 0.5 with no offset the
        // first block shows 1, 3, 5 up to 15: span 14, lanes 0 2 4 6 0 2 4 6, the last four from
        // the second load.
        const int span = x[7] - x[0];
        // A wide block may read 16 pixels from its base, so one too near the right edge goes pixel
        // by pixel instead of reading past the row.
        k.wide = span < 16 && k.base + 16 <= sourceWidth;
        // One block that needs the second load switches the whole plan to two loads, as the choice
        // is made per row.
        m_twoLoads = m_twoLoads || (k.wide && span >= 8);
        for (int i = 0; i < 8; ++i) {
            k.lane[i] = (x[i] - k.base) & 7;
            k.high[i] = x[i] - k.base >= 8 ? -1 : 0;
        }
    }
    // Each chunk's source runs (of 16 pixels) as bits of at most two words of a row's marks.
    m_chunks.resize(m_blocks.size() / 8);
    for (size_t c = 0; c < m_chunks.size(); ++c) {
        Chunk &k = m_chunks[c];
        const Block *first = &m_blocks[8 * c];
        k.wide = std::all_of(first, first + 8, [](const Block &b) { return b.wide; });
        // First and last bases of 20 and 76 give runs 1 to 5, pixels 16 to 95, which cover the
        // last block's full 16-pixel read.
        const int from = first[0].base / 16, to = (first[7].base + 15) / 16;
        k.lines = to - from + 1;
        k.word[0] = from / 64;
        k.word[1] = to / 64;
        k.mask[0] = k.mask[1] = 0;
        for (int run = from; run <= to; ++run)
            k.mask[run / 64 == k.word[0] ? 0 : 1] |= quint64(1) << (run % 64);
        k.wide = k.wide && to / 64 - from / 64 <= 1;
    }
#endif
}

void NearestScale::markBlank(const QImage &picture, quint32 blank)
{
    m_blankRuns.clear();
    // An invalid size matches no picture, so after an early return resample works without marks.
    m_blankSize = QSize();
    if (picture.isNull() || picture.depth() != 32)
        return;
    const int w = picture.width(), h = picture.height();
    // A width of 1100 has 69 runs, the last one short, and so takes 2 words per row.
    m_blankWords = ((w + 15) / 16 + 63) / 64;
    m_blankRuns.assign(size_t(m_blankWords) * size_t(h), 0);
    m_blankSize = picture.size();
    m_blank = blank;
    for (int y = 0; y < h; ++y) {
        const auto *row = reinterpret_cast<const quint32 *>(picture.constScanLine(y));
        quint64 *bits = m_blankRuns.data() + size_t(y) * size_t(m_blankWords);
        for (int run = 0; run * 16 < w; ++run) {
            const int end = std::min(w, run * 16 + 16);
            quint32 differ = 0;
            for (int x = run * 16; x < end; ++x)
                differ |= row[x] ^ blank;
            if (!differ)
                bits[run >> 6] |= quint64(1) << (run & 63);
        }
    }
}

void NearestScale::resample(const QImage &from, QImage &to, int top, double dy)
{
    const int w = int(m_columns.size());
    // A mismatch leaves the target untouched, since the planned columns are valid only for the
    // planned source width.
    if (from.isNull() || to.isNull() || from.depth() != 32 || to.depth() != 32 || from.width() != m_sourceWidth
        || to.width() != w)
        return;
    const int h = to.height();
    sourcePixels(m_rows, h, top, from.height(), m_scale, dy);
    const size_t rowBytes = size_t(w) * 4;
    for (int y = 0; y < h; ++y) {
        auto *out = reinterpret_cast<quint32 *>(to.scanLine(y));
        if (y > 0 && m_rows[size_t(y)] == m_rows[size_t(y) - 1]) { // magnified: a row shown twice
            std::memcpy(out, to.constScanLine(y - 1), rowBytes);
            continue;
        }
        const auto *in = reinterpret_cast<const quint32 *>(from.constScanLine(m_rows[size_t(y)]));
#ifdef QF_NEAREST_AVX2
        if (m_byBlock) {
            const quint64 *blankRuns = m_blankSize == from.size()
                                           ? m_blankRuns.data() + size_t(m_rows[size_t(y)]) * size_t(m_blankWords)
                                           : nullptr;
            // The last row has none below it, so it stands in for itself and the pointer stays
            // inside the picture.
            const int below = std::min(m_rows[size_t(y)] + 1, from.height() - 1);
            const auto *next = reinterpret_cast<const quint32 *>(from.constScanLine(below));
            if (m_twoLoads)
                rowByBlock<true>(out, in, next, m_columns.data(), m_blocks.data(), m_chunks.data(), w, blankRuns, m_blank);
            else
                rowByBlock<false>(out, in, next, m_columns.data(), m_blocks.data(), m_chunks.data(), w, blankRuns, m_blank);
            continue;
        }
#endif
        rowByPixel(out, in, m_columns.data(), 0, w);
    }
}
