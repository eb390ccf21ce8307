/*
 * Converts a scope style to and from JSON and supplies the texts and colours that go with it. One
 * table holds each palette's stored word, display name and tint, and the lookups in both
 * directions read it. Decoding yields a whole style or none, never a partly filled one.
 */
#include "radar/ScopeStyle.h"

#include "protocol/StrictJson.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

struct PaletteInfo
{
    QLatin1StringView raw;
    QLatin1StringView name;
    QRgb tint;
};

// In the order of the enumeration.
constexpr PaletteInfo kPalettes[] = {
    {"cyan"_L1, "Cyan"_L1, qRgb(94, 230, 255)}, // the scope theme's accent
    {"white"_L1, "White"_L1, qRgb(238, 243, 248)},
    {"green"_L1, "Green"_L1, qRgb(76, 217, 100)},
    {"amber"_L1, "Amber"_L1, qRgb(255, 193, 77)},
};

// The enumerator's number is the table index, so both must keep the same order. A value outside
// the table gets the first row, cyan.
const PaletteInfo &info(ScopeStyle::Palette p)
{
    const auto i = static_cast<std::size_t>(p);
    return kPalettes[i < std::size(kPalettes) ? i : 0];
}

} // namespace

QString ScopeStyle::rawValue(Palette p)
{
    return info(p).raw;
}

// The match is exact and case-sensitive: "cyan" is found, "Cyan" is not.
std::optional<ScopeStyle::Palette> ScopeStyle::paletteFromRaw(const QString &raw)
{
    for (Palette p : allPalettes)
        if (info(p).raw == raw)
            return p;
    return std::nullopt;
}

QString ScopeStyle::displayName(Palette p)
{
    return info(p).name;
}

QColor ScopeStyle::tint(Palette p)
{
    return QColor::fromRgb(info(p).tint);
}

std::optional<QByteArray> ScopeStyle::toJson() const
{
    // Checked first because Qt would turn a NaN or infinity into a JSON null, which does not read
    // back as a number.
    for (double v : {map, mine, other, charts, history})
        if (!std::isfinite(v))
            return std::nullopt;
    QJsonObject o{{u"map"_s, map},         {u"mine"_s, mine},
                  {u"other"_s, other},     {u"charts"_s, charts},
                  {u"history"_s, history}, {u"palette"_s, rawValue(palette)}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<ScopeStyle> ScopeStyle::fromJson(const QByteArray &json)
{
    auto decoded = decodeStrict(json, [](StrictJson &r, const QJsonObject &o) {
        ScopeStyle s;
        s.map = r.number(o, "map"_L1);
        s.mine = r.number(o, "mine"_L1);
        s.other = r.number(o, "other"_L1);
        s.charts = r.number(o, "charts"_L1);
        s.history = r.number(o, "history"_L1);
        const QString raw = r.string(o, "palette"_L1);
        // After a failed read the palette text may be no real value, so it is not looked up.
        if (!r.ok())
            return s;
        if (const auto p = paletteFromRaw(raw))
            s.palette = *p;
        else
            r.fail(r.keyPath("palette"_L1), "names no palette");
        return s;
    });
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

QString ScopeStyle::percentText(double value)
{
    const double pct = std::round(value * 100.0);
    // Tested after the multiplication, which can itself overflow to infinity; the bound also keeps
    // the cast to an integer in range. 0.125 gives 12.5, rounded to "13%".
    if (!std::isfinite(pct) || std::fabs(pct) > 1e9)
        return u"–%"_s;
    return QString::number(static_cast<qint64>(pct)) + u'%';
}
