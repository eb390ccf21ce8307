/*
 * Holds the career in memory and mirrors it to one JSON file. The constructor loads the file;
 * after that, changes go into m_data first, are announced with changed(), and are then written by
 * save(), so listeners see new data before the result of the write is known. Loading and saving
 * report failures through setProblem(), and a successful save clears the message. An unreadable
 * file that can't be moved aside blocks saving for the life of the object.
 */
#include "career/StoredProfile.h"

#include "engine/StoredFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextBoundaryFinder>
#include <QTimeZone>

#include <cmath>
#include <limits>

Q_LOGGING_CATEGORY(lcProfile, "quillfield.career")

namespace {

constexpr qint64 int64Max = std::numeric_limits<qint64>::max();
constexpr qint64 int64Min = std::numeric_limits<qint64>::min();

// A score number as a whole count: the fraction cut off, anything beyond 64 bits held at the
// end of the range (a cast would be undefined).
qint64 wholeNumber(const QJsonValue &v)
{
    // A missing key gives an undefined value, which is no number either, so absent fields count as
    // 0.
    if (!v.isDouble())
        return 0;
    const double d = std::trunc(v.toDouble());
    if (std::isnan(d))
        return 0;
    // The literal rounds to 2^63 as a double, the first value too large for qint64, so the test
    // must be >= and not >.
    if (d >= 9223372036854775807.0)
        return int64Max;
    if (d <= -9223372036854775808.0)
        return int64Min;
    return qint64(d);
}

qint64 plus(qint64 a, qint64 b)
{
    // Overflow needs two operands of the same sign, so the sign of b alone tells which end of the
    // range to hold.
    qint64 out = 0;
    if (__builtin_add_overflow(a, b, &out))
        return b > 0 ? int64Max : int64Min;
    return out;
}

Profile::Counts countsOf(const QJsonObject &o)
{
    Profile::Counts c;
    c.handoffsOnTime = wholeNumber(o.value(QLatin1String("handoffsOnTime")));
    c.lateHandoffs = wholeNumber(o.value(QLatin1String("lateHandoffs")));
    c.landingsWorked = wholeNumber(o.value(QLatin1String("landingsWorked")));
    c.takeoffsWorked = wholeNumber(o.value(QLatin1String("takeoffsWorked")));
    c.staBonuses = wholeNumber(o.value(QLatin1String("staBonuses")));
    c.separationLosses = wholeNumber(o.value(QLatin1String("separationLosses")));
    c.msawAlerts = wholeNumber(o.value(QLatin1String("msawAlerts")));
    c.goArounds = wholeNumber(o.value(QLatin1String("goArounds")));
    return c;
}

// The braces fill Counts by position, so the order here must match the order of its fields.
Profile::Counts sum(const Profile::Counts &a, const Profile::Counts &b)
{
    return {plus(a.handoffsOnTime, b.handoffsOnTime),     plus(a.lateHandoffs, b.lateHandoffs),
            plus(a.landingsWorked, b.landingsWorked),     plus(a.takeoffsWorked, b.takeoffsWorked),
            plus(a.staBonuses, b.staBonuses),             plus(a.separationLosses, b.separationLosses),
            plus(a.msawAlerts, b.msawAlerts),             plus(a.goArounds, b.goArounds)};
}

} // namespace

StoredProfile::StoredProfile(const QString &filePath, std::function<QDateTime()> now, QObject *parent)
    : Profile(parent)
    , m_path(filePath)
    , m_now(std::move(now))
{
    QDir().mkpath(QFileInfo(m_path).absolutePath()); // a failure shows with the first save
    // A problem found here is signalled before anyone can have connected, so the owner has to ask
    // problem() once after construction.
    load();
}

QDateTime StoredProfile::now() const
{
    QDateTime t = m_now ? m_now() : QDateTime::currentDateTimeUtc();
    t = t.toUTC();
    // The file keeps whole seconds; so does memory, so what is shown is what comes back.
    return QDateTime::fromSecsSinceEpoch(t.toSecsSinceEpoch(), Qt::UTC);
}

