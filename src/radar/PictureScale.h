#pragma once

#include <QSize>
#include <QtGlobal>

#include <vector>

class QImage;

// Scales a 32-bit picture for the frames of a moving camera, several times faster than a
// scaled QPainter::drawImage, whose pixel-by-pixel loop (threaded, when filtered) costs a
// zooming frame more than all its tags.
// Nearest: pixel (i, j) of the scaled picture shows pixel (⌊(i + ½ − dx) / scale⌋,
// ⌊(j + ½ − dy) / scale⌋) of the source, clamped to its edges.
// Linear (for magnifying; a scale below 1 is taken by nearest pixels): with u = (i + ½ − dx) / scale − ½ and v likewise down, each channel
// is blended from the four source pixels around (u, v), clamped to the edges, in 256ths: first
// down, c = (a·(256 − wv) + b·wv) >> 8, then across the same way with wu, where wv and wu are
// the fractions of v and u in 256ths, rounded down. A pixel between equal pixels keeps their
// value exactly, so a blank picture stays blank.
class PictureScale
{
public:
    enum class Filter { Nearest, Linear };

    // Plans rows `width` pixels long from a source `sourceWidth` pixels wide (the same for
    // every row, so planned once a frame).
    void plan(int sourceWidth, int width, double scale, double dx, Filter filter = Filter::Nearest);

    // Notes which runs of 16 pixels of `picture` hold nothing but `blank`, the pixel it was
    // filled with: resample() writes those without reading them. A map picture is mostly
    // blank, and reading it is most of what scaling it costs. Call again whenever it changes.
    void markBlank(const QImage &picture, quint32 blank);

    // Rows `top` … `top + to.height() − 1` of the scaled picture into `to` (as wide as
    // planned): a band of a view at a time, and of it only pixels `begin` … `end` − 1 of each
    // row (the whole row when `end` is negative). Both pictures are 32-bit, of one format.
    void resample(const QImage &from, QImage &to, int top, double dy, int begin = 0, int end = -1);

private:
    void resampleLinear(const QImage &from, QImage &to, int top, double dy, int begin, int end);
    // The blank marks of source row `y`, or none when they aren't of this picture.
    const quint64 *blankRow(const QImage &from, int y) const;

    // Eight pixels of a row, read from the sixteen of the source that start at `base`: with a
    // scale above ½ eight neighbours come from no more.
    struct alignas(32) Block
    {
        int lane[8]; // each pixel's offset from base, modulo 8
        int high[8]; // −1 where that offset is 8 or more
        int base = 0;
        bool wide = false; // read as a block (not near the row's end, nor shrunk by more than ½)
    };
    // Eight blocks, and the source runs they read.
    struct Chunk
    {
        int word[2] = {0, 0};     // of a row's marks
        quint64 mask[2] = {0, 0}; // the runs' bits in each
        int lines = 0;            // source runs read
        bool wide = false;        // every block wide
    };

    static Chunk chunkOf(int first, int last, bool wide);

    int m_sourceWidth = 0;
    double m_scale = 1;
    std::vector<int> m_columns; // which source pixel each pixel of a row shows
    std::vector<Block> m_blocks;
    std::vector<Chunk> m_chunks;
    bool m_byBlock = false;
    bool m_twoLoads = false; // some block reads more than eight source pixels
    std::vector<int> m_rows;
    Filter m_filter = Filter::Nearest;
    // Linear: each pixel of a row blends source pixels m_columns[i] and m_right[i], the right
    // one weighing m_weight[i] 256ths.
    std::vector<int> m_right;
    std::vector<quint32> m_weight;
    // Linear: for each source pixel x, the first pixel of a row whose right source pixel is x or
    // further, and the first whose left one is.
    std::vector<int> m_firstReading, m_firstPast;
    // Linear, eight pixels of a row from the eight source pixels that start at `base`.
    struct alignas(32) Pair
    {
        int left[8];       // each pixel's left source pixel, from base
        int right[8];      // and its right one
        quint32 weight[8]; // of the right one, in 256ths, in both halves
        int base = 0;
        bool wide = false; // all within eight source pixels of base
    };
    std::vector<Pair> m_pairs;
    std::vector<quint32> m_line;      // a row blended down from two source rows, and eight spare
    std::vector<quint64> m_lineBlank; // its blank runs
    // A bit per run of 16 pixels, rows after rows: set where the run is blank.
    std::vector<quint64> m_blankRuns;
    int m_blankWords = 0; // per row
    QSize m_blankSize;
    quint32 m_blank = 0;
};
