#include "radar/ScopeStyle.h"

#include "protocol/StrictJson.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

using namespace Qt::StringLiterals;

QString ScopeStyle::rawValue(Palette p)
{
    switch (p) {
    case Palette::Cyan: return u"cyan"_s;
    case Palette::White: return u"white"_s;
    case Palette::Green: return u"green"_s;
    case Palette::Amber: return u"amber"_s;
    }
    return u"cyan"_s;
}

std::optional<ScopeStyle::Palette> ScopeStyle::paletteFromRaw(const QString &raw)
{
    for (Palette p : allPalettes)
        if (rawValue(p) == raw)
            return p;
    return std::nullopt;
}

QString ScopeStyle::displayName(Palette p)
{
    switch (p) {
    case Palette::Cyan: return u"Cyan"_s;
    case Palette::White: return u"White"_s;
    case Palette::Green: return u"Green"_s;
    case Palette::Amber: return u"Amber"_s;
    }
    return u"Cyan"_s;
}

QColor ScopeStyle::tint(Palette p)
{
    switch (p) {
    case Palette::Cyan: return QColor(94, 230, 255); // the scope theme's accent
    case Palette::White: return QColor(238, 243, 248);
    case Palette::Green: return QColor(76, 217, 100);
    case Palette::Amber: return QColor(255, 193, 77);
    }
    return QColor(94, 230, 255);
}

std::optional<QByteArray> ScopeStyle::toJson() const
{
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
    if (!std::isfinite(pct) || std::fabs(pct) > 1e9)
        return u"–%"_s;
    return QString::number(static_cast<qint64>(pct)) + u'%';
}
