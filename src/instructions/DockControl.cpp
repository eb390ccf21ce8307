/*
 * Builds one row of labels and buttons for the selected aircraft, in one of three kinds, and keeps
 * it current. Signals of the model and its session lead to refresh(), which reduces the state to a
 * text key, compares it with the key drawn and, on a difference, either rebuilds the row or waits
 * for the pointer to leave. rebuild() clears the layout and lets the builder of that kind read the
 * DockHandOff values again and connect the clicks, which act on the model or its session.
 */
#include "instructions/DockControl.h"

#include "instructions/Dock.h"
#include "instructions/DockHandOff.h"
#include "theme/PointerHold.h"
#include "theme/ScopeTheme.h"
#include "theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

// Returns a copy with the opacity replaced, from 0 for clear to 1 for solid, so a chip can take
// its text, faint fill (0.1) and border (0.7) from one colour.
QColor controlAlpha(const QColor &c, qreal a)
{
    QColor out = c;
    out.setAlphaF(float(a));
    return out;
}

// Common base of chips and dock buttons: it sets the behaviour and leaves text, font, height and
// style to the caller.
QPushButton *plainControlButton(QWidget *parent, const QString &objectName)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(objectName);
    b->setFocusPolicy(Qt::NoFocus); // the typed line keeps the keyboard
    b->setCursor(Qt::PointingHandCursor);
    b->setFlat(true);
    return b;
}

// The alpha is part of the text, so a change of colour alone, with the same words, still gives
// refresh() a new key and a redraw.
QString colourKey(const QColor &c)
{
    return c.name(QColor::HexArgb);
}

} // namespace

QPushButton *DockControl::statusChip(const QString &text, const QColor &colour, QWidget *parent)
{
    QPushButton *b = plainControlButton(parent, u"dockStatusChip"_s);
    b->setText(Theme::plainTitle(text));
    b->setFont(Theme::font(15, QFont::DemiBold));
    // The height comes from the dock that holds the parent; outside a dock it is the full form's.
    // With a pill of 30 the chip is 32 high, and the property below carries the same 2 for later
    // changes of form.
    b->setFixedHeight(Dock::pillHeight(parent) + 2);
    b->setProperty("dockPill", 2);
    b->setStyleSheet(u"QPushButton { color: %1; background: %2; border: 1.2px solid %3; border-radius: 9px; padding: 0 14px; }"_s
                         .arg(Theme::css(colour), Theme::css(controlAlpha(colour, 0.1)), Theme::css(controlAlpha(colour, 0.7))));
    return b;
}

QPushButton *DockControl::dockButton(const QString &title, bool prominent, const QString &objectName, QWidget *parent)
{
    QPushButton *b = plainControlButton(parent, objectName);
    b->setText(Theme::plainTitle(title));
    b->setFont(Theme::font(15, QFont::DemiBold));
    b->setFixedHeight(Dock::pillHeight(parent));
    b->setProperty("dockPill", 0); // the dock sets its height (a pill's + this) when it changes form
    // Only the plain face has a border; the fixed height above keeps both faces equally high when
    // they stand side by side, as Accept and Reject do.
    const QString face = prominent
        ? u"QPushButton { color: %1; background: %2; border: none; border-radius: 9px; padding: 0 14px; }"_s.arg(
              Theme::css(ScopeTheme::background), Theme::css(ScopeTheme::accent))
        : u"QPushButton { color: %1; background: transparent; border: 1px solid %2; border-radius: 9px; padding: 0 14px; }"_s
              .arg(Theme::css(ScopeTheme::textDim), Theme::css(ScopeTheme::lineStrong));
    b->setStyleSheet(face);
    return b;
}

DockControl::DockControl(DockModel *model, Kind kind, QWidget *parent) : QWidget(parent), m_model(model), m_kind(kind)
{
    setObjectName(kind == Kind::ownership ? u"dockOwnership"_s
                  : kind == Kind::handOff ? u"dockHandOff"_s
                                          : u"dockRelease"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kind == Kind::ownership ? 10 : 8);
    // The release control flows among the surface line's commands, and its texts differ in
    // width: it holds while the pointer is anywhere on that line, so no command moves under it.
    QWidget *area = kind == Kind::release && parent ? parent : this;
    // The callback first puts back the start value of m_shown, which matches no real key. The row
    // is then rebuilt even if the state has returned to the one drawn; otherwise the buttons
    // disabled during the wait would stay disabled.
    m_hold = new PointerHold(
        area,
        [this] {
            m_shown = QStringLiteral("\u0001");
            refresh();
        },
        this);
    m_hold->setShowsOnRest(false);
    connect(model, &DockModel::aircraftChanged, this, &DockControl::refresh);
    connect(model, &DockModel::acceptingChanged, this, &DockControl::refresh);
    // These signals include the clock, so refresh() runs often; it compares keys before it builds
    // anything, which keeps the existing buttons in place while their words stay the same.
    if (EngineSession *session = model->session()) {
        // Ownership and the relief change with the seat and the clock, not only the aircraft.
        for (auto changed : {&EngineSession::mySectorIdsChanged, &EngineSession::reliefUntilSecChanged,
                             &EngineSession::worldTimeSecChanged, &EngineSession::positionsChanged,
                             &EngineSession::sectorsChanged, &EngineSession::vfrTrafficChanged,
                             &EngineSession::catalogChanged, &EngineSession::checkedInChanged})
            connect(session, changed, this, &DockControl::refresh);
    }
    // Comes last because refresh() needs the layout and the hold made above. With a session
    // present this first call reaches rebuild() even for an empty key, and so hides a control that
    // has nothing to show.
    refresh();
}

