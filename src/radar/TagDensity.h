#pragma once

#include <QList>
#include <QString>

#include <optional>

// How much data-tag text the scope shows overall.
enum class TagDensity { Full, Calm, Focus };

// How much of one target's tag is drawn, from everything to nothing.
enum class TagDetail { Full, Brief, Min, Hidden };

namespace TagDensities {
inline const QList<TagDensity> all{TagDensity::Full, TagDensity::Calm, TagDensity::Focus};

inline QString rawValue(TagDensity d)
{
    switch (d) {
    case TagDensity::Full: return QStringLiteral("full");
    case TagDensity::Calm: return QStringLiteral("calm");
    case TagDensity::Focus: break;
    }
    return QStringLiteral("focus");
}
// The name the menus and the TAGS key show: "Full", "Calm", "Focus".
inline QString title(TagDensity d)
{
    switch (d) {
    case TagDensity::Full: return QStringLiteral("Full");
    case TagDensity::Calm: return QStringLiteral("Calm");
    case TagDensity::Focus: break;
    }
    return QStringLiteral("Focus");
}
// The next in the order full, calm, focus, wrapping to full.
inline TagDensity next(TagDensity d)
{
    const qsizetype i = all.indexOf(d);
    return all.at((i + 1) % all.size());
}
// None for anything but the three raw values (case-sensitive).
inline std::optional<TagDensity> fromRaw(const QString &raw)
{
    for (TagDensity d : all)
        if (rawValue(d) == raw)
            return d;
    return std::nullopt;
}
} // namespace TagDensities