// Takes the shift from the "breakdown" object inside the JSON; text that doesn't parse, or lacks
// that object, changes nothing and saves nothing.
void StoredProfile::recordShift(const QString &breakdownJson, const std::optional<QString> &missionId, double seconds)
{
    const QJsonDocument doc = QJsonDocument::fromJson(breakdownJson.toUtf8());
    if (!doc.isObject())
        return;
    const QJsonValue breakdownValue = doc.object().value(QLatin1String("breakdown"));
    if (!breakdownValue.isObject())
        return;
    const QJsonObject breakdown = breakdownValue.toObject();
    const qint64 total = wholeNumber(breakdown.value(QLatin1String("totalPoints")));
    const QJsonValue countsValue = breakdown.value(QLatin1String("counts"));
    const Counts counts = countsOf(countsValue.isObject() ? countsValue.toObject() : QJsonObject());
    // A length that is no number can't be written to the file: it counts as none.
    const double duration = std::isfinite(seconds) ? seconds : 0.0;
    // A shift under 20 seconds is dropped only if nothing happened in it: 12 seconds with one
    // takeoff still counts, 12 empty seconds don't.
    if (duration < 20 && total == 0 && counts == Counts{})
        return;

    // The career total stops at zero, but the shift keeps its own score: 50 points and a shift of
    // -80 leave 0 in the career and -80 in the list.
    m_data.atcPoints = std::max<qint64>(0, plus(m_data.atcPoints, total));
    m_data.shiftsWorked = plus(m_data.shiftsWorked, 1);
    // Two finite lengths can still add up to infinity, which JSON can't hold, so the sum is held
    // at the largest double.
    const double worked = m_data.secondsWorked + duration;
    m_data.secondsWorked = std::isfinite(worked) ? worked : std::copysign(std::numeric_limits<double>::max(), worked);
    m_data.counts = sum(m_data.counts, counts);

    Shift shift;
    shift.id = QUuid::createUuid();
    shift.ended = now();
    const QJsonValue label = breakdown.value(QLatin1String("positionLabel"));
    shift.positionLabel = label.isString() ? label.toString() : QString();
    shift.durationSec = duration;
    shift.points = total;
    shift.counts = counts;
    shift.missionId = missionId;
    // The limit is measured on the compact UTF-8 bytes. A longer breakdown is left out, while the
    // shift and its counts are still recorded.
    const QByteArray text = QJsonDocument(breakdown).toJson(QJsonDocument::Compact);
    if (text.size() <= breakdownLimit)
        shift.breakdown = QString::fromUtf8(text);
    m_data.recent.prepend(shift);
    // The oldest go, sent or not.
    while (m_data.recent.size() > recentLimit)
        m_data.recent.removeLast();
    emit changed();
    save();
}

void StoredProfile::markSent(const QSet<QUuid> &ids)
{
    if (ids.isEmpty())
        return;
    bool any = false;
    for (Shift &shift : m_data.recent) {
        // Shifts already marked are passed over, so repeating the same ids emits no second
        // changed(). Ids of shifts that have dropped off the list match nothing.
        if (ids.contains(shift.id) && shift.sent != true) {
            shift.sent = true;
            any = true;
        }
    }
    if (any)
        emit changed();
    save();
}

Profile::MissionRecord StoredProfile::missionRecord(const QString &missionId) const
{
    // A mission never attempted gives a default record, which recordMission() then builds on.
    return m_data.missions.value(missionId);
}

void StoredProfile::recordMission(const MissionStatus &status)
{
    if (!status.isFinished())
        return;
    // The earlier record is read and combined with this attempt before insert() replaces it.
    m_data.missions.insert(status.missionId, MissionRecord::afterAttempt(missionRecord(status.missionId), status, now()));
    emit changed();
    save();
}

// Steps over grapheme boundaries so that a cut never splits a character: with limit 1, an "e"
// followed by a combining accent and a "b" gives both code units of the accented letter.
QString StoredProfile::firstCharacters(const QString &text, int limit)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype at = 0;
    while (count < limit) {
        // A negative position means the text ended before the limit was reached, so all of it is
        // returned.
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text;
        at = next;
        ++count;
    }
    return text.left(at);
}

void StoredProfile::rename(const QString &name)
{
    const QString kept = firstCharacters(name, nameLimit);
    if (kept != m_data.displayName) {
        m_data.displayName = kept;
        emit changed();
    }
    // Saving even an unchanged name gives an earlier failed write another try.
    save();
}