// Composes two strings: one with what the row displays, one naming which control it is. A new text
// on the same hand-off or ownership control is redrawn at once, even under the pointer; a new
// control waits. Whatever a builder newly displays must also go into the first string, or its
// changes will not be drawn.
void DockControl::refresh()
{
    if (!m_model || !m_model->session())
        return;
    const EngineSession &session = *m_model->session();
    const AircraftState &a = m_model->aircraft();
    QString shown;
    QString face;
    switch (m_kind) {
    case Kind::ownership: {
        // The action alone is the face, so a new distance in the text, or Accept turning into
        // Accepting…, redraws without waiting, while a change to another action waits for the
        // pointer.
        const DockHandOff::Ownership o = DockHandOff::ownership(session, a);
        face = QString::number(int(o.action));
        shown = o.text + u'|' + face + u'|' + (m_model->accepting() == a.id ? u"accepting"_s : QString());
        break;
    }
    case Kind::handOff: {
        if (const std::optional<DockHandOff::Control> c = DockHandOff::control(session, a)) {
            // Each hand-off state is its own control: "Hand off" turning into "Contact" (or
            // back into "hand off again") under the pointer waits like "Recall" does.
            face = c->pending ? u"pending"_s : a.handoffState;
            shown = c->text + u'|' + colourKey(c->colour) + u'|' + face;
        }
        break;
    }
    case Kind::release: {
        // The key can leave out whether the chip takes a press, because the texts already differ
        // between the states that do and those that don't.
        if (m_model->releaseNeeded()) {
            const DockHandOff::Release r = DockHandOff::release(session, a);
            face = r.presses ? u"presses"_s : u"status"_s;
            shown = r.text + u'|' + colourKey(r.colour);
        }
        break;
    }
    }
    // Distances and countdowns enter the key as rounded text: going from 7.9 to 7.6 nm reads 8
    // both times, so nothing is rebuilt.
    if (shown == m_shown)
        return;
    const bool moves = face != m_face || m_kind == Kind::release;
    // An empty row has nothing under the pointer to protect, so a first control appears at once.
    if (moves && m_hold->holding() && layout()->count() > 0) {
        // Another control (or, on the surface line, another width) under the pointer: the one
        // drawn stays, and does nothing, until the pointer leaves.
        for (QPushButton *b : findChildren<QPushButton *>())
            b->setEnabled(false);
        // m_shown and m_face are left as they were, so later calls still compare with what is on
        // screen.
        m_hold->hold();
        return;
    }
    m_hold->settle();
    m_shown = shown;
    m_face = face;
    rebuild();
}

// Reads the session again instead of taking values from refresh(). The buttons are new objects
// each time, so they have to be shown and watched anew, and a pointer to one must not be kept
// across rebuilds.
void DockControl::rebuild()
{
    QLayout *row = layout();
    Theme::clearLayoutLater(row);
    switch (m_kind) {
    case Kind::ownership: addOwnership(); break;
    case Kind::handOff: addHandOff(); break;
    case Kind::release: addRelease(); break;
    }
    // Shown now rather than at a queued show: the dock is measured with them, and placed by that.
    for (int i = 0; i < row->count(); ++i) {
        if (QWidget *w = row->itemAt(i)->widget())
            w->show();
    }
    // An empty row hides the whole control, so it takes no room in the layout around it;
    // updateGeometry() makes that layout ask for the size again.
    setVisible(row->count() > 0);
    updateGeometry();
    // Their presses count as the pointer's work on this control.
    for (QPushButton *b : findChildren<QPushButton *>())
        m_hold->watch(b);
}

