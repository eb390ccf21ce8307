// The scope screen's right-click menu of an aircraft: prepared on hover, laid out at the
// click, and the effects of its items.
#include "scope/ScopeScreen.h"

#include "theme/Theme.h"
#include "engine/EngineSession.h"
#include "instructions/DockHandOff.h"
#include "instructions/InstructionRules.h"
#include "panels/SurfaceLineView.h"
#include "radar/SurfaceDockLine.h"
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

// What one of the engine's suggested moves sends.
QList<QJsonObject> moveInstructions(const DockInfo::Move &move)
{
    if (move.kind == QLatin1String("radarContact")) {
        QList<QJsonObject> list{kind("radarContact")};
        if (move.climbVia)
            list.append(kind("climbVia"));
        return list;
    }
    if (move.item)
        return {*move.item};
    return {};
}

QJsonObject turned(qint64 heading, int degrees)
{
    return with(with(kind("heading"), "degrees", heading), "turn", degrees < 0 ? QStringLiteral("left") : QStringLiteral("right"));
}

// Reads the surface line's moves one after another as the dock reads a pressed one, then gives
// the line; a move the core can't read is left out.
void readFieldItems(EngineSession &session, const AircraftState &aircraft, QList<SurfaceDockLine::Item> rest,
                    AircraftMenu::FieldLine line, const QPointer<QObject> &context,
                    const std::function<void(AircraftMenu::FieldLine)> &done)
{
    if (!context)
        return;
    if (rest.isEmpty()) {
        done(std::move(line));
        return;
    }
    const SurfaceDockLine::Item item = rest.takeFirst();
    session.previewCommand(*item.cmd, aircraft, [&session, aircraft, rest, line, context, done, item](EngineSession::Preview preview) mutable {
        if (preview && !preview->isEmpty())
            line.items.append({SurfaceLineView::chipTitle(item), *preview});
        readFieldItems(session, aircraft, std::move(rest), std::move(line), context, done);
    });
}

