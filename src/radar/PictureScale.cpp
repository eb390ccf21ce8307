#include "radar/PictureScale.h"

#include <QImage>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define QF_SCALE_AVX2 1
#include <immintrin.h>
#endif

namespace {

// Which source pixel (0 … count − 1) each of `out`'s pixels shows.
void sourcePixels(std::vector<int> &out, int n, int first, int count, double scale, double offset)
{
    out.resize(size_t(std::max(n, 0)));
    for (int i = 0; i < n; ++i)
        out[size_t(i)] = int(std::clamp(std::floor((first + i + 0.5 - offset) / scale), 0.0, double(count - 1)));
}

void rowByPixel(quint32 *to, const quint32 *from, const int *columns, int begin, int end)
{
    for (int x = begin; x < end; ++x)
        to[x] = from[columns[x]];
}

// Where a linear pixel `k` samples a source `count` pixels long: its left and right pixels
// (clamped) and the right one's weight in 256ths.
struct LinearTap
{
    int left = 0, right = 0;
    quint32 weight = 0;
};

LinearTap linearTap(int k, double scale, double offset, int count)
{
    const double u = (k + 0.5 - offset) / scale - 0.5;
    const double f = std::floor(u);
    LinearTap t;
    t.left = int(std::clamp(f, 0.0, double(count - 1)));
    t.right = int(std::clamp(f + 1, 0.0, double(count - 1)));
    if (t.left != t.right)
        t.weight = std::min(quint32((u - f) * 256), 255u);
    return t;
}

// Calls `f(first, last)` for each stretch of runs first … last within from … to that aren't
// marked blank in `marks` (the whole span when there are no marks).

template<typename F>
void forEachPaintedStretch(const quint64 *marks, int from, int to, F f)
{
    if (!marks) {
        if (from <= to)
            f(from, to);
        return;
    }
    // The first run at or after `run` whose mark is `blank`, or to + 1.
    const auto next = [marks, to](int run, bool blank) {
        while (run <= to) {
            const quint64 bits = (blank ? marks[run >> 6] : ~marks[run >> 6]) >> (run & 63);
            if (bits)
                return std::min(to + 1, run + std::countr_zero(bits));
            run = (run | 63) + 1;
        }
        return to + 1;
    };
    for (int run = next(from, false); run <= to;) {
        const int stop = next(run, true);
        f(run, stop - 1);
        run = next(stop, false);
    }
}

constexpr quint32 kEvenBytes = 0x00ff00ffu;

// Each channel of a·(256 − w) + b·w, in 256ths rounded down; w is 0 … 256.
inline quint32 linearBlend(quint32 a, quint32 b, quint32 w)
{
    const quint32 v = 256 - w;
    const quint32 even = (((a & kEvenBytes) * v + (b & kEvenBytes) * w) >> 8) & kEvenBytes;
    const quint32 odd = (((a >> 8) & kEvenBytes) * v + ((b >> 8) & kEvenBytes) * w) & ~kEvenBytes;
    return even | odd;
}

// Two source rows blended down into one, over pixels begin … end − 1.
[[gnu::always_inline]] inline void blendRowsBody(quint32 *__restrict out, const quint32 *__restrict a,
                                                  const quint32 *__restrict b, int begin, int end, quint32 w)
{
    for (int x = begin; x < end; ++x)
        out[x] = linearBlend(a[x], b[x], w);
}

void blendRowsPlain(quint32 *out, const quint32 *a, const quint32 *b, int begin, int end, quint32 w)
{
    blendRowsBody(out, a, b, begin, end, w);
}

// Sets the bit of each run of 16 pixels of `row` that holds nothing but `blank`.
[[gnu::always_inline]] inline void markRowBody(quint64 *bits, const quint32 *row, int w, quint32 blank)
{
    for (int run = 0; run * 16 < w; ++run) {
        const int end = std::min(w, run * 16 + 16);
        quint32 differ = 0;
        for (int x = run * 16; x < end; ++x)
            differ |= row[x] ^ blank;
        if (!differ)
            bits[run >> 6] |= quint64(1) << (run & 63);
    }
}

void markRowPlain(quint64 *bits, const quint32 *row, int w, quint32 blank)
{
    markRowBody(bits, row, w, blank);
}

void fillPlain(quint32 *begin, quint32 *end, quint32 pixel)
{
    std::fill(begin, end, pixel);
}

void linearByPixel(quint32 *to, const quint32 *line, const int *left, const int *right, const quint32 *weight,
                   int begin, int end)
{
    for (int x = begin; x < end; ++x)
        to[x] = linearBlend(line[left[x]], line[right[x]], weight[x] & 0xffff);
}

#ifdef QF_SCALE_AVX2
bool hasAvx2()
{
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}
#endif

} // namespace

