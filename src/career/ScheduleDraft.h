#pragma once

#include "protocol/CustomSchedule.h"
#include "protocol/ScheduleAirport.h"
#include "protocol/ScheduleBaseline.h"

#include <QList>
#include <QString>

#include <optional>

// The schedule editor's working copy and the arithmetic behind its controls, apart from the
// widgets: busyness, the hours against the real day, the arrival share and the traffic mix.
class ScheduleDraft
{
public:
    struct Preset
    {
        double scale;
        QString name;
    };
    struct MixChoice
    {
        double weight;
        QString label;
    };
    struct FleetKind
    {
        QString group; // the raw value keyed in `mix`
        QString label;
        QString symbol;
    };
    static const QList<Preset> &presets();
    static const QList<MixChoice> &mixChoices();
    static const QList<FleetKind> &fleetKinds();

    ScheduleDraft(CustomSchedule schedule, QList<ScheduleAirport> airports, bool isNew);

    const CustomSchedule &schedule() const { return m_draft; }
    CustomSchedule &schedule() { return m_draft; }
    const QList<ScheduleAirport> &airports() const { return m_airports; }
    bool isNew() const { return m_isNew; }
    const std::optional<ScheduleBaseline> &baseline() const { return m_baseline; }

    // Arrivals plus departures of each hour both lists hold; empty without a real day.
    QList<qint64> realDay() const;
    std::optional<ScheduleAirport> currentAirport() const;
    qint64 capacity() const;   // 40 without a real day
    qint64 maxPerHour() const; // 90 without a real day
    qsizetype hoursOverCapacity() const;
    bool canSave() const;

    // Takes the real day the session answered for `airport`. An answer for an airport the draft
    // no longer has is dropped (false), so a slow answer can't rescale another airport. A new
    // schedule takes the real day's share and hours.
    bool applyBaseline(const QString &airport, const std::optional<ScheduleBaseline> &baseline);
    // Switches airports (false when it is the same one): the automatic name follows, a typed one
    // stays, and the old real day is gone until the new one arrives.
    bool selectAirport(const QString &icao);
    // Clamps to 0.25…5 and, with a real day loaded, rebuilds every hour from it.
    void applyScale(double scale);
    // The quarter the scale slider stands for (1…20).
    static double scaleFromSlider(int quarters) { return quarters * 0.25; }
    static int sliderForScale(double scale);
    // The departure share in twentieths (2…18), as the share slider shows it.
    void setShareFromSlider(int twentieths);
    static int sliderForShare(double arrivalShare);
    bool presetSelected(double presetScale) const;
    double mixWeight(const QString &group) const;
    void setMixWeight(const QString &group, double weight);
    qint64 realCount(const QString &group) const;

    QString scaleLabel() const;
    QString shareText() const;
    // "Its real day: …", empty without a real day.
    QString realDayText() const;
    QString countText(const QString &group) const;
    // "412 flights · busiest 38 an hour at 17:00".
    QString summaryText() const;
    // "Every hour fits the runways." or "3 hours over runway capacity: …".
    QString capacityText() const;
    // The header's "KBUR · Burbank · Class C", empty when the airport isn't offered.
    QString airportLine() const;
    // The name without leading and trailing spaces and tabs (line breaks stay).
    static QString trimmedName(const QString &name);

private:
    CustomSchedule m_draft;
    QList<ScheduleAirport> m_airports;
    bool m_isNew = false;
    std::optional<ScheduleBaseline> m_baseline;
};

// "480 flights a day · busiest 36 an hour at 07:00" (the earliest hour wins a tie).
QString scheduleRowSummary(const QList<qint64> &hourly);
