/*
 * Turns the choices made in the schedule editor into flights per hour and into the sentences that
 * describe them. A draft starts without a real day; applyBaseline brings one in, and applyScale
 * then works from those real figures, not from the hours of the previous scale, so repeated
 * scaling doesn't compound. Changing airport discards the real day, which also blocks saving until
 * the next one is applied. Totals and texts are worked out from the draft at each call, so there
 * is no cached result to refresh after a change.
 */
#include "career/ScheduleDraft.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
qint64 roundHalfAway(double v)
{
    const double r = std::round(v);
    // Both bounds lie just inside the range of qint64, because converting a double beyond it is
    // undefined. The tests are negated so that NaN, which fails either comparison, leaves here
    // with the minimum.
    if (!(r > -9.2e18))
        return std::numeric_limits<qint64>::min();
    if (!(r < 9.2e18))
        return std::numeric_limits<qint64>::max();
    return qint64(r);
}

struct Busiest
{
    qint64 total = 0;
    qint64 peak = 0;
    int hour = 0;
};

// An empty list gives zeros and hour 0. The first hour is taken whatever its value, so negative
// hours still have a highest one: -5, -2 names hour 1 with peak -2.
Busiest busiest(const QList<qint64> &hourly)
{
    Busiest b;
    for (qsizetype h = 0; h < hourly.size(); ++h) {
        // Stored hours are the player's (or a hand-edited file's): sums saturate, never wrap.
        if (__builtin_add_overflow(b.total, hourly.at(h), &b.total))
            b.total = hourly.at(h) > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
        // Strictly greater, so the earliest of tied hours is named.
        if (h == 0 || hourly.at(h) > b.peak) {
            b.hour = int(h);
            b.peak = hourly.at(h);
        }
    }
    return b;
}

QString plainNumber(double v)
{
    // Whole numbers lose their decimals (2.0 reads "2", 1.25 stays "1.25"); the size limit keeps
    // the cast within range.
    if (v == std::trunc(v) && std::abs(v) < 1e15)
        return QString::number(qint64(v));
    return QString::asprintf("%g", v);
}

} // namespace

const QList<ScheduleDraft::Preset> &ScheduleDraft::presets()
{
    // Each scale is a multiple of 0.25 within the range applyScale accepts, so each has an exact
    // slider stop: 0.5 is stop 2 and 5.0 is stop 20.
    static const QList<Preset> list{{0.5, QStringLiteral("Quiet")},  {1.0, QStringLiteral("Real day")},
                                    {1.5, QStringLiteral("Busy")},   {2.0, QStringLiteral("Rush hour")},
                                    {3.0, QStringLiteral("Crazy")},  {5.0, QStringLiteral("Off the charts")}};
    return list;
}

const QList<ScheduleDraft::MixChoice> &ScheduleDraft::mixChoices()
{
    // Weight 1 is also what mixWeight gives for a group without an entry, so "Real" matches an
    // untouched group.
    static const QList<MixChoice> list{{0, QStringLiteral("None")}, {0.5, QStringLiteral("Fewer")},
                                       {1, QStringLiteral("Real")}, {2, QStringLiteral("More")},
                                       {4, QStringLiteral("Lots")}};
    return list;
}

const QList<ScheduleDraft::FleetKind> &ScheduleDraft::fleetKinds()
{
    static const QList<FleetKind> list{
        {QStringLiteral("airline"), QStringLiteral("Airlines"), QStringLiteral("airplane")},
        {QStringLiteral("regional"), QStringLiteral("Regionals"), QStringLiteral("airplane.circle")},
        {QStringLiteral("ga"), QStringLiteral("Bizjets and GA"), QStringLiteral("briefcase")},
        {QStringLiteral("cargo"), QStringLiteral("Cargo"), QStringLiteral("shippingbox")},
        {QStringLiteral("heavy"), QStringLiteral("Heavies"), QStringLiteral("globe.americas")},
    };
    return list;
}

ScheduleDraft::ScheduleDraft(CustomSchedule schedule, QList<ScheduleAirport> airports, bool isNew)
    : m_draft(std::move(schedule))
    , m_airports(std::move(airports))
    , m_isNew(isNew)
{
}

