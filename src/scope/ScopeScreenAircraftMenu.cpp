// The scope screen's right-click menu of an aircraft: prepared on hover, laid out at the
// click, and the effects of its items.
#include "scope/ScopeScreen.h"

#include "theme/Theme.h"
#include "engine/EngineSession.h"
#include "instructions/InstructionRules.h"
#include "radar/ScopeInput.h"
#include "scope/AircraftMenu.h"
#include "scope/ScopeMenu.h"

#include <QAction>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QWidgetAction>

namespace {

QJsonObject kind(const char *kind)
{
    return QJsonObject{{QStringLiteral("kind"), QLatin1String(kind)}};
}

QJsonObject with(QJsonObject instruction, const char *key, const QJsonValue &value)
{
    instruction.insert(QLatin1String(key), value);
    return instruction;
}

} // namespace

void ScopeScreen::refreshAircraftMenu(const AircraftState &aircraft)
{
    DockInfo::fetch(m_session, aircraft, {}, InstructionRules::flowOf(m_session, aircraft),
                    InstructionRules::sectorLabel(m_session, aircraft), this,
                    [this, aircraft](std::optional<DockInfo> info) {
                        // The pointer may have moved on while the core worked.
                        if (!info || m_input->menuId() != aircraft.id)
                            return;
                        m_input->setMenu(std::make_shared<const AircraftMenu>(AircraftMenu::build(m_session, aircraft, info)));
                    });
}

