/*
 * Asks the core for data with asynchronous calls and decodes the JSON answers. The map and the
 * catalog are kept in the session and not asked for again once there; loadCatalog runs a chain of
 * catalog, missions, ratings and traffic levels, each step started from the callback of the one
 * before. The schedule and briefing loaders keep nothing and hand their callback the decoded
 * value, or an empty one on failure.
 */
#include "engine/EngineSession.h"

#include "engine/MissionController.h"
#include "protocol/JsonText.h"
#include "protocol/MapData.h"

// Static data always comes from the in-process core, whichever endpoint flies the traffic.

void EngineSession::loadMap(std::function<void()> done)
{
    const auto finish = [done] {
        if (done)
            done();
    };
    // With a map already held, `done` runs before loadMap returns; otherwise it runs from the
    // core's callback.
    if (m_map)
        return finish();
    m_core.callAsync(CoreCall::mapData, {}, this, [this, finish](CoreAnswer answer) {
        // No answer ends without a message; only an answer that can't be decoded leaves one.
        // `done` runs in both cases.
        if (!answer)
            return finish();
        auto data = MapData::fromJson(answer->toUtf8());
        if (!data) {
            setLastMessage(QStringLiteral("Map didn't load: ") + data.error());
            return finish();
        }
        setMap(std::make_shared<const MapGeometry>(*data));
        finish();
    });
}

void EngineSession::loadCatalog(std::function<void()> done)
{
    const auto finish = [done] {
        if (done)
            done();
    };
    if (m_catalog)
        return finish();
    m_core.callAsync(CoreCall::catalog, {}, this, [this, finish](CoreAnswer answer) {
        // No answer: nothing below loads, and a later call tries again.
        if (!answer)
            return finish();
        // A catalog that can't be decoded doesn't stop the chain, but m_catalog stays unset, so
        // the next call runs all of it again.
        if (auto catalog = Catalog::decode(answer->toUtf8()))
            setCatalog(*catalog);
        const QPointer<EngineSession> self(this);
        m_missions->loadCatalog([self, finish] {
            if (!self)
                return;
            self->m_core.callAsync(CoreCall::ratings, {}, self, [self, finish](CoreAnswer ratings) {
                if (ratings) {
                    auto list = Rating::decodeList(ratings->toUtf8());
                    // A list that can't be decoded empties the ratings, while a missing answer
                    // leaves them as they were.
                    self->setRatings(list ? *list : QList<Rating>{});
                }
                self->m_core.callAsync(CoreCall::trafficLevels, {}, self, [self, finish](CoreAnswer levels) {
                    if (levels) {
                        // A bad list keeps the built-in one.
                        if (auto decoded = TrafficLevels::decode(levels->toUtf8()))
                            self->setTrafficLevels(*decoded);
                    }
                    finish();
                });
            });
        });
    });
}

void EngineSession::loadScheduleAirports(std::function<void(QList<ScheduleAirport>)> done)
{
    m_core.callAsync(CoreCall::scheduleAirports, {}, this, [done = std::move(done)](CoreAnswer answer) {
        // Stays empty on failure, so the caller can't tell that from a schedule without airports.
        QList<ScheduleAirport> airports;
        if (answer) {
            if (auto list = ScheduleAirport::decodeList(answer->toUtf8()))
                airports = *list;
        }
        if (done)
            done(airports);
    });
}

void EngineSession::loadScheduleBaseline(const QString &airport,
                                         std::function<void(std::optional<ScheduleBaseline>)> done)
{
    m_core.callAsync(CoreCall::scheduleBaseline, {airport}, this, [done = std::move(done)](CoreAnswer answer) {
        std::optional<ScheduleBaseline> baseline;
        if (answer) {
            if (auto decoded = ScheduleBaseline::decode(answer->toUtf8()))
                baseline = *decoded;
        }
        if (done)
            done(baseline);
    });
}

void EngineSession::loadBriefing(const OpenPosition &position, std::function<void(std::optional<Briefing>)> done)
{
    QString ids = jsonText(position.sectorIds);
    // Keeps the argument a JSON array even where jsonText gives `null`.
    if (ids == QLatin1String("null"))
        ids = QStringLiteral("[]");
    m_core.callAsync(CoreCall::briefing, {ids, false}, this, [done = std::move(done)](CoreAnswer answer) {
        std::optional<Briefing> briefing;
        if (answer) {
            if (auto decoded = Briefing::decode(answer->toUtf8()))
                briefing = *decoded;
        }
        if (done)
            done(briefing);
    });
}
