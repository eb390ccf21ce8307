/*
 * Decides what the cab button offers for one aircraft and sends that choice to the session. The
 * pure function face() turns a cab snapshot and an aircraft state into label, help and payload, or
 * into none when no call fits. refresh() runs at construction and on the session's cab and
 * aircraft signals, storing the face and drawing it. A click then sends the stored payload, so
 * what goes out matches what the button last showed.
 */
#include "tower/TowerCabDockButton.h"

#include "engine/EngineSession.h"
#include "engine/TowerModel.h"
#include "radar/ScopePen.h"
#include "theme/ScopeTheme.h"
#include "theme/Theme.h"

#include <QHBoxLayout>
#include <QPushButton>

TowerCabDockButton::TowerCabDockButton(EngineSession &session, const AircraftState &aircraft, QWidget *parent)
    : QWidget(parent), m_session(session), m_aircraft(aircraft)
{
    setObjectName(QStringLiteral("towerCabButton"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_button = new QPushButton(this);
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setFont(Theme::font(16, QFont::Medium));
    row->addWidget(m_button);
    connect(m_button, &QPushButton::clicked, this, &TowerCabDockButton::send);
    connect(&session.tower(), &TowerModel::cabChanged, this, &TowerCabDockButton::refresh);
    // The aircraft moves on (taxi, take-off) while the dock stays open.
    connect(&session, &EngineSession::aircraftChanged, this, [this] {
        // The copy is renewed by id. If the aircraft is no longer in the list, the last known
        // state stays and the button is still recomputed from it.
        for (const AircraftState &a : m_session.aircraft()) {
            if (a.id == m_aircraft.id) {
                m_aircraft = a;
                break;
            }
        }
        refresh();
    });
    refresh();
}

std::optional<TowerCabDockButton::Face> TowerCabDockButton::face(const TowerCabSnapshot *cab, const AircraftState &a)
{
    // No snapshot, an aircraft without a phase, or one already taking off leaves nothing to call.
    if (!cab || a.phase.isEmpty() || a.phase == u"takeoff")
        return std::nullopt;
    // An arrival from elsewhere has no crossing departure to call.
    if (a.destination == cab->airport && a.origin != cab->airport)
        return std::nullopt;
    Face f;
    // The aircraft's own runway wins over the first of this cab's runways. With neither, value(0)
    // yields an empty string instead of failing on the empty list.
    f.runway = !a.runway.isEmpty() ? a.runway : cab->myRunways.value(0);
    const auto &res = cab->reservation;
    // The reservation must belong to this sector and either name this callsign or name none and
    // match the runway. For example, one without a callsign on runway 27 counts as claimed for an
    // aircraft on 27, but not for one on 09.
    f.claimed = res && res->sectorId == cab->mySectorId &&
                (res->callsign == a.callsign || (res->callsign.isEmpty() && res->runway == f.runway));
    const QString P = cab->partnerShortLabel;
    if (f.claimed) {
        f.label = QStringLiteral("✓ Cab: Next (") + f.runway + u')';
        f.help = P + QStringLiteral(" is holding crossing departures for ") + a.callsign + QStringLiteral(" — cancel");
        // Cancelling carries no callsign or runway, unlike the claim below.
        f.payload = {{QStringLiteral("action"), QStringLiteral("cancel")}};
    } else {
        f.label = QStringLiteral("📢 Call next ") + f.runway;
        f.help = QStringLiteral("Tell ") + P + QStringLiteral(" in the cab you are departing ") + a.callsign +
                 QStringLiteral(" on ") + f.runway + QStringLiteral(" next");
        f.payload = {{QStringLiteral("action"), QStringLiteral("claim")},
                     {QStringLiteral("callsign"), a.callsign},
                     {QStringLiteral("runway"), f.runway}};
    }
    return f;
}

void TowerCabDockButton::refresh()
{
    const std::optional<TowerCabSnapshot> &cab = m_session.tower().cab();
    m_face = face(cab ? &*cab : nullptr, m_aircraft);
    // Without a face the whole widget hides, and the button keeps its old text unseen until a face
    // returns.
    setVisible(m_face.has_value());
    if (!m_face)
        return;
    const QColor c = m_face->claimed ? ScopeTheme::good : ScopeTheme::text;
    m_button->setText(Theme::plainTitle(m_face->label));
    m_button->setToolTip(Theme::plainToolTip(m_face->help));
    m_button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 10px;"
                                           " padding: 0px 16px; min-height: 44px; max-height: 44px; }")
                                .arg(Theme::css(c), Theme::css(ScopePen::withOpacity(c, 0.07)), Theme::css(ScopePen::withOpacity(c, 0.4))));
}

void TowerCabDockButton::send()
{
    // send() is public and can be called while no face exists, so the empty case is checked here
    // too.
    if (!m_face)
        return;
    // The dock has no place for a refusal: a refused call is simply not sent.
    (void)m_session.sendTowerCab(m_face->payload);
}
