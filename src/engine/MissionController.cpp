/*
 * Tracks one training mission from its start to its verdict. start opens a numbered attempt and
 * sends the request through the `send` hook; the engine's answers come back as text to
 * applyStatus, which moves the state on and records a finished attempt once in the profile. The
 * active id, the starting flag and the last status together decide what state() reports. Leaving
 * by quit or leaveWithSeat first notes the id for the shift record, then clears those three.
 */
#include "engine/MissionController.h"

#include "engine/CoreRuntime.h"
#include "engine/Profile.h"

#include <QPointer>

namespace {

// Stores `value` and tells `changed` only when it differs.
template<typename T, typename Signal>
void assign(MissionController *self, T &field, const T &value, Signal changed)
{
    // The comparison also ends signal loops: a listener that writes the same value back causes no
    // further signal. The field is stored before the signal, so listeners read the new value.
    if (field == value)
        return;
    field = value;
    emit (self->*changed)();
}

} // namespace

MissionController::MissionController(CoreRuntime &core, QObject *parent) : QObject(parent), m_core(core) {}

Profile &MissionController::profile() const
{
    return m_profile ? *m_profile : Profile::shared();
}

void MissionController::loadCatalog(std::function<void()> done)
{
    if (m_catalog) {
        if (done)
            done();
        return;
    }
    // m_catalog is still empty until the answer comes, so a second call before then asks again. An
    // unreadable answer empties the catalogue, which lets a later call retry.
    m_core.callAsync(CoreCall::missions, {}, this, [this, done = std::move(done)](CoreAnswer answer) {
        if (answer) {
            auto decoded = MissionCatalog::decode(answer->toUtf8());
            setCatalog(decoded ? std::optional(*decoded) : std::nullopt);
            setCatalogFailed(!decoded);
        } else {
            // A failed call counts as a failure only when no catalogue is there, such as one that
            // another call loaded meanwhile.
            setCatalogFailed(!m_catalog);
        }
        if (done)
            done();
    });
}

void MissionController::start(const QString &missionId)
{
    if (canPlay && !canPlay())
        return;
    // A second press before the engine answered would count a second attempt.
    if (m_starting)
        return;
    setActiveId(missionId);
    setStatus(std::nullopt);
    setStarting(true);
    setHinted({});
    setRated(false);
    // The new number differs from m_recordedAttempt, which is what allows this attempt's verdict
    // to be recorded.
    setAttempt(m_attempt + 1);
    // Sent last, so that a status arriving even from inside the hook finds the id and the starting
    // flag in place.
    if (send)
        send(QStringLiteral("start"), missionId);
}

void MissionController::sendAction(const QString &action)
{
    if (send)
        send(action, QString());
}

void MissionController::hint()
{
    if (!m_status || m_status->state != MissionStatus::State::running)
        return;
    if (m_hinted.contains(m_status->stepIndex))
        return;
    QSet<qint64> hinted = m_hinted;
    // Marked before sending, so a repeated press on the same step stops at the check above.
    hinted.insert(m_status->stepIndex);
    setHinted(hinted);
    if (send)
        send(QStringLiteral("hint"), QString());
}

void MissionController::quit()
{
    // A second click on a leaving card must not quit (and restart the warm-up) again.
    if (!m_activeId)
        return;
    // Must come before the active id is cleared, or the shift would lose its mission.
    setShiftMissionId(m_activeId);
    if (send)
        send(QStringLiteral("quit"), QString());
    setActiveId(std::nullopt);
    setStatus(std::nullopt);
    setStarting(false);
    // Called last, when state() is already idle.
    if (leaveToFreePlay)
        leaveToFreePlay();
}

void MissionController::leaveWithSeat(bool tellEngine)
{
    if (!m_activeId)
        return;
    setShiftMissionId(m_activeId);
    if (tellEngine && send)
        send(QStringLiteral("quit"), QString());
    setActiveId(std::nullopt);
    setStatus(std::nullopt);
    setStarting(false);
}

void MissionController::applyStatus(const QString &text)
{
    const auto decoded = MissionStatus::decode(text.toUtf8());
    if (!decoded || !m_activeId || decoded->missionId != *m_activeId)
        return;
    // Statuses carry no attempt: a verdict before the new attempt's first word is the last one's.
    if (m_starting && decoded->isFinished())
        return;
    setStarting(false);
    if (decoded->state == MissionStatus::State::briefing)
        setHinted({});
    setStatus(*decoded);
    // With attempt 2 current and 1 recorded, the first verdict is stored and sets the record to 2,
    // so a repeat of it is skipped. The number is set before the profile is called.
    if (decoded->isFinished() && m_recordedAttempt != m_attempt) {
        setRecordedAttempt(m_attempt);
        profile().recordMission(*decoded);
    }
}

std::optional<QString> MissionController::takeShiftMissionId()
{
    const std::optional<QString> id = m_shiftMissionId ? m_shiftMissionId : m_activeId;
    setShiftMissionId(std::nullopt);
    return id;
}

// Unlike quit, this notes no id for the shift record.
void MissionController::endOnError()
{
    setStarting(false);
    setActiveId(std::nullopt);
    setStatus(std::nullopt);
}

void MissionController::offerExample(const QString &text)
{
    // Set before the tick is signalled, so a listener to the tick reads the text that goes with
    // it.
    setExample(text);
    ++m_exampleTick; // counted, never set: the same text offered twice is taken twice
    emit exampleTickChanged();
}

MissionController::State MissionController::state() const
{
    if (!m_activeId)
        return State::idle;
    // The starting flag outranks any status.
    if (m_starting || !m_status)
        return State::settingUp;
    switch (m_status->state) {
    case MissionStatus::State::briefing: return State::briefing;
    case MissionStatus::State::running: return State::running;
    case MissionStatus::State::passed: return State::passed;
    case MissionStatus::State::failed: return State::failed;
    }
    return State::idle;
}

std::optional<Mission> MissionController::activeMission() const
{
    if (!m_activeId || !m_catalog)
        return std::nullopt;
    return missionWithId(*m_activeId, m_catalog->missions);
}

void MissionController::setCatalog(const std::optional<MissionCatalog> &catalog)
{
    m_catalog = catalog;
    emit catalogChanged(); // every write
}

void MissionController::setCatalogFailed(bool failed)
{
    if (m_catalogFailed == failed)
        return;
    // Shares catalogChanged with the catalogue itself, so one connection covers both.
    m_catalogFailed = failed;
    emit catalogChanged();
}

void MissionController::setActiveId(const std::optional<QString> &id) { assign(this, m_activeId, id, &MissionController::activeIdChanged); }
void MissionController::setStatus(const std::optional<MissionStatus> &status) { assign(this, m_status, status, &MissionController::statusChanged); }
void MissionController::setStarting(bool starting) { assign(this, m_starting, starting, &MissionController::startingChanged); }
void MissionController::setHinted(const QSet<qint64> &hinted) { assign(this, m_hinted, hinted, &MissionController::hintedChanged); }
void MissionController::setRated(bool rated) { assign(this, m_rated, rated, &MissionController::ratedChanged); }
void MissionController::setExample(const QString &example) { assign(this, m_example, example, &MissionController::exampleChanged); }
void MissionController::setAttempt(qint64 attempt) { assign(this, m_attempt, attempt, &MissionController::attemptChanged); }
void MissionController::setRecordedAttempt(qint64 attempt) { assign(this, m_recordedAttempt, attempt, &MissionController::recordedAttemptChanged); }
void MissionController::setShiftMissionId(const std::optional<QString> &id) { assign(this, m_shiftMissionId, id, &MissionController::shiftMissionIdChanged); }
