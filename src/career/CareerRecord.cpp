/*
 * Turns the career into the JSON text of profile.json and back. Writing collects the members into
 * one JSON object and gives up with empty bytes as soon as a floating-point number is not finite.
 * Reading passes one StrictJson through all the helpers: a helper that meets a bad value records
 * the failure there and returns a default, so the value it returns means something only while that
 * reader is still ok. The key names stand once in the writing half and once in the reading half,
 * and both must change together.
 */
#include "career/CareerRecord.h"

#include "protocol/StrictJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace {

// Used for the career totals and for each shift alike, so a key added here changes both places.
// readCounts asks for the same keys, and a file written without one of them would no longer load.
QJsonObject countsObject(const Profile::Counts &c)
{
    return QJsonObject{
        {QStringLiteral("handoffsOnTime"), c.handoffsOnTime}, {QStringLiteral("lateHandoffs"), c.lateHandoffs},
        {QStringLiteral("landingsWorked"), c.landingsWorked}, {QStringLiteral("takeoffsWorked"), c.takeoffsWorked},
        {QStringLiteral("staBonuses"), c.staBonuses},         {QStringLiteral("separationLosses"), c.separationLosses},
        {QStringLiteral("msawAlerts"), c.msawAlerts},         {QStringLiteral("goArounds"), c.goArounds},
    };
}

// Has the form r.object() takes as a callback. The reads follow each other without a check,
// because a failure stays in the reader for the caller to find.
Profile::Counts readCounts(StrictJson &r, const QJsonObject &o)
{
    Profile::Counts c;
    c.handoffsOnTime = r.integer(o, QLatin1StringView("handoffsOnTime"));
    c.lateHandoffs = r.integer(o, QLatin1StringView("lateHandoffs"));
    c.landingsWorked = r.integer(o, QLatin1StringView("landingsWorked"));
    c.takeoffsWorked = r.integer(o, QLatin1StringView("takeoffsWorked"));
    c.staBonuses = r.integer(o, QLatin1StringView("staBonuses"));
    c.separationLosses = r.integer(o, QLatin1StringView("separationLosses"));
    c.msawAlerts = r.integer(o, QLatin1StringView("msawAlerts"));
    c.goArounds = r.integer(o, QLatin1StringView("goArounds"));
    return c;
}

// A null date comes back both for an absent optional key and for a failure; only r.ok() tells the
// two apart.
QDateTime readDate(StrictJson &r, const QJsonObject &o, QLatin1StringView key, bool required)
{
    const std::optional<QString> text = required ? std::optional<QString>(r.string(o, key)) : r.optString(o, key);
    // A required key always yields an optional with a value, even when reading it failed, so
    // r.ok() has to be asked first. Otherwise the leftover text would be judged as a date and
    // reported a second time.
    if (!r.ok() || !text)
        return {};
    const std::optional<QDateTime> when = CareerRecord::dateFromText(*text);
    if (!when) {
        r.fail(r.keyPath(key), "is not a date written as YYYY-MM-DDTHH:MM:SSZ");
        return {};
    }
    return *when;
}

// The pattern admits only bare 8-4-4-4-12 hex groups, because QUuid's own parser also takes the
// form in braces. Either letter case is read, though toJson writes upper case.
QUuid readId(StrictJson &r, const QJsonObject &o)
{
    static const QRegularExpression form(QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    const QString text = r.string(o, QLatin1StringView("id"));
    if (!r.ok())
        return {};
    if (!form.match(text).hasMatch()) {
        r.fail(r.keyPath(QLatin1StringView("id")), "is not a UUID");
        return {};
    }
    return QUuid::fromString(text);
}

// The members read with the opt calls stay empty when their key is absent, which is how toJson
// leaves them out. All the others must be in the file.
Profile::Shift readShift(StrictJson &r, const QJsonObject &o)
{
    Profile::Shift s;
    s.id = readId(r, o);
    s.ended = readDate(r, o, QLatin1StringView("ended"), true);
    s.positionLabel = r.string(o, QLatin1StringView("positionLabel"));
    s.durationSec = r.number(o, QLatin1StringView("durationSec"));
    s.points = r.integer(o, QLatin1StringView("points"));
    s.counts = r.object(o, QLatin1StringView("counts"), readCounts);
    s.missionId = r.optString(o, QLatin1StringView("missionId"));
    s.breakdown = r.optString(o, QLatin1StringView("breakdown"));
    s.sent = r.optBoolean(o, QLatin1StringView("sent"));
    return s;
}

Profile::MissionRecord readMission(StrictJson &r, const QJsonObject &o)
{
    Profile::MissionRecord m;
    m.attempts = r.integer(o, QLatin1StringView("attempts"));
    m.passes = r.integer(o, QLatin1StringView("passes"));
    m.bestStars = r.integer(o, QLatin1StringView("bestStars"));
    m.bestTimeSec = r.optNumber(o, QLatin1StringView("bestTimeSec"));
    const QDateTime last = readDate(r, o, QLatin1StringView("lastPlayed"), false);
    // An invalid date here means that the key was absent or its text was refused. The member then
    // stays empty instead of holding a null date, which toJson would take for a real one and
    // write.
    if (last.isValid())
        m.lastPlayed = last;
    return m;
}

// JSON has no form for NaN or infinity, and Qt would write null in their place. The next strict
// read would refuse that null as a number.
bool writable(double v)
{
    return std::isfinite(v);
}

} // namespace