QList<qint64> ScheduleDraft::realDay() const
{
    QList<qint64> out;
    if (!m_baseline)
        return out;
    // The shorter list decides, so lists of unequal length can't be read past their end.
    const qsizetype n = std::min(m_baseline->arrivals.size(), m_baseline->departures.size());
    out.reserve(n);
    for (qsizetype h = 0; h < n; ++h)
        out.append(m_baseline->arrivals.at(h) + m_baseline->departures.at(h));
    return out;
}

std::optional<ScheduleAirport> ScheduleDraft::currentAirport() const
{
    for (const ScheduleAirport &a : m_airports) {
        if (a.icao == m_draft.airport)
            return a;
    }
    return std::nullopt;
}

qint64 ScheduleDraft::capacity() const
{
    return m_baseline ? m_baseline->capacityPerHour : 40;
}

qint64 ScheduleDraft::maxPerHour() const
{
    return m_baseline ? m_baseline->maxPerHour : 90;
}

qsizetype ScheduleDraft::hoursOverCapacity() const
{
    const qint64 cap = capacity();
    // Strictly above: with a capacity of 40, an hour of 40 still fits and 41 counts.
    return std::count_if(m_draft.hourly.begin(), m_draft.hourly.end(), [cap](qint64 v) { return v > cap; });
}

bool ScheduleDraft::canSave() const
{
    return !trimmedName(m_draft.name).isEmpty() && m_baseline.has_value();
}

bool ScheduleDraft::applyBaseline(const QString &airport, const std::optional<ScheduleBaseline> &baseline)
{
    if (airport != m_draft.airport || !baseline)
        return false;
    m_baseline = baseline;
    if (m_isNew) {
        // Snapped to twentieths, the steps of the share slider: 0.47 becomes 9.4, rounds to 9 and
        // is kept as 0.45.
        m_draft.arrivalShare = double(roundHalfAway(baseline->arrivalShare() * 20)) / 20;
        // Reads m_baseline, so it must follow the assignment above. A schedule that isn't new
        // keeps its stored hours until its scale is set.
        applyScale(m_draft.scale);
    }
    return true;
}

bool ScheduleDraft::selectAirport(const QString &icao)
{
    if (icao == m_draft.airport)
        return false;
    // Looked up before the airport changes, since the automatic name is recognised by the old
    // airport's name: "Burbank custom" is replaced, "My evening" is not.
    const std::optional<ScheduleAirport> old = currentAirport();
    const std::optional<QString> autoName = old ? std::optional<QString>(old->name + QStringLiteral(" custom")) : std::nullopt;
    m_draft.airport = icao;
    if (m_draft.name.isEmpty() || (autoName && m_draft.name == *autoName)) {
        if (const std::optional<ScheduleAirport> now = currentAirport())
            m_draft.name = now->name + QStringLiteral(" custom");
    }
    m_baseline.reset();
    return true;
}

void ScheduleDraft::applyScale(double scale)
{
    // std::clamp would hand NaN straight through, so it is turned into the lowest scale first.
    const double s = std::isnan(scale) ? 0.25 : std::clamp(scale, 0.25, 5.0);
    m_draft.scale = s;
    // The scale is kept even without a real day, so that applyBaseline can use it for a new
    // schedule.
    if (!m_baseline)
        return;
    QList<qint64> hours;
    const qint64 cap = m_baseline->maxPerHour;
    // Hours changed by hand are overwritten here. At scale 1.5 an hour of 30 becomes 45; with a
    // maximum of 90, 38 at scale 3 gives 114 and is cut to 90.
    for (qint64 r : realDay())
        hours.append(std::min(cap, roundHalfAway(double(r) * s)));
    m_draft.hourly = hours;
}

int ScheduleDraft::sliderForScale(double scale)
{
    return int(std::clamp<qint64>(roundHalfAway(scale * 4), 1, 20));
}

