/*
 * Shows the crossing arrangement with the partner tower and offers the answers that fit it. A new
 * snapshot or selection goes through refresh(), which asks the pure function state() for a line of
 * text, an optional countdown, a tint and a list of actions, then brings the widgets into step
 * with them. Bold parts of the line travel as ** markers and become markup in richLine(), after
 * escaping. A click looks its action up in the current state and perform() sends it, showing the
 * error text if one comes back. Without a snapshot the strip is hidden.
 */
#include "tower/TowerCabStrip.h"

#include "engine/EngineSession.h"
#include "lobby/FlowLayout.h"
#include "radar/ScopePen.h"
#include "theme/ScopeTheme.h"
#include "theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A reservation may carry no callsign; the line then reads "dep" in its place, so that the bold
// markers around it never enclose nothing.
QString orDep(const QString &cs)
{
    return cs.isEmpty() ? QStringLiteral("dep") : cs;
}

QJsonObject payload(const QString &action)
{
    return QJsonObject{{QStringLiteral("action"), action}};
}

// The state's dot in the header.
class Dot : public QWidget
{
public:
    explicit Dot(QWidget *parent) : QWidget(parent) { setFixedSize(7, 7); }
    // Written by refresh(), which must call update() afterwards, since assigning the field does
    // not repaint the dot.
    QColor color;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QRectF(rect()));
    }
};

// One tint gives text, fill at 10 % and border at 60 % opacity, so an action needs to carry just a
// single colour.
QString buttonStyle(const QColor &tint)
{
    return QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 8px;"
                          " padding: 0px 12px; min-height: 34px; max-height: 34px; }")
        .arg(Theme::css(tint), Theme::css(ScopePen::withOpacity(tint, 0.1)), Theme::css(ScopePen::withOpacity(tint, 0.6)));
}

} // namespace

TowerCabStrip::TowerCabStrip(EngineSession &session, const std::optional<TowerCabSnapshot> &cab,
                             const std::optional<AircraftState> &selected, QWidget *parent)
    : QWidget(parent), m_session(session), m_cab(cab), m_selected(selected)
{
    setObjectName(QStringLiteral("towerCab"));
    // The Maximum vertical policy keeps the strip from growing beyond its size hint when the
    // surrounding layout has room to spare.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    m_dot = new Dot(this);
    header->addWidget(m_dot, 0, Qt::AlignVCenter);
    QFont eyebrow = Theme::mono(11, QFont::Medium);
    eyebrow.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    auto *title = Theme::label(QStringLiteral("TOWER CAB"), eyebrow, ScopeTheme::textDim, this);
    title->setWordWrap(false);
    header->addWidget(title, 0, Qt::AlignVCenter);
    header->addStretch(1);
    // Engine texts: plain, one line.
    m_partner = Theme::label(QString(), Theme::mono(11), ScopeTheme::textMuted, this);
    m_partner->setObjectName(QStringLiteral("partner"));
    m_partner->setWordWrap(false);
    header->addWidget(m_partner, 0, Qt::AlignVCenter);
    column->addLayout(header);

    auto *status = new QHBoxLayout;
    status->setSpacing(8);
    m_line = new QLabel(this);
    m_line->setObjectName(QStringLiteral("line"));
    m_line->setTextFormat(Qt::RichText); // built from escaped pieces only (richLine)
    m_line->setWordWrap(true);
    m_line->setFont(Theme::font(15));
    m_line->setTextInteractionFlags(Qt::NoTextInteraction);
    m_line->setOpenExternalLinks(false);
    QPalette pal = m_line->palette();
    pal.setColor(QPalette::WindowText, ScopeTheme::text);
    m_line->setPalette(pal);
    status->addWidget(m_line, 1, Qt::AlignBaseline);
    m_seconds = Theme::label(QString(), Theme::mono(15, QFont::Medium), ScopeTheme::text, this);
    m_seconds->setObjectName(QStringLiteral("seconds"));
    m_seconds->setWordWrap(false);
    status->addWidget(m_seconds, 0, Qt::AlignBaseline);
    column->addLayout(status);

    m_actionsRow = new QWidget(this);
    m_actionsRow->setObjectName(QStringLiteral("actions"));
    m_flow = new FlowLayout(6, m_actionsRow);
    m_flow->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_actionsRow);

    m_errorLabel = Theme::label(QString(), Theme::font(13), ScopeTheme::danger, this);
    m_errorLabel->setObjectName(QStringLiteral("error"));
    m_errorLabel->hide();
    column->addWidget(m_errorLabel);

    // Fills the still empty labels and creates the first buttons, or hides the strip if it was
    // built without a snapshot.
    refresh();
}

