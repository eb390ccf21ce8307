#pragma once

#include <QFont>
#include <QStaticText>
#include <QString>

#include <unordered_map>
#include <vector>

class QPaintDevice;
class QPainter;

// The scope's short texts, laid out once and kept: each (text, face, size) gets a QStaticText
// and its measured box, so a frame neither shapes nor measures a text seen in recent frames.
// Texts unused for a while are dropped. Main thread only; one per renderer.
class ScopeText
{
public:
    enum class Face : quint8 { MonoRegular, MonoMedium, LabelSemiBold };

    struct Entry
    {
        QStaticText text;
        double width = 0;  // measured as one line in a box of `box` points
        double height = 0;
        double ascent = 0;
        quint32 font = 0;  // index into the font table
        qint64 usedFrame = 0;
    };

    // Entries stay valid until the next endFrame().
    const Entry &get(const QString &text, Face face, double size, QSizeF box = {400, 40});
    // The measured size alone.
    QSizeF measure(const QString &text, Face face, double size, QSizeF box = {400, 40})
    {
        const Entry &e = get(text, face, size, box);
        return {e.width, e.height};
    }
    // Draws the entry with its top-left corner at `topLeft` in the painter's pen colour.
    void draw(QPainter &painter, QPointF topLeft, const Entry &entry);

    // Call before a frame's texts: a device of another logical dpi or pixel ratio starts the
    // cache again (fonts and layouts depend on both).
    void beginFrame(const QPaintDevice *device);
    // Call once per frame after drawing: forgets texts not used in the last kKeepFrames frames.
    void endFrame();
    qsizetype size() const { return qsizetype(m_entries.size()); }

    static constexpr qint64 kKeepFrames = 90;

private:
    struct Key
    {
        QString text;
        quint32 font;
        quint32 box;
        bool operator==(const Key &) const = default;
    };
    struct KeyHash
    {
        size_t operator()(const Key &k) const noexcept { return qHash(k.text, k.font * 31u + k.box); }
    };
    struct Font
    {
        Face face;
        double size;
        QFont font;
    };

    quint32 fontIndex(Face face, double size);

    std::unordered_map<Key, Entry, KeyHash> m_entries;
    std::vector<Font> m_fonts;
    qint64 m_frame = 0;
    int m_dpi = -1;
    double m_ratio = -1;
    const QPaintDevice *m_device = nullptr;
};
