#pragma once

#include <QSize>
#include <QtGlobal>

#include <vector>

class QImage;

// Scales a 32-bit picture by its nearest pixels, for the frames of a moving camera: several
// times faster than a scaled QPainter::drawImage, whose pixel-by-pixel loop costs a zooming
// frame more than all its tags. Pixel (i, j) of the scaled picture shows pixel
// (⌊(i + ½ − dx) / scale⌋, ⌊(j + ½ − dy) / scale⌋) of the source, clamped to its edges.
class NearestScale
{
public:
    // Plans rows `width` pixels long from a source `sourceWidth` pixels wide (the same for
    // every row, so planned once a frame).
    void plan(int sourceWidth, int width, double scale, double dx);

    // Notes which runs of 16 pixels of `picture` hold nothing but `blank`, the pixel it was
    // filled with: resample() writes those without reading them. A map picture is mostly
    // blank, and reading it is most of what scaling it costs. Call again whenever it changes.
    void markBlank(const QImage &picture, quint32 blank);

    // Rows `top` … `top + to.height() − 1` of the scaled picture into `to` (as wide as
    // planned): a band of a view at a time. Both pictures are 32-bit, of one format.
    void resample(const QImage &from, QImage &to, int top, double dy);

private:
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

    int m_sourceWidth = 0;
    double m_scale = 1;
    std::vector<int> m_columns; // which source pixel each pixel of a row shows
    std::vector<Block> m_blocks;
    std::vector<Chunk> m_chunks;
    bool m_byBlock = false;
    bool m_twoLoads = false; // some block reads more than eight source pixels
    std::vector<int> m_rows;
    // A bit per run of 16 pixels, rows after rows: set where the run is blank.
    std::vector<quint64> m_blankRuns;
    int m_blankWords = 0; // per row
    QSize m_blankSize;
    quint32 m_blank = 0;
};