void TowerCabStrip::setCab(const std::optional<TowerCabSnapshot> &cab)
{
    m_cab = cab;
    refresh();
}

void TowerCabStrip::setSelected(const std::optional<AircraftState> &selected)
{
    m_selected = selected;
    refresh();
}

QString TowerCabStrip::partnerRunways(const TowerCabSnapshot &cab)
{
    return cab.partnerRunways.isEmpty() ? QStringLiteral("—") : cab.partnerRunways.join(u'/');
}

// Falls back in steps: the next departure with its runway, as "ABC12 (27)", then its callsign
// alone when the runway is empty, then this cab's first runway, then "mine". The result becomes
// part of button labels, so a change here also replaces those buttons in refresh().
QString TowerCabStrip::myNextLabel(const TowerCabSnapshot &cab)
{
    if (cab.myNextDeparture) {
        const auto &next = *cab.myNextDeparture;
        return next.runway.isEmpty() ? next.callsign : next.callsign + QStringLiteral(" (") + next.runway + u')';
    }
    if (!cab.myRunways.isEmpty())
        return cab.myRunways.first();
    return QStringLiteral("mine");
}

// A candidate without a runway is shown with the partner's whole runway list. With ABC12 and
// runways 09 and 14 the line is "Next on **09/14**: **ABC12**". The empty default merely guards
// against a missing candidate; state() asks for this line when there is one.
QString TowerCabStrip::partnerNextLine(const TowerCabSnapshot &cab)
{
    const TowerCabSnapshot::Candidate next = cab.partnerNextDeparture.value_or(TowerCabSnapshot::Candidate{});
    const QString runway = next.runway.isEmpty() ? partnerRunways(cab) : next.runway;
    return QStringLiteral("Next on **") + runway + QStringLiteral("**: **") + next.callsign + QStringLiteral("**");
}

// The selected aircraft is named only if it is the player's own, has a phase and departs from this
// airport. Otherwise the claim goes out bare, with no callsign and no runway. A runway is never
// sent without a callsign.
QJsonObject TowerCabStrip::claimAction(const EngineSession &session, const TowerCabSnapshot &cab,
                                       const std::optional<AircraftState> &selected)
{
    QJsonObject out = payload(QStringLiteral("claim"));
    if (selected && session.isMine(*selected) && !selected->phase.isEmpty() && selected->origin == cab.airport) {
        out.insert(QStringLiteral("callsign"), selected->callsign);
        if (!selected->runway.isEmpty())
            out.insert(QStringLiteral("runway"), selected->runway);
    }
    return out;
}

