/*
 * Turns the payload held by a client message into compact JSON text. jsonString visits the
 * variant, and the lambda for the held type builds a small object tree with wrap and local.
 * Claims, releases, commands and coordination sit directly under their own key, while speed,
 * reset, mission, traffic level and schedule are nested under "localControl".
 */
#include "protocol/ClientMessage.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

// Joins the lambdas' call operators into one overload set for std::visit. A new payload type
// without a lambda of its own then fails to compile.
template<class... Ts>
struct Overloaded : Ts...
{
    using Ts::operator()...;
};

QJsonObject wrap(const char *key, const QJsonValue &value)
{
    return QJsonObject{{QLatin1StringView(key), value}};
}

// Adds the outer level: a speed of 2 becomes {"localControl":{"setSpeed":2}}.
QJsonObject local(const char *key, const QJsonValue &value)
{
    return wrap("localControl", wrap(key, value));
}

} // namespace

QString ClientMessage::jsonString() const
{
    // The writer would turn a non-finite number into null; the whole message is unwritable.
    if (const auto *s = std::get_if<SetSpeed>(&payload); s && !std::isfinite(s->speed))
        return QStringLiteral("{}");

    const QJsonObject tree = std::visit(
        Overloaded{
            [](const Claim &m) { return wrap("claim", wrap("sectorId", m.sectorId)); },
            [](const Release &m) { return wrap("release", wrap("sectorId", m.sectorId)); },
            [](const Command &m) {
                // m.json goes in as a JSON string, with its quotes escaped, so the receiver has to
                // parse that text in a second step.
                return wrap("command", QJsonObject{{QLatin1StringView("seq"), m.seq},
                                                   {QLatin1StringView("json"), m.json}});
            },
            [](const SetSpeed &m) { return local("setSpeed", m.speed); },
            [](const ResetSession &m) {
                return local("resetSession",
                             QJsonObject{{QLatin1StringView("startMinuteOfDay"), m.startMinuteOfDay},
                                         {QLatin1StringView("prewarmMinutes"), m.prewarmMinutes}});
            },
            [](const Coordinate &m) {
                return wrap("coordinate", QJsonObject{{QLatin1StringView("seq"), m.seq},
                                                      {QLatin1StringView("json"), m.json}});
            },
            [](const Mission &m) {
                return local("mission", QJsonObject{{QLatin1StringView("action"), m.action},
                                                    {QLatin1StringView("missionId"), m.missionId}});
            },
            [](const SetTrafficLevel &m) { return local("setTrafficLevel", m.level); },
            [](const SetCustomSchedule &m) { return local("setCustomSchedule", m.schedule); },
        },
        payload);
    return QString::fromUtf8(QJsonDocument(tree).toJson(QJsonDocument::Compact));
}