void ScopeScreen::layOutAircraftMenu(QMenu &menu)
{
    const std::shared_ptr<const AircraftMenu> prepared = m_input->menu();
    if (!prepared)
        return;
    // Laid out from the aircraft as it is now: an offer may have lapsed, or the relief begun,
    // since the pointer reached it. The dock information asked for then is kept.
    const std::optional<AircraftState> now = ScopeMenu::aircraftWithId(m_session, prepared->id);
    const AircraftMenu m = now ? AircraftMenu::build(m_session, *now, prepared->info) : *prepared;
    const QString id = m.id;
    QPointer<ScopeScreen> self(this);

    // Items hold the aircraft's id, not the prepared menu: the pointer leaving the radar for
    // the popup clears that.
    const auto add = [self](QMenu &into, const QString &title, std::function<void(ScopeScreen &)> effect) {
        QAction *action = into.addAction(Theme::plainTitle(title));
        QObject::connect(action, &QAction::triggered, action, [self, effect] {
            if (self)
                effect(*self);
        });
        return action;
    };
    // The aircraft as it is when the item is chosen; none once it left.
    const auto lookUp = [id](ScopeScreen &s) { return ScopeMenu::aircraftWithId(s.m_session, id); };
    const auto sendTo = [id](const QList<QJsonObject> &list) {
        return [id, list](ScopeScreen &s) { s.instruct(list, id); };
    };
    // Coordination the player may still send about an aircraft they can instruct.
    const auto coordinate = [lookUp](const QString &key) {
        return [lookUp, key](ScopeScreen &s) {
            const auto aircraft = lookUp(s);
            if (aircraft && InstructionRules::canInstruct(s.m_session, *aircraft))
                s.m_session.sendCoordinate(QJsonObject{{key, aircraft->callsign}});
        };
    };

    auto *title = new QLabel(m.title, &menu);
    title->setTextFormat(Qt::PlainText);
    title->setFont(Theme::font(13, QFont::DemiBold));
    title->setContentsMargins(12, 6, 12, 6);
    auto *titleLine = new QWidgetAction(&menu);
    titleLine->setObjectName(QStringLiteral("aircraftMenuTitle"));
    titleLine->setDefaultWidget(title);
    menu.addAction(titleLine);

    add(menu, QStringLiteral("Select"), [id](ScopeScreen &s) { s.setSelectedId(id); });

    if (m.offered) {
        menu.addSeparator();
        // Answered only while the offer still stands.
        add(menu, QStringLiteral("Accept Handoff"), [id](ScopeScreen &s) {
            if (ScopeMenu::answerOffer(s.m_session, id, true))
                s.setSelectedId(id);
        });
        add(menu, QStringLiteral("Reject Handoff"), [id](ScopeScreen &s) { ScopeMenu::answerOffer(s.m_session, id, false); });
    }
    if (m.finishing) {
        menu.addSeparator();
        add(menu, QStringLiteral("Take This One"), [id](ScopeScreen &s) { ScopeMenu::takeOver(s.m_session, id); });
    }
    if (!m.mine)
        return;

    if (!m.moves.isEmpty()) {
        menu.addSeparator();
        for (const DockInfo::Move &move : m.moves) {
            const QString text = move.why.isEmpty() ? move.label : move.label + QStringLiteral(" \u2014 ") + move.why;
            add(menu, text, [move, id](ScopeScreen &s) { s.runMove(move, id); });
        }
    }

    menu.addSeparator();
    add(menu, m.handOffTitle, [lookUp](ScopeScreen &s) {
        const auto aircraft = lookUp(s);
        if (aircraft && InstructionRules::canInstruct(s.m_session, *aircraft))
            ScopeMenu::handOffAircraft(s.m_session, *aircraft);
    })->setEnabled(!m.handOffOffered);
    if (m.handOffOffered)
        add(menu, QStringLiteral("Recall Handoff"), coordinate(QStringLiteral("recallHandoff")));

    menu.addSeparator();
    QMenu *altitude = menu.addMenu(QStringLiteral("Altitude"));
    for (const qint64 feet : m.altitudes)
        add(*altitude, InstructionRules::altitudeLabel(feet) + m.cancelsApproach, sendTo({with(kind("altitude"), "feet", feet)}));

    QMenu *speed = menu.addMenu(QStringLiteral("Speed"));
    for (const int knots : AircraftMenu::kSpeeds)
        add(*speed, QString::asprintf("%lld", qint64(knots)) + QStringLiteral(" kt"), sendTo({with(kind("speed"), "knots", knots)}));
    add(*speed, QStringLiteral("Own Speed"), sendTo({with(kind("cancel"), "what", QStringLiteral("speed"))}));

    QMenu *heading = menu.addMenu(QStringLiteral("Heading"));
    for (const int turn : {-AircraftMenu::kTurn, AircraftMenu::kTurn}) {
        const QString title = (turn < 0 ? QStringLiteral("Left ") : QStringLiteral("Right ")) + QString::number(AircraftMenu::kTurn)
            + QStringLiteral("\u00b0") + m.cancelsApproach;
        add(*heading, title, [lookUp, turn](ScopeScreen &s) {
            if (const auto aircraft = lookUp(s))
                s.turnBy(*aircraft, turn);
        });
    }
    add(*heading, QStringLiteral("Fly Present Heading") + m.cancelsApproach, sendTo({kind("presentHeading")}));
    add(*heading, QStringLiteral("Resume Own Navigation"), sendTo({kind("resumeOwnNav")}));

    if (m.arriving) {
        QMenu *approach = menu.addMenu(QStringLiteral("Approach"));
        for (const DockInfo::Approach &a : m.approaches)
            add(*approach, a.label,
                sendTo({with(with(kind("approach"), "runway", a.runway), "type", a.type)}));
        add(*approach, QStringLiteral("Descend Via"), sendTo({kind("descendVia")}));
    } else if (m.canClimbVia) {
        add(menu, QStringLiteral("Climb Via SID"), sendTo({kind("climbVia")}));
    }
}

void ScopeScreen::instruct(const QList<QJsonObject> &instructions, const QString &id)
{
    // The relief may have begun, or the aircraft gone to another sector, since the menu opened.
    const std::optional<AircraftState> aircraft = ScopeMenu::aircraftWithId(m_session, id);
    if (!aircraft || !InstructionRules::canInstruct(m_session, *aircraft))
        return;
    setSelectedId(id);
    m_session.sendInstruction(instructions, *aircraft);
}

void ScopeScreen::runMove(const DockInfo::Move &move, const QString &id)
{
    if (move.kind == QLatin1String("radarContact")) {
        QList<QJsonObject> list{kind("radarContact")};
        if (move.climbVia)
            list.append(kind("climbVia"));
        instruct(list, id);
        return;
    }
    if (move.item)
        instruct({*move.item}, id);
}

void ScopeScreen::turnBy(const AircraftState &aircraft, int degrees)
{
    const auto map = m_session.map();
    const std::optional<qint64> heading = AircraftMenu::turnedHeading(aircraft, map.get(), degrees);
    if (!heading)
        return;
    instruct({with(with(kind("heading"), "degrees", *heading), "turn", degrees < 0 ? QStringLiteral("left") : QStringLiteral("right"))},
             aircraft.id);
}
