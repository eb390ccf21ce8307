/*
 * Builds the two things a spoken line is read with: the recognizer's list of strings and the JSON
 * context for the core. The list holds spoken callsigns followed by fixed and seat phrases; runway
 * phrases are made separately by `runwayPhrases`, and `isPhrase` tells all these phrases from
 * callsigns again. The JSON side combines the candidates, the selection, the airfield and the
 * seat. Everything here is static and keeps no state beyond constant tables.
 */
#include "engine/VoiceContext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

const QStringList &VoiceContext::fixedPhrases()
{
    static const QStringList phrases{
        QStringLiteral("descend and maintain"), QStringLiteral("climb and maintain"), QStringLiteral("turn left heading"),
        QStringLiteral("turn right heading"),   QStringLiteral("proceed direct"),     QStringLiteral("contact"),
        QStringLiteral("cleared ILS"),
    };
    return phrases;
}

const QStringList &VoiceContext::seatPhrases(bool towerSeat)
{
    static const QStringList tower{
        QStringLiteral("cleared to land runway"), QStringLiteral("cleared for takeoff runway"),
        QStringLiteral("line up and wait runway"), QStringLiteral("hold position"),
    };
    // A landing clearance is listened for at a radar seat too: heard as said, it is refused as
    // the tower's, where a grammar without it made it into some radar instruction and sent that.
    static const QStringList radar{
        QStringLiteral("descend via"), QStringLiteral("climb via"), QStringLiteral("resume own navigation"),
        QStringLiteral("radar contact"), QStringLiteral("cleared to land runway"),
    };
    return towerSeat ? tower : radar;
}

bool VoiceContext::isPhrase(const QString &s)
{
    // Both seats' lists are searched, because the string alone doesn't tell which seat's context
    // it came from.
    return fixedPhrases().contains(s) || seatPhrases(true).contains(s) || seatPhrases(false).contains(s)
           || runwayOf(s).has_value();
}

std::optional<QString> VoiceContext::runwayOf(const QString &s)
{
    // One digit, or two with the first at most 3, then an optional L, R or C in capitals: "runway
    // 24R" gives "24R" and "runway 9" gives "9", while "runway 24r" and "runway 45" give none.
    static const QRegularExpression phrase(QStringLiteral("^runway ([0-3]?[0-9][LRC]?)$"));
    const QRegularExpressionMatch m = phrase.match(s);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1);
}

QStringList VoiceContext::runwayPhrases(const QHash<QString, QStringList> &runwaysByField, const QSet<QString> &fields)
{
    // A set has no dependable order; sorting the fields makes the same fields and runways give the
    // same list each time.
    QStringList sorted(fields.cbegin(), fields.cend());
    sorted.sort();
    QStringList out;
    for (const QString &field : std::as_const(sorted))
        for (const QString &ident : runwaysByField.value(field)) {
            const QString phrase = runwayPhrase(ident);
            // Only phrases that `runwayOf` can read back are kept, so `isPhrase` recognises each
            // one. Two fields that both have a 27 add "runway 27" once, at its first place.
            if (runwayOf(phrase) && !out.contains(phrase))
                out.append(phrase);
        }
    return out;
}

QStringList VoiceContext::callsigns(const QList<AircraftState> &candidates, qsizetype limit)
{
    // Clipped to the list, so `at` stays in range: a limit of 28 with 5 candidates gives 5, and a
    // limit of 0 gives none.
    const qsizetype n = limit < 0 ? candidates.size() : std::min(limit, candidates.size());
    QStringList out;
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        out.append(candidates.at(i).callsign);
    return out;
}

QStringList VoiceContext::recognizerContext(const CoreAnswer &spokenCallsigns, std::optional<bool> towerSeat)
{
    QStringList out;
    // A missing answer is read as an empty array, so the phrases below are still returned.
    const QJsonDocument doc = QJsonDocument::fromJson(spokenCallsigns.value_or(QStringLiteral("[]")).toUtf8());
    if (doc.isArray()) {
        for (const QJsonValue &v : doc.array()) {
            if (!v.isString()) {
                // One entry that isn't text discards the callsigns already taken too: an array of
                // two texts and a number leaves just the phrases.
                out.clear();
                break;
            }
            out.append(v.toString());
        }
    }
    out += fixedPhrases();
    // Tests whether the seat is known, not its value: a held `false` still adds the radar phrases.
    if (towerSeat)
        out += seatPhrases(*towerSeat);
    return out;
}

QString VoiceContext::voiceField(const std::optional<AircraftState> &selected, const QStringList &mySectorIds,
                                 const Catalog *catalog)
{
    // A selected aircraft with no destination doesn't settle the field; the search goes on to the
    // sectors.
    if (selected && !selected->destination.isEmpty())
        return selected->destination;
    if (catalog) {
        for (const QString &id : mySectorIds) {
            const auto facts = catalog->sectors.constFind(id);
            // Sectors that the catalogue doesn't know, or that list no airfield, are passed over,
            // so the order of `mySectorIds` decides among the rest.
            if (facts != catalog->sectors.constEnd() && !facts->fields.isEmpty())
                return facts->fields.first();
        }
    }
    return fallbackField();
}

QJsonObject VoiceContext::candidate(const AircraftState &aircraft, const QSet<QString> &myFields)
{
    return QJsonObject{{QStringLiteral("callsign"), aircraft.callsign},
                       {QStringLiteral("type"), aircraft.type},
                       {QStringLiteral("isArrival"), myFields.contains(aircraft.destination)}};
}

QJsonObject VoiceContext::build(const std::optional<AircraftState> &selected, const QString &field,
                                const QList<AircraftState> &candidates, const QSet<QString> &myFields,
                                const std::optional<std::pair<QString, SeatKind>> &seatField,
                                const QString &positionLabel)
{
    QJsonArray list;
    for (const AircraftState &a : candidates)
        list.append(candidate(a, myFields));
    return QJsonObject{
        {QStringLiteral("candidates"), list},
        {QStringLiteral("selectedCallsign"), selected ? QJsonValue(selected->callsign) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("field"), field},
        {QStringLiteral("seatField"), seatField ? seatField->first : field},
        {QStringLiteral("seat"), seatField ? seatKindRawValue(seatField->second) : QStringLiteral("radar")},
        {QStringLiteral("position"), positionLabel},
    };
}

QString VoiceContext::withoutFacilityPrefix(const QString &label)
{
    static const QStringList prefixes{QStringLiteral("SoCal Approach "), QStringLiteral("SoCal Departure "),
                                      QStringLiteral("Los Angeles "), QStringLiteral("San Diego "),
                                      QStringLiteral("Las Vegas ")};
    for (const QString &prefix : prefixes) {
        // Each prefix ends in a space, so "San Diego Tower" becomes "Tower", while "SoCal
        // Approach" with nothing after it matches no prefix and is returned whole. The size test
        // covers a label that ends in that space.
        if (label.startsWith(prefix))
            return label.size() > prefix.size() ? label.mid(prefix.size()) : label;
    }
    return label;
}
