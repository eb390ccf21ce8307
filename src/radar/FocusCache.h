#pragma once

#include "radar/ScopeFocus.h"

#include <QStringList>

// Keeps the focus area of one scope screen, rebuilt only when the sorted sector ids or the
// ring's centre change (stroking the margin is too dear for every frame). The ring's radius is
// not part of the key, and the map is assumed to stay the same for the cache's life.
class FocusCache
{
public:
    const std::optional<ScopeFocus> &focus(const MapGeometry &map, const QStringList &ids,
                                           const std::optional<FocusRingInfo> &ring);

    // "SCT1,ZLA2|33.9425,-118.4" — ids sorted, then the ring's lat and lon (0.0 without one).
    static QString keyFor(const QStringList &ids, const std::optional<FocusRingInfo> &ring);
    // The shortest text that reads back as the same number, with a digit after the point.
    static QString numberText(double v);

    const QString &key() const { return m_key; }
    const std::optional<ScopeFocus> &value() const { return m_value; }
    // How many times the area was built (lets callers and tests see a cache hit).
    int builds() const { return m_builds; }

private:
    QString m_key;
    std::optional<ScopeFocus> m_value;
    int m_builds = 0;
};
