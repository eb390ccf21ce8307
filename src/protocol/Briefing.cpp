/*
 * Decodes a briefing strictly, either from raw bytes or from a value that is already parsed. Both
 * routes run readBriefing, which hands one StrictJson reader down through every nested list, so a
 * failure at any depth ends up in that reader. The Briefing is returned only when the reader
 * reports no error.
 */
#include "protocol/Briefing.h"

#include "protocol/StrictJson.h"

namespace {

Briefing::Note readNote(StrictJson &r, const QJsonObject &o)
{
    // Note is filled by position, so these reads must stay in the order its members are declared.
    return {r.string(o, QLatin1StringView("title")), r.string(o, QLatin1StringView("text")),
            r.strings(o, QLatin1StringView("keys"))};
}

Briefing readBriefing(StrictJson &r, const QJsonObject &o)
{
    Briefing b;
    b.kind = r.string(o, QLatin1StringView("kind"));
    b.summary = r.string(o, QLatin1StringView("summary"));
    // Inside the lambda, r and o hide the outer pair: the keys are looked up in the list element,
    // not in the briefing.
    b.pieces = r.objects(o, QLatin1StringView("pieces"), [](StrictJson &r, const QJsonObject &o) {
        return Briefing::Piece{r.string(o, QLatin1StringView("label")),
                               r.string(o, QLatin1StringView("job"))};
    });
    b.runways = r.objects(o, QLatin1StringView("runways"), [](StrictJson &r, const QJsonObject &o) {
        return Briefing::Field{r.string(o, QLatin1StringView("field")),
                               r.strings(o, QLatin1StringView("runways"))};
    });
    b.arrivals = r.objects(o, QLatin1StringView("arrivals"), [](StrictJson &r, const QJsonObject &o) {
        Briefing::Arrival a;
        a.flow = r.string(o, QLatin1StringView("flow"));
        a.stars = r.strings(o, QLatin1StringView("stars"));
        a.feeder = r.string(o, QLatin1StringView("feeder"));
        a.runways = r.objects(o, QLatin1StringView("runways"), [](StrictJson &r, const QJsonObject &o) {
            return Briefing::RunwayFinal{r.string(o, QLatin1StringView("runway")),
                                         r.string(o, QLatin1StringView("final"))};
        });
        return a;
    });
    b.departures = r.objects(o, QLatin1StringView("departures"), [](StrictJson &r, const QJsonObject &o) {
        return Briefing::Departure{r.string(o, QLatin1StringView("field")),
                                   r.string(o, QLatin1StringView("sid")),
                                   r.string(o, QLatin1StringView("climbTo")),
                                   r.string(o, QLatin1StringView("then"))};
    });
    b.where = r.optString(o, QLatin1StringView("where"));
    const QJsonValue notes = o.value(QLatin1StringView("notes"));
    // A missing or null "notes" leaves the optional empty, while "notes": [] yields a list that is
    // present but holds nothing.
    if (!notes.isUndefined() && !notes.isNull())
        b.notes = r.objects(o, QLatin1StringView("notes"), readNote); // a non-list fails here
    return b;
}

} // namespace

std::expected<Briefing, QString> Briefing::decode(const QByteArray &json)
{
    return decodeStrict(json, readBriefing);
}

std::expected<Briefing, QString> Briefing::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::unexpected(QStringLiteral("The data isn't a JSON object."));
    StrictJson reader;
    Briefing b = readBriefing(reader, value.toObject());
    // readBriefing returns a Briefing even after a failed read, so the reader must be asked before
    // b is handed out.
    if (!reader.ok())
        return std::unexpected(reader.error());
    return b;
}