void StoredProfile::reset()
{
    // Everything but the name returns to its default, including recent shifts and mission records.
    CareerRecord fresh;
    fresh.displayName = m_data.displayName;
    m_data = fresh;
    emit changed();
    save();
}

void StoredProfile::save()
{
    const QString prefix = QStringLiteral("Your profile couldn't be saved: ");
    // The blocked case comes first, because a commit would replace the unreadable file, the
    // player's only copy.
    if (m_unreadableInTheWay) {
        setProblem(prefix + QStringLiteral("the unreadable profile.json couldn't be moved out of the way."));
        return;
    }
    // Empty bytes mean the record couldn't be turned into JSON; stopping here leaves the last good
    // file in place.
    const QByteArray bytes = m_data.toJson();
    if (bytes.isEmpty()) {
        setProblem(prefix + QStringLiteral("a number in it can't be written."));
        return;
    }
    // QSaveFile writes to a temporary file and puts it in place at commit(), so a failure at any
    // of the three steps leaves the previous profile intact.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        // The reason is taken before the write is cancelled, while it still describes the step
        // that failed.
        const QString reason = file.errorString();
        file.cancelWriting();
        qCWarning(lcProfile) << "profile not saved:" << reason;
        setProblem(prefix + reason);
        return;
    }
    setProblem(std::nullopt);
}

void StoredProfile::load()
{
    // Runs before the file is read, so an older copy is found even when profile.json is missing,
    // and a copy made below takes its place as the newest.
    findSetAside();
    const StoredFile file = StoredFile::read(m_path, fileLimit);
    if (file.status == StoredFile::Status::missing)
        return;
    // Starts out as the read error, so both a failed read and a failed decode end in the same
    // branch below.
    std::expected<CareerRecord, QString> decoded = std::unexpected(file.reason());
    if (file.status == StoredFile::Status::read)
        decoded = CareerRecord::decode(file.bytes);
    if (decoded) {
        m_data = *decoded;
        return;
    }
    qCWarning(lcProfile) << "profile.json unreadable:" << decoded.error();
    const QString aside = StoredFile::asidePath(QFileInfo(m_path).absolutePath(), QStringLiteral("profile"),
                                                QDateTime::currentSecsSinceEpoch());
    // QFile::rename() doesn't overwrite an existing file, so a name already taken counts as a
    // failure and the older copy survives.
    if (QFile::rename(m_path, aside)) {
        // The notice names the copy until the player dismisses it.
        m_setAside = aside;
        return;
    }
    qCWarning(lcProfile) << "could not move the unreadable profile to" << aside;
    // From here on save() refuses to write, and the career lasts only in memory.
    m_unreadableInTheWay = true;
    setProblem(QStringLiteral("Your saved profile couldn't be read; a fresh one was started."));
}

void StoredProfile::findSetAside()
{
    // The newest copy an earlier start moved aside, so its notice outlives a restart.
    static const QRegularExpression name(QStringLiteral("^profile\\.unreadable-(\\d+)\\.json$"));
    const QDir folder = QFileInfo(m_path).absoluteDir();
    qint64 newest = -1;
    for (const QString &entry : folder.entryList({QStringLiteral("profile.unreadable-*.json")}, QDir::Files)) {
        // The wildcard lets through names without a plain number, which the pattern rejects.
        // Stamps are compared as numbers: 1000 beats 900, though as text it would sort first.
        const QRegularExpressionMatch m = name.match(entry);
        if (m.hasMatch() && m.captured(1).toLongLong() > newest) {
            newest = m.captured(1).toLongLong();
            m_setAside = folder.filePath(entry);
        }
    }
}

QString StoredProfile::setAsideNotice() const
{
    if (m_setAside.isEmpty())
        return {};
    return QStringLiteral("Your saved profile couldn't be read, so a fresh one was started. The old one is kept as %1.")
        .arg(QDir::toNativeSeparators(m_setAside));
}

void StoredProfile::setProblem(const std::optional<QString> &problem)
{
    // Repeated failures with the same reason emit one signal, not one for each save.
    if (m_problem == problem)
        return;
    m_problem = problem;
    emit problemChanged();
}