#ifdef QF_SCALE_AVX2
// A row block by block, eight pixels from one run of eight source pixels (magnified) or two
// (shrunk), every block alike: a branch per block on how many it needs would be mispredicted
// all along a row whose scale is near 1. A chunk of eight blocks whose source runs are all
// blank is written without reading them.
// Eight pixels of a row, from a run of sixteen source pixels.
template<bool TwoLoads, typename Block>
__attribute__((target("avx2"), always_inline)) static inline __m256i nearestBlock(const quint32 *from, const Block &k)
{
    const __m256i lane = _mm256_load_si256(reinterpret_cast<const __m256i *>(k.lane));
    __m256i v = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(from + k.base)), lane);
    if constexpr (TwoLoads) {
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from + k.base + 8));
        v = _mm256_blendv_epi8(v, _mm256_permutevar8x32_epi32(high, lane),
                               _mm256_load_si256(reinterpret_cast<const __m256i *>(k.high)));
    }
    return v;
}

template<bool TwoLoads, typename Block, typename Chunk>
__attribute__((target("avx2"))) static void rowByBlock(quint32 *to, const quint32 *from, const quint32 *next,
                                                        const int *columns, const Block *blocks,
                                                        const Chunk *chunks, int begin, int end,
                                                        const quint64 *blankRuns, quint32 blank)
{
    const int first = (begin + 7) / 8, count = end / 8;
    if (first > count) {
        rowByPixel(to, from, columns, begin, end);
        return;
    }
    rowByPixel(to, from, columns, begin, 8 * first);
    const __m256i fill = _mm256_set1_epi32(int(blank));
    for (int b = first; b < count;) {
        if (b % 8 == 0 && b + 8 <= count) {
            const Chunk &c = chunks[b / 8];
            if (c.wide) {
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
                // Every block of the chunk is read as one: eight without asking.
                for (const int stop = b + 8; b < stop; ++b)
                    _mm256_storeu_si256(reinterpret_cast<__m256i *>(to + 8 * b), nearestBlock<TwoLoads>(from, blocks[b]));
                continue;
            }
        }
        const Block &k = blocks[b];
        if (!k.wide)
            rowByPixel(to, from, columns, 8 * b, 8 * b + 8);
        else
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(to + 8 * b), nearestBlock<TwoLoads>(from, k));
        ++b;
    }
    rowByPixel(to, from, columns, 8 * count, end);
}
#endif

#ifdef QF_SCALE_AVX2
__attribute__((target("avx2"))) static void markRowAvx2(quint64 *bits, const quint32 *row, int w, quint32 blank)
{
    const __m256i b = _mm256_set1_epi32(int(blank));
    const int whole = w / 16;
    for (int run = 0; run < whole; ++run) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(row + 16 * run));
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(row + 16 * run + 8));
        const __m256i differ = _mm256_or_si256(_mm256_xor_si256(a, b), _mm256_xor_si256(c, b));
        if (_mm256_testz_si256(differ, differ))
            bits[run >> 6] |= quint64(1) << (run & 63);
    }
    if (whole * 16 < w) { // the short run at the end
        quint64 last[1] = {0};
        markRowBody(last, row + 16 * whole, w - 16 * whole, blank);
        if (last[0])
            bits[whole >> 6] |= quint64(1) << (whole & 63);
    }
}

// linearBlend() of eight pixel pairs, the weights (wa of l, wb of r) in both halves of each lane.
__attribute__((target("avx2"), always_inline)) static inline __m256i blend8(__m256i l, __m256i r, __m256i wa,
                                                                          __m256i wb, __m256i even)
{
    const __m256i lo = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(l, even), wa),
                                                          _mm256_mullo_epi16(_mm256_and_si256(r, even), wb)),
                                         8);
    const __m256i hi = _mm256_andnot_si256(
        even, _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(_mm256_srli_epi16(l, 8), even), wa),
                               _mm256_mullo_epi16(_mm256_and_si256(_mm256_srli_epi16(r, 8), even), wb)));
    return _mm256_or_si256(lo, hi);
}

// Most of a magnified map row is blank: std::fill stores a pixel at a time here.
__attribute__((target("avx2"))) static void fillAvx2(quint32 *begin, quint32 *end, quint32 pixel)
{
    const __m256i v = _mm256_set1_epi32(int(pixel));
    for (; end - begin >= 8; begin += 8)
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(begin), v);
    std::fill(begin, end, pixel);
}