// The Z in the pattern is literal text, so the time has to be moved to UTC first: 16:04:05 at an
// offset of +01:00 becomes 15:04:05Z. Milliseconds are dropped, so a date that has them does not
// compare equal after a round trip.
QString CareerRecord::dateText(const QDateTime &when)
{
    return when.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

std::optional<QDateTime> CareerRecord::dateFromText(const QString &text)
{
    // Qt's ISO reader also takes offsets, fractions and dates alone: the file has one form.
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    QDateTime when = QDateTime::fromString(text, Qt::ISODate);
    // The pattern checks digits and separators only. 2026-02-30T10:00:00Z passes it and is refused
    // here, as no such day exists.
    if (!when.isValid())
        return std::nullopt;
    return when.toUTC();
}

// The three checks for finite numbers cover the total seconds, each mission's best time and each
// shift's duration. The first that fails drops everything built so far, so the caller gets the
// whole career or nothing.
QByteArray CareerRecord::toJson() const
{
    if (!writable(secondsWorked))
        return {};
    QJsonObject missionsObject;
    for (auto it = missions.constBegin(); it != missions.constEnd(); ++it) {
        const Profile::MissionRecord &m = it.value();
        QJsonObject record{{QStringLiteral("attempts"), m.attempts},
                           {QStringLiteral("passes"), m.passes},
                           {QStringLiteral("bestStars"), m.bestStars}};
        // An empty optional leaves its key out instead of writing null, matching the opt reads in
        // readMission.
        if (m.bestTimeSec) {
            if (!writable(*m.bestTimeSec))
                return {};
            record.insert(QStringLiteral("bestTimeSec"), *m.bestTimeSec);
        }
        if (m.lastPlayed)
            record.insert(QStringLiteral("lastPlayed"), dateText(*m.lastPlayed));
        missionsObject.insert(it.key(), record);
    }
    QJsonArray shifts;
    for (const Profile::Shift &s : recent) {
        if (!writable(s.durationSec))
            return {};
        // QUuid gives lower-case hex, so the text is raised to the upper case the file uses.
        QJsonObject shift{{QStringLiteral("id"), s.id.toString(QUuid::WithoutBraces).toUpper()},
                          {QStringLiteral("ended"), dateText(s.ended)},
                          {QStringLiteral("positionLabel"), s.positionLabel},
                          {QStringLiteral("durationSec"), s.durationSec},
                          {QStringLiteral("points"), s.points},
                          {QStringLiteral("counts"), countsObject(s.counts)}};
        if (s.missionId)
            shift.insert(QStringLiteral("missionId"), *s.missionId);
        if (s.breakdown)
            shift.insert(QStringLiteral("breakdown"), *s.breakdown);
        // Tests whether a value is held, not what it is: a stored false is written as false, and
        // only an empty optional leaves the key out.
        if (s.sent)
            shift.insert(QStringLiteral("sent"), *s.sent);
        shifts.append(shift);
    }
    const QJsonObject root{{QStringLiteral("version"), version},
                           {QStringLiteral("displayName"), displayName},
                           {QStringLiteral("atcPoints"), atcPoints},
                           {QStringLiteral("shiftsWorked"), shiftsWorked},
                           {QStringLiteral("secondsWorked"), secondsWorked},
                           {QStringLiteral("counts"), countsObject(counts)},
                           {QStringLiteral("missions"), missionsObject},
                           {QStringLiteral("recent"), shifts}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// The lambda reads straight through without early returns. After a failure the remaining members
// are filled with whatever the reader hands back, and the error in the result takes the place of
// the half-read record.
std::expected<CareerRecord, QString> CareerRecord::decode(const QByteArray &json)
{
    return decodeStrict(json, [](StrictJson &r, const QJsonObject &o) {
        CareerRecord c;
        c.version = r.integer(o, QLatin1StringView("version"));
        c.displayName = r.string(o, QLatin1StringView("displayName"));
        c.atcPoints = r.integer(o, QLatin1StringView("atcPoints"));
        c.shiftsWorked = r.integer(o, QLatin1StringView("shiftsWorked"));
        c.secondsWorked = r.number(o, QLatin1StringView("secondsWorked"));
        c.counts = r.object(o, QLatin1StringView("counts"), readCounts);
        // The keys of this object are the mission ids themselves, so it is walked entry by entry
        // instead of being asked for known names. The loop stops at the first mission that fails.
        c.missions = r.object(o, QLatin1StringView("missions"), [](StrictJson &r, const QJsonObject &all) {
            QMap<QString, Profile::MissionRecord> out;
            for (auto it = all.constBegin(); r.ok() && it != all.constEnd(); ++it) {
                // toObject() turns any other value into an empty object, which would be reported
                // as missing keys rather than as the wrong type.
                if (!it->isObject()) {
                    r.fail(r.keyPath(QLatin1StringView("missions")) + QLatin1Char('.') + it.key(), "is not an object");
                    break;
                }
                out.insert(it.key(), readMission(r, it->toObject()));
            }
            return out;
        });
        c.recent = r.objects(o, QLatin1StringView("recent"), readShift);
        return c;
    });
}