// The order of the checks is the priority, and the first match returns: the partner's reservation,
// then one's own, then a hold on the partner, then the idle state. A reservation with a status
// that no branch knows falls through to the last two.
TowerCabStrip::State TowerCabStrip::state(const EngineSession &session, const TowerCabSnapshot &cab,
                                          const std::optional<AircraftState> &selected)
{
    const QString P = cab.partnerShortLabel;
    const QString R = partnerRunways(cab);
    const QString M = myNextLabel(cab);
    const QJsonObject claim = claimAction(session, cab, selected);
    const std::optional<TowerCabSnapshot::Reservation> &res = cab.reservation;
    // Both flags are false when there is no reservation, so the branches below may read res once
    // either one is true.
    const bool partners = res && res->sectorId == cab.partnerSectorId;
    const bool mine = res && res->sectorId == cab.mySectorId;
    const QString callNext = QStringLiteral("📢 Call next · ") + M;

    // The partner has announced a departure and an answer is possible: approve it, claim the gap
    // instead, or hold. The claim button carries the same payload as "Call next" in the other
    // states.
    if (partners && res->status == u"heads_up") {
        return {QStringLiteral("Planning **") + res->runway + QStringLiteral("** · **") + orDep(res->callsign) + QStringLiteral("**"),
                res->remainingSec,
                ScopeTheme::warning,
                {{QStringLiteral("✓ Go ahead"), QStringLiteral("Approve ") + P + QStringLiteral("'s crossing departure now"),
                  ScopeTheme::good, payload(QStringLiteral("approve"))},
                 {QStringLiteral("✋ I'm next (") + M + u')',
                  QStringLiteral("Wave off ") + P + QStringLiteral(" and take the next crossing gap for your runway"),
                  ScopeTheme::accent, claim},
                 {QStringLiteral("⏸ Hold"), QStringLiteral("Hold ") + P + QStringLiteral("'s crossing departures for 60 s"),
                  ScopeTheme::warning, payload(QStringLiteral("hold_partner"))}}};
    }
    // The partner's aircraft is already moving, so there is no countdown and neither approval nor
    // hold is offered, just a claim for the gap after it.
    if (partners && res->status == u"rolling") {
        return {QStringLiteral("Rolling **") + res->runway + QStringLiteral("** · **") + orDep(res->callsign) +
                    QStringLiteral("** — crossing active"),
                std::nullopt,
                ScopeTheme::warning,
                {{callNext, QStringLiteral("Claim the next departure gap after it lifts off"), ScopeTheme::accent, claim}}};
    }
    if (mine && (res->status == u"claimed" || res->status == u"rolling")) {
        const bool claimed = res->status == u"claimed";
        QString line = (claimed ? QStringLiteral("You're next on **") : QStringLiteral("Rolling **")) + res->runway + QStringLiteral("**");
        if (!res->callsign.isEmpty())
            line += QStringLiteral(" · **") + res->callsign + QStringLiteral("**");
        line += QStringLiteral(" — ") + P + QStringLiteral(" holding");
        State s{line, std::nullopt, ScopeTheme::good, {}};
        if (claimed) {
            // A remaining time of zero or less leaves the countdown out instead of showing "0s".
            if (res->remainingSec > 0)
                s.seconds = res->remainingSec;
            // Cancelling is offered for a claim but not while rolling. That state keeps an empty
            // action list, and refresh() then hides the button row.
            s.actions = {{QStringLiteral("✕ Cancel"), QStringLiteral("Release your crossing reservation"), ScopeTheme::textDim,
                          payload(QStringLiteral("cancel"))}};
        }
        return s;
    }
    // Reached when no reservation branch above has returned. A hold that is absent or has run down
    // to 0 is treated as no hold and falls through to the idle state.
    if (cab.partnerHeldSec && *cab.partnerHeldSec > 0) {
        QString line = P + QStringLiteral(" held");
        if (cab.partnerNextDeparture) {
            const auto &next = *cab.partnerNextDeparture;
            line += QStringLiteral(" · **") + next.callsign + QStringLiteral("** (") + (next.runway.isEmpty() ? R : next.runway) + u')';
        }
        return {line,
                *cab.partnerHeldSec,
                ScopeTheme::warning,
                {{QStringLiteral("▶ Resume ") + R, QStringLiteral("Let ") + P + QStringLiteral(" resume crossing departures"),
                  ScopeTheme::good, payload(QStringLiteral("resume_partner"))},
                 {callNext, QStringLiteral("Claim the next crossing departure gap"), ScopeTheme::accent, claim}}};
    }
    // The + binds tighter than the ?:, so R is appended to the "No crossing departure" text alone;
    // partnerNextLine() already contains its runway.
    return {cab.partnerNextDeparture ? partnerNextLine(cab) : QStringLiteral("No crossing departure queued on ") + R,
            std::nullopt,
            ScopeTheme::textMuted,
            {{callNext, QStringLiteral("Tell ") + P + QStringLiteral(" you are taking the next crossing departure gap"),
              ScopeTheme::accent, claim},
             {QStringLiteral("⏸ Hold ") + R, QStringLiteral("Hold ") + P + QStringLiteral("'s crossing departures for 60 s"),
              ScopeTheme::textDim, payload(QStringLiteral("hold_partner"))}}};
}

// Splitting at the markers puts the bold pieces at odd positions: "Rolling **27** · **dep**" gives
// "Rolling ", "27", " · ", "dep" and an empty tail. Properly paired markers therefore end on an
// even position, and an odd last piece means one marker has no partner: "a **b" comes out
// unchanged.
QString TowerCabStrip::richLine(const QString &line)
{
    const QStringList pieces = line.split(QStringLiteral("**"));
    QString out;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        // Escaping each piece before the tags are added keeps characters such as < in a callsign
        // as text, while the <b> tags written here still work.
        const QString piece = pieces.at(i).toHtmlEscaped();
        // An unpaired last marker stays as written.
        if (i % 2 == 1 && i == pieces.size() - 1)
            out += QStringLiteral("**") + piece;
        else
            out += i % 2 == 1 ? QStringLiteral("<b>") + piece + QStringLiteral("</b>") : piece;
    }
    return out;
}