void ScheduleDraft::setShareFromSlider(int twentieths)
{
    // The slider counts departures while the draft stores arrivals: position 8 is 40% departing,
    // stored as 0.6.
    m_draft.arrivalShare = 1.0 - double(std::clamp(twentieths, 2, 18)) / 20.0;
}

int ScheduleDraft::sliderForShare(double arrivalShare)
{
    // Rounding absorbs the binary error of the subtraction, so 0.6 returns to position 8.
    return int(std::clamp<qint64>(roundHalfAway((1.0 - arrivalShare) * 20), 2, 18));
}

bool ScheduleDraft::presetSelected(double presetScale) const
{
    // Slider stops are 0.25 apart, so this tolerance forgives rounding without matching a
    // neighbouring stop.
    return std::abs(m_draft.scale - presetScale) < 0.01;
}

double ScheduleDraft::mixWeight(const QString &group) const
{
    return m_draft.mix.value(group, 1.0);
}

void ScheduleDraft::setMixWeight(const QString &group, double weight)
{
    m_draft.mix.insert(group, weight);
}

qint64 ScheduleDraft::realCount(const QString &group) const
{
    return m_baseline ? m_baseline->mix.value(group, 0) : 0;
}

QString ScheduleDraft::scaleLabel() const
{
    if (m_draft.scale == 1.0)
        return QStringLiteral("As real");
    return plainNumber(m_draft.scale) + QStringLiteral("× the real day");
}

QString ScheduleDraft::shareText() const
{
    const double share = m_draft.arrivalShare;
    return QStringLiteral("%1% arrive · %2% depart").arg(roundHalfAway(share * 100)).arg(roundHalfAway((1 - share) * 100));
}

QString ScheduleDraft::realDayText() const
{
    if (!m_baseline)
        return {};
    const Busiest b = busiest(realDay());
    return QStringLiteral("Its real day: %1 IFR flights, busiest %2 an hour. Its runways take about %3 an hour.")
        .arg(b.total)
        .arg(b.peak)
        .arg(m_baseline->capacityPerHour);
}

QString ScheduleDraft::countText(const QString &group) const
{
    const qint64 count = realCount(group);
    if (count < 1)
        return QStringLiteral("None here in the real day");
    return QStringLiteral("%1 in the real day").arg(count);
}

QString ScheduleDraft::summaryText() const
{
    const Busiest b = busiest(m_draft.hourly);
    return QStringLiteral("%1 flights · busiest %2 an hour at %3")
        .arg(b.total)
        .arg(b.peak)
        .arg(QString::asprintf("%02d:00", b.hour));
}

QString ScheduleDraft::capacityText() const
{
    // A draft with no hours also counts zero and reads as fitting.
    const qsizetype n = hoursOverCapacity();
    if (n == 0)
        return QStringLiteral("Every hour fits the runways.");
    return QStringLiteral("%1 hour%2 over runway capacity: expect holding, delays and a busy frequency.")
        .arg(n)
        .arg(n == 1 ? QString() : QStringLiteral("s"));
}

QString ScheduleDraft::airportLine() const
{
    const std::optional<ScheduleAirport> a = currentAirport();
    if (!a)
        return {};
    const QString cls = a->airspaceClass.isEmpty() ? QStringLiteral("No tower") : QStringLiteral("Class ") + a->airspaceClass;
    return a->icao + QStringLiteral(" · ") + a->name + QStringLiteral(" · ") + cls;
}

QString ScheduleDraft::trimmedName(const QString &name)
{
    qsizetype from = 0;
    qsizetype to = name.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    // A name of blanks alone stops with both ends equal and gives an empty string, which canSave
    // refuses.
    while (from < to && blank(name.at(from)))
        ++from;
    while (to > from && blank(name.at(to - 1)))
        --to;
    return name.mid(from, to - from);
}

QString scheduleRowSummary(const QList<qint64> &hourly)
{
    const Busiest b = busiest(hourly);
    return QStringLiteral("%1 flights a day · busiest %2 an hour at %3")
        .arg(b.total)
        .arg(b.peak)
        .arg(QString::asprintf("%02d:00", b.hour));
}