// Eight pixels of two rows blended at a time: the compiler's own loop peels pixels one by one
// to align its stores, and most stretches of a map row are a run or two long.
__attribute__((target("avx2"))) static void blendRowsAvx2(quint32 *out, const quint32 *a, const quint32 *b, int begin,
                                                          int end, quint32 w)
{
    const __m256i even = _mm256_set1_epi32(int(kEvenBytes));
    const __m256i wb = _mm256_set1_epi16(short(w)), wa = _mm256_set1_epi16(short(256 - w));
    int x = begin;
    for (; x + 8 <= end; x += 8) {
        const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(a + x));
        const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b + x));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + x), blend8(l, r, wa, wb, even));
    }
    blendRowsBody(out, a, b, x, end, w);
}

// Pixels begin … end − 1 of a linear row, eight at a time (from a multiple of eight): each
// pixel's two neighbours picked from one load of eight source pixels.
template<typename Pair>
__attribute__((target("avx2"))) static void linearByBlock(quint32 *to, const quint32 *line, int readable,
                                                          const int *left, const int *right, const quint32 *weight,
                                                          const Pair *pairs, int begin, int end)
{
    const __m256i even = _mm256_set1_epi32(int(kEvenBytes));
    const __m256i whole = _mm256_set1_epi16(256);
    int x = std::min(end, (begin + 7) / 8 * 8);
    linearByPixel(to, line, left, right, weight, begin, x);
    for (; x + 8 <= end; x += 8) {
        const Pair &k = pairs[x / 8];
        if (!k.wide || k.base + 8 > readable) {
            linearByPixel(to, line, left, right, weight, x, x + 8);
            continue;
        }
        const __m256i src = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(line + k.base));
        const __m256i l = _mm256_permutevar8x32_epi32(src, _mm256_load_si256(reinterpret_cast<const __m256i *>(k.left)));
        const __m256i r = _mm256_permutevar8x32_epi32(src, _mm256_load_si256(reinterpret_cast<const __m256i *>(k.right)));
        const __m256i w = _mm256_load_si256(reinterpret_cast<const __m256i *>(k.weight));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(to + x), blend8(l, r, _mm256_sub_epi16(whole, w), w, even));
    }
    linearByPixel(to, line, left, right, weight, x, end);
}
#endif

PictureScale::Chunk PictureScale::chunkOf(int first, int last, bool wide)
{
    // The source runs (of 16 pixels) of pixels first … last, as bits of at most two words of a
    // row's marks.
    Chunk k;
    const int from = first / 16, to = last / 16;
    k.lines = to - from + 1;
    k.word[0] = from / 64;
    k.word[1] = to / 64;
    for (int run = from; run <= to; ++run)
        k.mask[run / 64 == k.word[0] ? 0 : 1] |= quint64(1) << (run % 64);
    k.wide = wide && to / 64 - from / 64 <= 1;
    return k;
}

void PictureScale::plan(int sourceWidth, int width, double scale, double dx, Filter filter)
{
    m_sourceWidth = sourceWidth;
    m_scale = scale > 0 ? scale : 1;
    // Shrunk, a block of eight would read further than the blank runs beside a painted stretch.
    m_filter = scale >= 1 ? filter : Filter::Nearest;
    m_byBlock = false;
    m_twoLoads = false;
    m_blocks.clear();
    m_chunks.clear();
    m_pairs.clear();
    if (m_filter == Filter::Linear) {
        const int n = std::max(width, 0);
        m_columns.resize(size_t(n));
        m_right.resize(size_t(n));
        m_weight.resize(size_t(n));
        for (int i = 0; i < n; ++i) {
            const LinearTap t = linearTap(i, m_scale, dx, std::max(sourceWidth, 1));
            m_columns[size_t(i)] = t.left;
            m_right[size_t(i)] = t.right;
            m_weight[size_t(i)] = t.weight | t.weight << 16;
        }
        // Both rise along the row: which pixels read a source pixel, found without a search.
        m_firstReading.resize(size_t(std::max(sourceWidth, 1)) + 1);
        m_firstPast.resize(m_firstReading.size());
        for (int x = 0, reading = 0, past = 0; x < int(m_firstReading.size()); ++x) {
            while (reading < n && m_right[size_t(reading)] < x)
                ++reading;
            while (past < n && m_columns[size_t(past)] < x)
                ++past;
            m_firstReading[size_t(x)] = reading;
            m_firstPast[size_t(x)] = past;
        }
#ifdef QF_SCALE_AVX2
        m_byBlock = hasAvx2();
        if (m_byBlock) {
            m_pairs.resize(size_t(n / 8));
            for (size_t b = 0; b < m_pairs.size(); ++b) {
                Pair &k = m_pairs[b];
                k.base = m_columns[8 * b];
                k.wide = m_right[8 * b + 7] - k.base < 8;
                for (int i = 0; i < 8; ++i) {
                    k.left[i] = (m_columns[8 * b + size_t(i)] - k.base) & 7;
                    k.right[i] = (m_right[8 * b + size_t(i)] - k.base) & 7;
                    k.weight[i] = m_weight[8 * b + size_t(i)];
                }
            }
        }
#endif
        return;
    }
    sourcePixels(m_columns, width, 0, std::max(sourceWidth, 1), m_scale, dx);
#ifdef QF_SCALE_AVX2
    m_byBlock = hasAvx2();
    if (!m_byBlock)
        return;
    m_blocks.resize(size_t(width / 8));
    for (size_t b = 0; b < m_blocks.size(); ++b) {
        Block &k = m_blocks[b];
        const int *x = m_columns.data() + 8 * b;
        k.base = x[0];
        const int span = x[7] - x[0];
        k.wide = span < 16 && k.base + 16 <= sourceWidth;
        m_twoLoads = m_twoLoads || (k.wide && span >= 8);
        for (int i = 0; i < 8; ++i) {
            k.lane[i] = (x[i] - k.base) & 7;
            k.high[i] = x[i] - k.base >= 8 ? -1 : 0;
        }
    }
    m_chunks.resize(m_blocks.size() / 8);
    for (size_t c = 0; c < m_chunks.size(); ++c) {
        const Block *first = &m_blocks[8 * c];
        m_chunks[c] = chunkOf(first[0].base, first[7].base + 15,
                              std::all_of(first, first + 8, [](const Block &b) { return b.wide; }));
    }
#endif
}

