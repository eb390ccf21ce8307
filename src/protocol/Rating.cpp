/*
 * Decodes the rating table and places a points total on it; the table may come in any order,
 * because progress sorts its own copy by threshold before it searches.
 */
#include "protocol/Rating.h"

#include "protocol/StrictJson.h"

#include <algorithm>

std::expected<QList<Rating>, QString> Rating::decodeList(const QByteArray &json)
{
    return decodeStrictList(json, [](StrictJson &r, const QJsonObject &o) {
        Rating x;
        x.code = r.string(o, QLatin1StringView("code"));
        x.title = r.string(o, QLatin1StringView("title"));
        x.minPoints = r.integer(o, QLatin1StringView("minPoints"));
        x.badgeColor = r.string(o, QLatin1StringView("badgeColor"));
        x.endorsements = r.strings(o, QLatin1StringView("endorsements"));
        return x;
    });
}

RatingProgress Rating::progress(const QList<Rating> &ratings, qint64 points)
{
    QList<Rating> sorted = ratings;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Rating &a, const Rating &b) { return a.minPoints < b.minPoints; });
    RatingProgress out;
    if (sorted.isEmpty())
        return out;
    // The last one reached, so of ratings sharing a threshold the later in the table wins.
    qsizetype at = 0;
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        if (sorted.at(i).minPoints <= points)
            at = i;
    }
    // With points below the lowest threshold `at` is still 0, so the lowest rating becomes current
    // and the clamp below turns the negative share into 0.
    out.current = sorted.at(at);
    const auto next = std::find_if(sorted.begin(), sorted.end(),
                                   [&](const Rating &r) { return r.minPoints > out.current->minPoints; });
    if (next == sorted.end()) {
        out.fraction = 1;
        return out;
    }
    out.next = *next;
    // The next rating needs strictly more points than the current one, which keeps the divisor
    // above zero: with thresholds 100 and 300, 150 points give 50 / 200 = 0.25.
    const double span = double(next->minPoints) - double(out.current->minPoints);
    out.fraction = std::clamp((double(points) - double(out.current->minPoints)) / span, 0.0, 1.0);
    return out;
}
