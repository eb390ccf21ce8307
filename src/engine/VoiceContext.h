#pragma once

#include "engine/CoreRuntime.h"
#include "protocol/AircraftState.h"
#include "protocol/Catalog.h"
#include "protocol/SeatKind.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// What the session tells the recognizers and the core about a spoken (or free-worded) line:
// which aircraft it is likely about, which airfield, which seat.
struct VoiceContext
{
    // Callsigns primed for the spoken forms, and for the recognizer prompt. The core's reader
    // gets every candidate.
    static constexpr qsizetype spokenCallsignLimit = 20;
    static constexpr qsizetype promptCallsignLimit = 28;

    // Phrases that end every recognizer context.
    static const QStringList &fixedPhrases();
    // Phrases of one side: the airfield clearances at a tower or ground seat, the procedures
    // and radar calls at an approach or center seat (with the landing clearance, to refuse it).
    static const QStringList &seatPhrases(bool towerSeat);
    // A phrase of the recognizer context (fixed, a seat's or a runway's), not a spoken callsign.
    static bool isPhrase(const QString &s);
    // A runway of the player's fields in the recognizer context ("runway 24R"): the runways
    // said are held to these when there are any.
    static QString runwayPhrase(const QString &ident) { return QStringLiteral("runway ") + ident; }
    // The ident of a runway phrase ("24R"), or none for any other string.
    static std::optional<QString> runwayOf(const QString &s);
    // The runway phrases of those fields' runways, each once.
    static QStringList runwayPhrases(const QHash<QString, QStringList> &runwaysByField, const QSet<QString> &fields);
    static QString fallbackField() { return QStringLiteral("KLAX"); }
    static QString fallbackPositionLabel() { return QStringLiteral("SoCal Approach"); }

    // The callsigns of the first `limit` candidates (all with a negative limit).
    static QStringList callsigns(const QList<AircraftState> &candidates, qsizetype limit = -1);

    // The recognizer's contextual strings: the core's spoken callsigns (a JSON array of
    // texts; anything else counts as none), then the fixed phrases, then the phrases of the
    // seat's side when it is known.
    static QStringList recognizerContext(const CoreAnswer &spokenCallsigns, std::optional<bool> towerSeat = std::nullopt);

    // The selected aircraft's destination, else the first airfield of the player's sectors
    // in the catalogue, else KLAX.
    static QString voiceField(const std::optional<AircraftState> &selected, const QStringList &mySectorIds,
                              const Catalog *catalog);

    // One aircraft as the core's readers (spoken and landline) know it:
    // {"callsign", "type", "isArrival"}, an arrival being bound for one of the player's fields.
    static QJsonObject candidate(const AircraftState &aircraft, const QSet<QString> &myFields);

    // The context object for "parseVoice".
    static QJsonObject build(const std::optional<AircraftState> &selected, const QString &field,
                             const QList<AircraftState> &candidates, const QSet<QString> &myFields,
                             const std::optional<std::pair<QString, SeatKind>> &seatField,
                             const QString &positionLabel);

    // A position label without its facility prefix ("Las Vegas Final" → "Final"); a label
    // that is only the prefix stays as it is.
    static QString withoutFacilityPrefix(const QString &label);
};
