/*
 * Compares the text key of the sorted ids and the ring's centre with the stored one and builds the
 * area again only when they differ. The stored key starts empty, which a built key cannot be, so
 * the first call builds. The returned reference is to the stored member, so the next rebuild
 * changes what it shows.
 */
#include "radar/FocusCache.h"

#include <charconv>
#include <cmath>

QString FocusCache::numberText(double v)
{
    if (std::isnan(v))
        return QStringLiteral("nan");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    // Fixed notation needs 309 digits for the largest double and over 320 characters for the
    // tiniest.
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    QString text = QString::fromLatin1(buf, res.ptr - buf);
    // A whole number such as 33 comes out without a point and becomes 33.0.
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

QString FocusCache::keyFor(const QStringList &ids, const std::optional<FocusRingInfo> &ring)
{
    QStringList sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    const double lat = ring ? ring->lat : 0.0;
    const double lon = ring ? ring->lon : 0.0;
    return sorted.join(QLatin1Char(',')) + QLatin1Char('|') + numberText(lat) + QLatin1Char(',')
           + numberText(lon);
}

const std::optional<ScopeFocus> &FocusCache::focus(const MapGeometry &map, const QStringList &ids,
                                                   const std::optional<FocusRingInfo> &ring)
{
    QString key = keyFor(ids, ring);
    if (key == m_key)
        return m_value;
    m_key = std::move(key);
    m_value = ScopeFocus::build(map, QSet<QString>(ids.begin(), ids.end()), ring);
    ++m_builds;
    return m_value;
}