// No error from the session clears the text of an earlier failure. refresh() leaves the error
// alone, so it stays on view through new snapshots until the next action is performed.
void TowerCabStrip::perform(const Action &action)
{
    m_error = m_session.sendTowerCab(action.action);
    m_errorLabel->setText(m_error.value_or(QString()));
    m_errorLabel->setVisible(m_error.has_value());
}

void TowerCabStrip::refresh()
{
    setVisible(m_cab.has_value());
    // Everything below dereferences the snapshot. With none, the state and buttons of the previous
    // one remain as they were, out of sight.
    if (!m_cab)
        return;
    m_state = state(m_session, *m_cab, m_selected);
    // The cast holds because the constructor puts a Dot into m_dot.
    static_cast<Dot *>(m_dot)->color = m_state.tint;
    m_dot->update();
    m_partner->setText(m_cab->partnerShortLabel + QStringLiteral(" · ") + m_cab->partnerFreq + QStringLiteral(" (") +
                       partnerRunways(*m_cab) + u')');
    m_line->setText(richLine(m_state.line));
    m_seconds->setVisible(m_state.seconds.has_value());
    if (m_state.seconds) {
        m_seconds->setText(QString::number(*m_state.seconds) + u's');
        QPalette pal = m_seconds->palette();
        pal.setColor(QPalette::WindowText, m_state.tint);
        m_seconds->setPalette(pal);
    }

    // Buttons are kept by label, so a snapshot that keeps the same answers keeps their widgets.
    QStringList labels;
    for (const Action &a : m_state.actions)
        labels.append(a.label);
    // erase() already returns the following entry, so the iterator is advanced by hand just in the
    // branch that keeps a button.
    for (auto it = m_buttons.begin(); it != m_buttons.end();) {
        if (!labels.contains(it.key())) {
            m_flow->removeWidget(it.value());
            // deleteLater() waits for the event loop, so the button is hidden at once to avoid
            // lingering on screen. The delay also means a button is not destroyed inside its own
            // clicked signal if that click leads here.
            it.value()->hide();
            it.value()->deleteLater();
            it = m_buttons.erase(it);
        } else {
            ++it;
        }
    }
    QList<QPushButton *> order;
    for (const Action &a : m_state.actions) {
        QPushButton *b = m_buttons.value(a.label);
        if (!b) {
            b = new QPushButton(Theme::plainTitle(a.label), m_actionsRow);
            b->setFocusPolicy(Qt::NoFocus);
            b->setCursor(Qt::PointingHandCursor);
            b->setFont(Theme::font(14, QFont::DemiBold));
            const QString label = a.label;
            // The handler captures the label, not the action, because a kept button can outlive
            // the payload it was created with. Selecting another of the player's departures, for
            // instance, changes the callsign in the claim while "Call next · 27" stays the same.
            // Looking the label up at click time sends the current payload, and a label no longer
            // offered sends nothing.
            connect(b, &QPushButton::clicked, this, [this, label] {
                for (const Action &now : m_state.actions) {
                    if (now.label == label) {
                        perform(now);
                        return;
                    }
                }
            });
            m_buttons.insert(a.label, b);
        }
        // Set on kept buttons too, since help and tint can change under the same label: "Call
        // next" has different help while the partner is rolling, held or idle.
        b->setToolTip(Theme::plainToolTip(a.help));
        b->setStyleSheet(buttonStyle(a.tint));
        order.append(b);
    }
    // Display order: the flow takes the buttons in the state's order.
    for (QPushButton *b : order)
        m_flow->removeWidget(b);
    // Adding appends to the flow, which is why the buttons were taken out first. A kept "Call
    // next" that stood first in the idle state thus moves behind "Resume" once the partner is
    // held.
    for (QPushButton *b : order) {
        m_flow->addWidget(b);
        b->show();
    }
    m_actionsRow->setVisible(!order.isEmpty());
    // The card behind the children is painted in the state's tint, so a new state needs a repaint
    // of the strip itself.
    update();
}

void TowerCabStrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), 14, 14);
    // A tint that is not valid, as a default QColor is, is replaced by the muted text colour.
    p.fillPath(card, ScopePen::withOpacity(m_state.tint.isValid() ? m_state.tint : ScopeTheme::textMuted, 0.06));
}