void DockControl::addOwnership()
{
    auto *row = static_cast<QHBoxLayout *>(layout());
    const EngineSession &session = *m_model->session();
    const AircraftState &a = m_model->aircraft();
    const DockHandOff::Ownership o = DockHandOff::ownership(session, a);
    QLabel *text = Theme::label(o.text, Theme::font(14), ScopeTheme::textDim, this);
    text->setObjectName(u"dockOwnershipText"_s);
    // The text's own width is ignored, so a long sentence gets what the buttons leave instead of
    // widening the row.
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    row->addWidget(text, 1, Qt::AlignVCenter);
    // The click handlers hold a guarded pointer: if the model is gone by the time of the click,
    // they do nothing.
    QPointer<DockModel> model = m_model;
    switch (o.action) {
    case DockHandOff::Action::none: break;
    case DockHandOff::Action::haveThePosition: {
        QPushButton *b = dockButton(u"I have the position"_s, true, u"dockHaveIt"_s, this);
        // The session is fetched at the click, not captured when the button is built, so both it
        // and the model are checked here.
        connect(b, &QPushButton::clicked, this, [model] {
            if (model && model->session())
                DockHandOff::haveThePosition(*model->session());
        });
        row->addWidget(b, 0, Qt::AlignVCenter);
        break;
    }
    case DockHandOff::Action::takeThisOne: {
        QPushButton *b = dockButton(u"Take this one"_s, false, u"dockTake"_s, this);
        connect(b, &QPushButton::clicked, this, [model] {
            if (model)
                model->coordinateAircraft(u"takeAircraft"_s);
        });
        row->addWidget(b, 0, Qt::AlignVCenter);
        break;
    }
    case DockHandOff::Action::acceptOrReject: {
        // The model reports the id being accepted, so the label changes for that aircraft only.
        const bool accepting = m_model->accepting() == a.id;
        QPushButton *accept = dockButton(accepting ? u"Accepting…"_s : u"Accept"_s, true, u"dockAccept"_s, this);
        connect(accept, &QPushButton::clicked, this, [model] {
            if (model)
                model->acceptHandoff();
        });
        QPushButton *reject = dockButton(u"Reject"_s, false, u"dockReject"_s, this);
        connect(reject, &QPushButton::clicked, this, [model] {
            if (model)
                model->coordinateAircraft(u"rejectHandoff"_s);
        });
        row->addWidget(accept, 0, Qt::AlignVCenter);
        row->addWidget(reject, 0, Qt::AlignVCenter);
        break;
    }
    }
}

void DockControl::addHandOff()
{
    auto *row = static_cast<QHBoxLayout *>(layout());
    // No value leaves the row empty, and rebuild() then hides the control.
    const std::optional<DockHandOff::Control> shown = DockHandOff::control(*m_model->session(), m_model->aircraft());
    if (!shown)
        return;
    const DockHandOff::Control &c = *shown;
    QPointer<DockModel> model = m_model;
    if (c.pending) {
        QLabel *waiting = Theme::label(c.text, Theme::font(15, QFont::Medium), c.colour, this);
        waiting->setObjectName(u"dockHandOffWaiting"_s);
        waiting->setWordWrap(false);
        row->addWidget(waiting, 0, Qt::AlignVCenter);
        QPushButton *recall = dockButton(u"Recall"_s, false, u"dockRecall"_s, this);
        // As high as the hand-off chip it takes over from: the tab row keeps its height, so
        // the dock's rows under it don't move when the face changes.
        recall->setFixedHeight(Dock::pillHeight(this) + 2);
        recall->setProperty("dockPill", 2);
        connect(recall, &QPushButton::clicked, this, [model] {
            if (model)
                model->coordinateAircraft(u"recallHandoff"_s);
        });
        row->addWidget(recall, 0, Qt::AlignVCenter);
        return;
    }
    QPushButton *chip = statusChip(c.text, c.colour, this);
    chip->setObjectName(u"dockHandOffButton"_s);
    // One handler serves the accepted, rejected and not yet offered states; they differ here only
    // in text and colour.
    connect(chip, &QPushButton::clicked, this, [model] {
        if (model)
            model->handOffMove();
    });
    row->addWidget(chip, 0, Qt::AlignVCenter);
}

void DockControl::addRelease()
{
    // Must stay the same test as in refresh(), where a false result gives an empty key.
    if (!m_model->releaseNeeded())
        return;
    auto *row = static_cast<QHBoxLayout *>(layout());
    const DockHandOff::Release r = DockHandOff::release(*m_model->session(), m_model->aircraft());
    QPushButton *chip = statusChip(r.text, r.colour, this);
    chip->setObjectName(u"dockReleaseButton"_s);
    // A state that only informs gets no handler, so clicking its chip sends nothing.
    if (r.presses) {
        QPointer<DockModel> model = m_model;
        connect(chip, &QPushButton::clicked, this, [model] {
            if (model)
                model->requestRelease();
        });
    }
    row->addWidget(chip, 0, Qt::AlignVCenter);
}