void PictureScale::markBlank(const QImage &picture, quint32 blank)
{
    m_blankRuns.clear();
    m_blankSize = QSize();
    if (picture.isNull() || picture.depth() != 32)
        return;
    const int w = picture.width(), h = picture.height();
    m_blankWords = ((w + 15) / 16 + 63) / 64;
    m_blankRuns.assign(size_t(m_blankWords) * size_t(h), 0);
    m_blankSize = picture.size();
    m_blank = blank;
#ifdef QF_SCALE_AVX2
    const auto markRow = hasAvx2() ? markRowAvx2 : markRowPlain;
#else
    const auto markRow = markRowPlain;
#endif
    for (int y = 0; y < h; ++y)
        markRow(m_blankRuns.data() + size_t(y) * size_t(m_blankWords),
                reinterpret_cast<const quint32 *>(picture.constScanLine(y)), w, blank);
}

void PictureScale::resample(const QImage &from, QImage &to, int top, double dy, int begin, int end)
{
    const int w = int(m_columns.size());
    if (from.isNull() || to.isNull() || from.depth() != 32 || to.depth() != 32 || from.width() != m_sourceWidth
        || to.width() != w)
        return;
    begin = std::clamp(begin, 0, w);
    end = end < 0 ? w : std::clamp(end, begin, w);
    if (m_filter == Filter::Linear) {
        resampleLinear(from, to, top, dy, begin, end);
        return;
    }
    const int h = to.height();
    sourcePixels(m_rows, h, top, from.height(), m_scale, dy);
    for (int y = 0; y < h; ++y) {
        auto *out = reinterpret_cast<quint32 *>(to.scanLine(y));
        if (y > 0 && m_rows[size_t(y)] == m_rows[size_t(y) - 1]) { // magnified: a row shown twice
            std::memcpy(out + begin, reinterpret_cast<const quint32 *>(to.constScanLine(y - 1)) + begin,
                        size_t(end - begin) * 4);
            continue;
        }
        const auto *in = reinterpret_cast<const quint32 *>(from.constScanLine(m_rows[size_t(y)]));
#ifdef QF_SCALE_AVX2
        if (m_byBlock) {
            const quint64 *blankRuns = blankRow(from, m_rows[size_t(y)]);
            const int below = std::min(m_rows[size_t(y)] + 1, from.height() - 1);
            const auto *next = reinterpret_cast<const quint32 *>(from.constScanLine(below));
            if (m_twoLoads)
                rowByBlock<true>(out, in, next, m_columns.data(), m_blocks.data(), m_chunks.data(), begin, end,
                                 blankRuns, m_blank);
            else
                rowByBlock<false>(out, in, next, m_columns.data(), m_blocks.data(), m_chunks.data(), begin, end,
                                  blankRuns, m_blank);
            continue;
        }
#endif
        rowByPixel(out, in, m_columns.data(), begin, end);
    }
}

