/*
 * Copies the session's current state into a plain facts record and hands that to FeedbackDesk,
 * which turns it into the report's context.
 */
#include "app/SessionFeedback.h"

#include "engine/AppSettings.h"
#include "engine/EngineSession.h"
#include "engine/MissionController.h"

#include <algorithm>
#include <climits>

namespace SessionFeedback {

// Both pointers may be null. Facts that have no source keep their default values, such as the
// position label when no position is held.
FeedbackDesk::Context context(const EngineSession *session, const FeedbackDesk::SessionFacts::Aircraft *selected)
{
    FeedbackDesk::SessionFacts facts;
    if (session) {
        const EngineSession &s = *session;
        facts.mySectorIds = s.mySectorIds();
        if (const std::optional<OpenPosition> position = s.myPosition())
            facts.positionLabel = position->label;
        switch (s.endpoint()) {
        case EngineEndpoint::onDevice: facts.engine = FeedbackDesk::SessionFacts::Engine::OnDevice; break;
        case EngineEndpoint::thisMac: facts.engine = FeedbackDesk::SessionFacts::Engine::ThisComputer; break;
        case EngineEndpoint::online: facts.engine = FeedbackDesk::SessionFacts::Engine::Online; break;
        }
        facts.simClockText = s.simClockText();
        facts.worldTimeSec = s.worldTimeSec();
        facts.aircraftCount = s.aircraft().size();
        facts.trafficLevel = s.appSettings().trafficLevel();
        for (const Transmission &t : s.myRadio())
            facts.myRadio.append({t.speaker, t.callsign, t.text});
        if (const std::optional<MissionStatus> &status = s.missions().status()) {
            // The mission's counters are 64-bit and the facts hold int, so values are clamped
            // instead of wrapping round. A step index of 3 stays 3, while 5,000,000,000 becomes
            // 2,147,483,646.
            const auto narrow = [](qint64 v) { return int(std::clamp<qint64>(v, INT_MIN + 1, INT_MAX - 1)); };
            facts.mission = FeedbackDesk::SessionFacts::Mission{status->missionId, MissionStatus::stateName(status->state),
                                                                narrow(status->stepIndex), status->elapsedSec,
                                                                narrow(status->stars)};
        }
    } else {
        facts.trafficLevel = AppSettings::shared().trafficLevel();
    }
    // Independent of the session branch, so a selected aircraft is reported even without a
    // session.
    if (selected)
        facts.selected = *selected;
    return FeedbackDesk::sessionContext(facts);
}

} // namespace SessionFeedback