// The dock's surface line for the aircraft at the player's field seat, asked as the dock asks it
// with nothing staged: its moves (not what the aircraft is doing now) and its hand-off.
void loadFieldLine(EngineSession &session, const AircraftState &aircraft, QObject *context,
                   std::function<void(std::optional<AircraftMenu::FieldLine>)> done)
{
    const auto seat = session.seatField();
    if (!seat) {
        done(std::nullopt);
        return;
    }
    const QPointer<QObject> alive(context);
    session.core().callAsync(
        CoreCall::surfaceDock, {aircraft.callsign, seat->first, DockInfo::surfaceArguments(session, aircraft, {})}, context,
        [&session, aircraft, alive, done](CoreAnswer answer) {
            const auto read = answer ? SurfaceDockLine::fromJson(answer->toUtf8())
                                     : std::expected<SurfaceDockLine, QString>(std::unexpected(QString()));
            if (!read) {
                done(std::nullopt);
                return;
            }
            AircraftMenu::FieldLine line;
            QList<SurfaceDockLine::Item> moves;
            for (const SurfaceDockLine::Item &item : read->items) {
                if (item.slot == QStringLiteral("handoff"))
                    line.handOff = true;
                else if (!item.slot && item.cmd && !item.cur.value_or(false))
                    moves.append(item);
            }
            readFieldItems(session, aircraft, moves, std::move(line), alive,
                           [done](AircraftMenu::FieldLine l) { done(std::move(l)); });
        });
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
                        loadFieldLine(m_session, aircraft, this, [this, aircraft, info](std::optional<AircraftMenu::FieldLine> field) {
                            if (m_input->menuId() != aircraft.id)
                                return;
                            m_input->setMenu(std::make_shared<const AircraftMenu>(AircraftMenu::build(m_session, aircraft, info, field)));
                        });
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
    const AircraftMenu m = now ? AircraftMenu::build(m_session, *now, prepared->info, prepared->field) : *prepared;
    const QString id = m.id;
    QPointer<ScopeScreen> self(this);

    // The line the pointed item sends, worded by the core from the same instructions, as the
    // dock words its own: an altitude to a cleared arrival reads its approach cancelled.
    const QString callsign = now ? now->callsign : m.title.section(QLatin1Char(' '), 0, 0);
    const QString idle = (m.info && !m.info->spokenCallsign.isEmpty() ? m.info->spokenCallsign : callsign) + QStringLiteral(", \u2026");
    auto *line = new QLabel(idle, &menu);
    line->setObjectName(QStringLiteral("aircraftMenuLine"));
    line->setTextFormat(Qt::PlainText);
    line->setWordWrap(true);
    line->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    line->setFont(Theme::mono(12));
    line->setContentsMargins(12, 0, 12, 6);
    // Sized for the longest lines up front: an open menu doesn't grow with its label.
    line->setFixedSize(340, QFontMetrics(line->font()).lineSpacing() * 3 + 6);
    const QPointer<QLabel> shown(line);
    using Sent = std::function<QList<QJsonObject>(ScopeScreen &, const AircraftState &)>;
    const auto preview = [self, id, shown, idle](QAction *action, const Sent &sent) {
        QObject::connect(action, &QAction::hovered, action, [self, id, shown, idle, sent] {
            if (!self || !shown)
                return;
            // Only the last item pointed at may set the line.
            const int asked = shown->property("asked").toInt() + 1;
            shown->setProperty("asked", asked);
            const auto aircraft = ScopeMenu::aircraftWithId(self->m_session, id);
            const QList<QJsonObject> list = aircraft && sent ? sent(*self, *aircraft) : QList<QJsonObject>();
            if (list.isEmpty()) {
                shown->setText(idle);
                return;
            }
            DockInfo::fetch(self->m_session, *aircraft, list, InstructionRules::waitingFlow(self->m_session, *aircraft),
                            InstructionRules::sectorLabel(self->m_session, *aircraft), shown,
                            [shown, asked, idle](std::optional<DockInfo> info) {
                                if (!shown || shown->property("asked").toInt() != asked)
                                    return;
                                shown->setText(info && !info->spoken.isEmpty() ? info->spoken : idle);
                            });
        });
    };

    // Items hold the aircraft's id, not the prepared menu: the pointer leaving the radar for
    // the popup clears that. An item that sends instructions shows its line while pointed at.
    const auto add = [self, preview](QMenu &into, const QString &title, std::function<void(ScopeScreen &)> effect,
                                     const Sent &sent = {}) {
        QAction *action = into.addAction(Theme::plainTitle(title));
        QObject::connect(action, &QAction::triggered, action, [self, effect] {
            if (self)
                effect(*self);
        });
        preview(action, sent);
        return action;
    };
    const auto listed = [](const QList<QJsonObject> &list) -> Sent {
        return [list](ScopeScreen &, const AircraftState &) { return list; };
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
            if (DockHandOff::answerOffer(s.m_session, id, true))
                s.setSelectedId(id);
        });
        add(menu, QStringLiteral("Reject Handoff"), [id](ScopeScreen &s) { DockHandOff::answerOffer(s.m_session, id, false); });
    }
    if (m.finishing) {
        menu.addSeparator();
        add(menu, QStringLiteral("Take This One"), [id](ScopeScreen &s) { ScopeMenu::takeOver(s.m_session, id); });
    }
    if (!m.mine) {
        delete line;
        return;
    }
    auto *lineAction = new QWidgetAction(&menu);
    lineAction->setObjectName(QStringLiteral("aircraftMenuLine"));
    lineAction->setDefaultWidget(line);
    menu.addAction(lineAction);

    if (!m.moves.isEmpty()) {
        menu.addSeparator();
        for (const DockInfo::Move &move : m.moves) {
            const QString text = move.why.isEmpty() ? move.label : move.label + QStringLiteral(" \u2014 ") + move.why;
            add(menu, text, [move, id](ScopeScreen &s) { s.runMove(move, id); }, listed(moveInstructions(move)));
        }
    }

    // No hand-off item while nobody is named to take the aircraft (at a field seat, while the
    // dock has none).
    if (m.handOffItem) {
        menu.addSeparator();
        add(menu, m.handOffTitle, [lookUp](ScopeScreen &s) {
            const auto aircraft = lookUp(s);
            if (aircraft && InstructionRules::canInstruct(s.m_session, *aircraft))
                ScopeMenu::handOffAircraft(s.m_session, *aircraft);
        }, [](ScopeScreen &, const AircraftState &aircraft) {
            // An offer goes over the landline; only the frequency change is said on the radio.
            return InstructionRules::handsOffToNext(aircraft)
                ? QList<QJsonObject>()
                : QList<QJsonObject>{with(kind("handoff"), "to", QStringLiteral("next"))};
        })->setEnabled(!m.handOffOffered);
        if (m.handOffOffered)
            add(menu, QStringLiteral("Recall Handoff"), coordinate(QStringLiteral("recallHandoff")));
    }

    menu.addSeparator();
    // The surface moves (a landing clearance among them at a tower seat).
    for (const AircraftMenu::GroundItem &item : m.groundItems)
        add(menu, item.title, sendTo(item.instructions), listed(item.instructions));
    if (m.onGround)
        return;
    QMenu *altitude = menu.addMenu(QStringLiteral("Altitude"));
    preview(altitude->menuAction(), {});
    const auto fillAltitudes = [add, sendTo, listed](QMenu &into, const AircraftMenu &built) {
        for (const qint64 feet : built.altitudes) {
            const QList<QJsonObject> list{with(kind("altitude"), "feet", feet)};
            add(into, InstructionRules::altitudeLabel(feet) + built.cancelsApproach, sendTo(list), listed(list));
        }
    };
    if (m.info || !now) {
        fillAltitudes(*altitude, m);
    } else {
        // Right-clicked before the engine said which levels this seat can give: the levels
        // come in with its answer, none offered before.
        altitude->addAction(QStringLiteral("Asking for the levels\u2026"))->setEnabled(false);
        const QPointer<QMenu> into(altitude);
        DockInfo::fetch(m_session, *now, {}, InstructionRules::flowOf(m_session, *now), InstructionRules::sectorLabel(m_session, *now),
                        altitude, [self, id, into, fillAltitudes](std::optional<DockInfo> info) {
                            if (!self || !into)
                                return;
                            const auto aircraft = ScopeMenu::aircraftWithId(self->m_session, id);
                            into->clear();
                            const AircraftMenu built = aircraft && info ? AircraftMenu::build(self->m_session, *aircraft, info)
                                                                        : AircraftMenu{};
                            fillAltitudes(*into, built);
                            if (into->isEmpty())
                                into->addAction(QStringLiteral("No levels to give"))->setEnabled(false);
                        });
    }

    QMenu *speed = menu.addMenu(QStringLiteral("Speed"));
    preview(speed->menuAction(), {});
    for (const int knots : AircraftMenu::kSpeeds) {
        const QList<QJsonObject> list{with(kind("speed"), "knots", knots)};
        add(*speed, QString::asprintf("%lld", qint64(knots)) + QStringLiteral(" kt"), sendTo(list), listed(list));
    }
    const QList<QJsonObject> ownSpeed{with(kind("cancel"), "what", QStringLiteral("speed"))};
    add(*speed, QStringLiteral("Own Speed"), sendTo(ownSpeed), listed(ownSpeed));

    QMenu *heading = menu.addMenu(QStringLiteral("Heading"));
    preview(heading->menuAction(), {});
    for (const int turn : {-AircraftMenu::kTurn, AircraftMenu::kTurn}) {
        const QString title = (turn < 0 ? QStringLiteral("Left ") : QStringLiteral("Right ")) + QString::number(AircraftMenu::kTurn)
            + QStringLiteral("\u00b0") + m.cancelsApproach;
        add(*heading, title, [lookUp, turn](ScopeScreen &s) {
            if (const auto aircraft = lookUp(s))
                s.turnBy(*aircraft, turn);
        }, [turn](ScopeScreen &s, const AircraftState &aircraft) {
            const auto map = s.m_session.map();
            const std::optional<qint64> to = AircraftMenu::turnedHeading(aircraft, map.get(), turn);
            return to ? QList<QJsonObject>{turned(*to, turn)} : QList<QJsonObject>();
        });
    }
    add(*heading, QStringLiteral("Fly Present Heading") + m.cancelsApproach, sendTo({kind("presentHeading")}), listed({kind("presentHeading")}));
    add(*heading, QStringLiteral("Resume Own Navigation"), sendTo({kind("resumeOwnNav")}), listed({kind("resumeOwnNav")}));

    if (m.arriving) {
        QMenu *approach = menu.addMenu(QStringLiteral("Approach"));
        preview(approach->menuAction(), {});
        for (const DockInfo::Approach &a : m.approaches) {
            const QList<QJsonObject> list{with(with(kind("approach"), "runway", a.runway), "type", a.type)};
            add(*approach, a.label, sendTo(list), listed(list));
        }
        add(*approach, QStringLiteral("Descend Via"), sendTo({kind("descendVia")}), listed({kind("descendVia")}));
    } else if (m.canClimbVia) {
        add(menu, QStringLiteral("Climb Via SID"), sendTo({kind("climbVia")}), listed({kind("climbVia")}));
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
    const QList<QJsonObject> list = moveInstructions(move);
    if (!list.isEmpty())
        instruct(list, id);
}

void ScopeScreen::turnBy(const AircraftState &aircraft, int degrees)
{
    const auto map = m_session.map();
    const std::optional<qint64> heading = AircraftMenu::turnedHeading(aircraft, map.get(), degrees);
    if (!heading)
        return;
    instruct({turned(*heading, degrees)}, aircraft.id);
}