const quint64 *PictureScale::blankRow(const QImage &from, int y) const
{
    return m_blankSize == from.size() ? m_blankRuns.data() + size_t(y) * size_t(m_blankWords) : nullptr;
}

void PictureScale::resampleLinear(const QImage &from, QImage &to, int top, double dy, int begin, int end)
{
    if (begin >= end)
        return;
    const int sourceWidth = m_sourceWidth;
    // The source runs (of 16 pixels) the row's pixels begin … end − 1 read.
    const int firstRun = m_columns[size_t(begin)] / 16, lastRun = m_right[size_t(end) - 1] / 16;
    m_line.resize(size_t(sourceWidth) + 8);
    m_lineBlank.resize(size_t((sourceWidth + 15) / 16 + 63) / 64);
#ifdef QF_SCALE_AVX2
    const bool avx2 = m_byBlock;
    const auto blendRows = avx2 ? blendRowsAvx2 : blendRowsPlain;
    const auto fill = avx2 ? fillAvx2 : fillPlain;
#else
    const auto blendRows = blendRowsPlain;
    const auto fill = fillPlain;
#endif
    const auto pixelsOf = [sourceWidth](int first, int last) {
        return std::pair(first * 16, std::min(sourceWidth, last * 16 + 16));
    };
    int prefetched = -1;
    for (int y = 0; y < to.height(); ++y) {
        auto *out = reinterpret_cast<quint32 *>(to.scanLine(y));
        const LinearTap t = linearTap(top + y, m_scale, dy, from.height());
        const auto *a = reinterpret_cast<const quint32 *>(from.constScanLine(t.left));
        const quint32 *line = a;
        const quint64 *marks = blankRow(from, t.left);
        int readable = sourceWidth;
        if (t.weight != 0) {
            // Blended down first, only where either row is painted; a run blank in both is
            // blank, and only the blank runs beside painted ones are read (by a block of eight
            // reaching past its stretch), so only those are filled.
            const auto *b = reinterpret_cast<const quint32 *>(from.constScanLine(t.right));
            const quint64 *marksB = blankRow(from, t.right);
#ifdef QF_SCALE_AVX2
            // The painted stretches lie scattered and are not streamed in before they are read:
            // those of the row below are asked for a row ahead.
            if (marksB && t.right + 1 < from.height() && t.right != prefetched) {
                prefetched = t.right;
                const char *below = reinterpret_cast<const char *>(from.constScanLine(t.right + 1));
                forEachPaintedStretch(blankRow(from, t.right + 1), firstRun, lastRun, [&](int first, int last) {
                    for (int x = first * 64; x < std::min(sourceWidth * 4, last * 64 + 64); x += 64)
                        _mm_prefetch(below + x, _MM_HINT_T0);
                });
            }
#endif
            if (marks)
                for (int word = firstRun >> 6; word <= lastRun >> 6; ++word)
                    m_lineBlank[size_t(word)] = marks[word] & marksB[word];
            quint32 *into = m_line.data();
            forEachPaintedStretch(marks ? m_lineBlank.data() : nullptr, firstRun, lastRun, [&](int first, int last) {
                const auto [from, to] = pixelsOf(first, last);
                blendRows(into, a, b, from, to, t.weight);
                if (first > firstRun)
                    fill(into + from - 16, into + from, m_blank);
                if (last < lastRun)
                    fill(into + to, into + pixelsOf(last + 1, last + 1).second, m_blank);
            });
            line = into;
            marks = marks ? m_lineBlank.data() : nullptr;
            readable = sourceWidth + 8;
        }
        // Across: the pixels that read a painted stretch are blended, in whole blocks of eight;
        // those between them read blank pixels only and are blank.
        int done = begin;
        forEachPaintedStretch(marks, firstRun, lastRun, [&](int first, int last) {
            const auto [from, to] = pixelsOf(first, last);
            const int stop = std::min(end, m_firstPast[size_t(to)]);
            const int i = std::max(done, m_firstReading[size_t(from)] / 8 * 8);
            if (i >= stop)
                return;
            fill(out + done, out + i, m_blank);
            const int blocksEnd = std::min(end, (stop + 7) / 8 * 8);
#ifdef QF_SCALE_AVX2
            if (avx2)
                linearByBlock(out, line, readable, m_columns.data(), m_right.data(), m_weight.data(), m_pairs.data(), i,
                              blocksEnd);
            else
#endif
                linearByPixel(out, line, m_columns.data(), m_right.data(), m_weight.data(), i, blocksEnd);
            done = blocksEnd;
        });
        fill(out + done, out + end, m_blank);
    }
}
