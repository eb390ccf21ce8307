/*
 * Reads one mission with a reader the caller owns. MissionCatalog passes this function as the
 * callback for its mission list, so errors stay in the reader and the Mission comes back by value.
 * Goals, steps and each step's end condition are read by nested callbacks on that same reader.
 */
#include "protocol/Mission.h"

#include "protocol/StrictJson.h"

Mission Mission::read(StrictJson &r, const QJsonObject &o)
{
    Mission m;
    m.id = r.string(o, QLatin1StringView("id"));
    m.number = r.integer(o, QLatin1StringView("number"));
    m.title = r.string(o, QLatin1StringView("title"));
    m.summary = r.string(o, QLatin1StringView("summary"));
    m.tier = r.string(o, QLatin1StringView("tier"));
    m.position = r.string(o, QLatin1StringView("position"));
    m.positionLabel = r.string(o, QLatin1StringView("positionLabel"));
    m.timeLimitMin = r.integer(o, QLatin1StringView("timeLimitMin"));
    m.goals = r.objects(o, QLatin1StringView("goals"), [](StrictJson &r, const QJsonObject &o) {
        // Filled by position, so the reads must follow Goal's field order; swapping kind and label
        // would still compile, as both are strings.
        return Goal{r.string(o, QLatin1StringView("kind")), r.integer(o, QLatin1StringView("count")),
                    r.string(o, QLatin1StringView("label"))};
    });
    m.rubric = r.strings(o, QLatin1StringView("rubric"));
    m.steps = r.objects(o, QLatin1StringView("steps"), [](StrictJson &r, const QJsonObject &o) {
        Step s;
        s.id = r.string(o, QLatin1StringView("id"));
        s.title = r.string(o, QLatin1StringView("title"));
        s.text = r.string(o, QLatin1StringView("text"));
        s.example = r.optString(o, QLatin1StringView("example"));
        s.hint = r.optString(o, QLatin1StringView("hint"));
        // The object itself is required even though its command may be absent.
        s.until = r.object(o, QLatin1StringView("until"), [](StrictJson &r, const QJsonObject &o) {
            return Step::Until{r.string(o, QLatin1StringView("kind")), r.optString(o, QLatin1StringView("command"))};
        });
        return s;
    });
    m.nextStar = r.strings(o, QLatin1StringView("nextStar"));
    return m;
}
