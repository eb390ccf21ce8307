#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>

#include <optional>

// The player's own look of the scope: five brightness factors (1.0 full) and the colour of
// the player's own traffic. Stored as one JSON object under "scopeStyle".
struct ScopeStyle
{
    enum class Palette { Cyan, White, Green, Amber };

    double map = 1.0;
    double mine = 1.0;
    double other = 1.0;
    double charts = 1.0;
    double history = 1.0;
    Palette palette = Palette::Cyan;

    static inline const QList<Palette> allPalettes{Palette::Cyan, Palette::White, Palette::Green,
                                                   Palette::Amber};
    static QString rawValue(Palette p);
    static std::optional<Palette> paletteFromRaw(const QString &raw);
    static QString displayName(Palette p);
    static QColor tint(Palette p);

    QColor tint() const { return tint(palette); }

    // All five 1.0 with cyan.
    static ScopeStyle standard() { return {}; }

    // {"charts":…, "history":…, "map":…, "mine":…, "other":…, "palette":"cyan"}; none when a
    // number is not finite (JSON cannot hold it).
    std::optional<QByteArray> toJson() const;
    // All six keys required, numbers as numbers, the palette one of the four raw values.
    static std::optional<ScopeStyle> fromJson(const QByteArray &json);

    // A slider's label: the value × 100 rounded half away from zero, then "%"; "–%" for a
    // value with no sensible percentage (not finite, or beyond any slider).
    static QString percentText(double value);

    // Plain floating-point equality: a NaN is never equal.
    friend bool operator==(const ScopeStyle &, const ScopeStyle &) = default;
};
