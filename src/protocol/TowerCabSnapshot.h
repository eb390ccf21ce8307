#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

// The crossing coordination between the player's tower and the partner tower of the same
// airport, as the engine pushes it in a "tower_cab" notice.
struct TowerCabSnapshot
{
    struct Candidate
    {
        QString callsign;
        QString runway;
        friend bool operator==(const Candidate &, const Candidate &) = default;
    };
    struct Reservation
    {
        QString sectorId;
        QString callsign;
        QString runway;
        QString status;
        qint64 remainingSec = 0;
        friend bool operator==(const Reservation &, const Reservation &) = default;
    };

    QString airport;
    QString mySectorId;
    QStringList myRunways;
    QString partnerSectorId;
    QString partnerShortLabel;
    QString partnerFreq;
    QStringList partnerRunways;
    std::optional<Candidate> myNextDeparture;
    std::optional<Candidate> partnerNextDeparture;
    std::optional<Reservation> reservation;
    std::optional<qint64> partnerHeldSec; // absent while the partner's departures are not held

    friend bool operator==(const TowerCabSnapshot &, const TowerCabSnapshot &) = default;

    // Strict: optional members may be absent or null; the counts must be whole numbers.
    static std::expected<TowerCabSnapshot, QString> decode(const QByteArray &json);
    // The notice's text; none when it is empty or does not decode.
    static std::optional<TowerCabSnapshot> decodeJSON(const QString &text);
};
