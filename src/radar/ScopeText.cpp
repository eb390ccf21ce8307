/*
 * Caches laid-out texts between frames. get() turns face and size into an index into m_fonts,
 * finds or builds the entry for that text, font and box, and stamps it with the current frame;
 * draw() finds the font again through the entry's index. beginFrame() has to come first, as it
 * sets the device and ratio that new fonts and layouts use, and endFrame() advances the frame
 * count that ages entries.
 */
#include "radar/ScopeText.h"

#include "theme/Theme.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>

#include <cmath>

quint32 ScopeText::fontIndex(Face face, double size)
{
    for (quint32 i = 0; i < m_fonts.size(); ++i)
        if (m_fonts[i].face == face && m_fonts[i].size == size)
            return i;
    QFont font = face == Face::LabelSemiBold ? Theme::font(size, QFont::DemiBold)
                                             : Theme::mono(size, face == Face::MonoMedium ? QFont::Medium : QFont::Normal);
    if (m_device)
        font = QFont(font, m_device);
    m_fonts.push_back({face, size, font});
    return quint32(m_fonts.size() - 1);
}

void ScopeText::beginFrame(const QPaintDevice *device)
{
    m_device = device; // only for this frame: fonts made now fit it
    const int dpi = device ? device->logicalDpiY() : 96;
    const double ratio = device ? device->devicePixelRatioF() : 1;
    if (dpi == m_dpi && ratio == m_ratio)
        return;
    m_dpi = dpi;
    m_ratio = ratio;
    // Entries and keys hold indices into m_fonts, so both containers must be emptied together.
    m_entries.clear();
    m_fonts.clear();
}

const ScopeText::Entry &ScopeText::get(const QString &text, Face face, double size, QSizeF box)
{
    const quint32 font = fontIndex(face, size);
    // Packs the rounded width above 12 bits of height: 400 × 40 gives 1638440. Heights must stay
    // below 4096 or they run into the width.
    const quint32 boxKey = quint32(std::lround(box.width())) << 12 | quint32(std::lround(box.height()));
    auto [it, fresh] = m_entries.try_emplace(Key{text, font, boxKey});
    Entry &e = it->second;
    e.usedFrame = m_frame;
    if (fresh) {
        const QFont &f = m_fonts[font].font;
        const QFontMetricsF metrics(f);
        const QRectF r = metrics.boundingRect(QRectF(QPointF(0, 0), box), Qt::AlignLeft | Qt::AlignTop, text);
        e.width = r.width();
        e.height = r.height();
        e.ascent = metrics.ascent();
        e.font = font;
        e.text = QStaticText(text);
        e.text.setTextFormat(Qt::PlainText);
        e.text.setPerformanceHint(QStaticText::AggressiveCaching);
        e.text.prepare(QTransform::fromScale(m_ratio > 0 ? m_ratio : 1, m_ratio > 0 ? m_ratio : 1), f);
    }
    return e;
}

void ScopeText::draw(QPainter &painter, QPointF topLeft, const Entry &entry)
{
    const QFont &f = m_fonts[entry.font].font;
    if (!(painter.font() == f))
        painter.setFont(f);
    painter.drawStaticText(topLeft, entry.text);
}

void ScopeText::endFrame()
{
    m_device = nullptr;
    ++m_frame;
    // Sweeps only every 32nd frame, so an unused entry goes at an age of 91 to 122 frames.
    if (m_frame % 32 != 0)
        return;
    std::erase_if(m_entries, [this](const auto &kv) { return m_frame - kv.second.usedFrame > kKeepFrames; });
}
