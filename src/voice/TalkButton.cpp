/*
 * Draws a press-and-hold capsule and turns left presses and releases into talk calls on the
 * session. A press sets the held flag at once and queues beginTalking(); the matching release
 * clears it and queues finishTalking(), so the button can look active before the session's state
 * has changed. Painting reads the flag, the state and the level afresh each time. The download
 * progress widget lives in the window, so moves of the button or its ancestors must reposition it.
 */
#include "voice/TalkButton.h"

#include "engine/EngineSession.h"
#include "engine/PushToTalk.h"
#include "theme/CardPicture.h"
#include "theme/ScopeTheme.h"
#include "theme/Theme.h"
#include "voice/SpeechModelProgress.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace {
constexpr int kHeight = 44;
constexpr int kPad = 14;
constexpr int kDot = 30;
constexpr int kGap = 10;

QColor withAlpha(QColor c, qreal a)
{
    c.setAlphaF(float(a));
    return c;
}
} // namespace

TalkButton::TalkButton(EngineSession &session, Selected selected, OnDeviceModel *speechModel, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_selected(std::move(selected))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    PushToTalk &ptt = session.ptt();
    for (auto signal : {&PushToTalk::stateChanged, &PushToTalk::levelChanged, &PushToTalk::keyedChanged})
        connect(&ptt, signal, this, [this] {
            updateGeometry();
            update();
        });
    if (speechModel) {
        m_progress = new SpeechModelProgress(*speechModel, this);
        placeProgress();
    }
}

// The progress widget may belong to the window by now, so it wouldn't go with the button. The
// pointer is null if the window deleted it first, and deleting null does nothing.
TalkButton::~TalkButton() { delete m_progress.data(); }

// The held flag covers the moment between a press and the queued beginTalking(), while the state
// is still idle.
bool TalkButton::active() const { return m_holding || m_session.ptt().state() == PushToTalk::State::listening; }

QString TalkButton::labelFor(int state, bool holding)
{
    switch (PushToTalk::State(state)) {
    case PushToTalk::State::idle:
        return holding ? QStringLiteral("Release to send") : QStringLiteral("Hold Space");
    case PushToTalk::State::listening:
        return QStringLiteral("Release to send");
    case PushToTalk::State::transcribing:
        return QStringLiteral("Transcribing…");
    }
    return {};
}

QString TalkButton::label() const { return labelFor(int(m_session.ptt().state()), m_holding); }

QSize TalkButton::sizeHint() const
{
    const QFontMetrics fm(Theme::font(15, QFont::DemiBold));
    // As wide as the longest label, so the capsule doesn't jump as the state changes.
    int text = 0;
    for (const char *s : {"Hold Space", "Release to send", "Transcribing…"})
        text = std::max(text, fm.horizontalAdvance(QString::fromUtf8(s)));
    // The parts beside the text add 14 + 30 + 10 + 14 = 68, so a label 100 wide gives a button of
    // 168 by 44.
    return {kPad + kDot + kGap + text + kPad, kHeight};
}

void TalkButton::paintEvent(QPaintEvent *)
{
    const bool on = active();
    const QColor fg = on ? ScopeTheme::danger : ScopeTheme::accent;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset is half the 1.5 pen, so the outline isn't cut at the widget's edge.
    const QRectF capsule = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    CardPicture::draw(p, capsule, capsule.height() / 2, on ? withAlpha(ScopeTheme::danger, 0.15) : ScopeTheme::panelSolid,
                      QPen(on ? withAlpha(ScopeTheme::danger, 0.7) : withAlpha(ScopeTheme::accent, 0.6), 1.5));

    const QPointF centre(kPad + kDot / 2.0, height() / 2.0);
    p.setPen(Qt::NoPen);
    p.setBrush(on ? ScopeTheme::danger : withAlpha(ScopeTheme::accent, 0.3));
    p.drawEllipse(centre, 6, 6);
    if (on) {
        // Drawn past the dot's 30-point frame at full level, as far as it needs.
        const qreal r = ringDiameter(m_session.ptt().level()) / 2;
        // At level 0.5 the diameter is 12 + 13 = 25, so the radius is 12.5.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(withAlpha(ScopeTheme::danger, 0.5), 2));
        p.drawEllipse(centre, r, r);
    }
    p.setFont(Theme::font(15, QFont::DemiBold));
    p.setPen(fg);
    p.drawText(QRectF(kPad + kDot + kGap, 0, width() - kPad - kDot - kGap, height()), Qt::AlignLeft | Qt::AlignVCenter,
               label());
}

void TalkButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    event->accept();
    // A press while an attempt listens or transcribes is ignored, and so is its release.
    if (m_holding || m_session.ptt().state() != PushToTalk::State::idle)
        return;
    setHolding(true);
    // The selection is read now, at the press, and kept in the call. The zero timer lets this
    // handler return before the session starts work; the session is its context, so the call still
    // runs if the button is deleted meanwhile.
    QTimer::singleShot(0, &m_session, [s = &m_session, selected = m_selected ? m_selected() : std::nullopt] {
        s->beginTalking(selected);
    });
}

void TalkButton::mouseReleaseEvent(QMouseEvent *event)
{
    // The widget keeps the pointer from the press: a release anywhere ends here.
    if (event->button() != Qt::LeftButton || !m_holding)
        return;
    event->accept();
    setHolding(false);
    // Read again here, since the selection may have changed during the hold.
    QTimer::singleShot(0, &m_session, [s = &m_session, selected = m_selected ? m_selected() : std::nullopt] {
        s->finishTalking(selected);
    });
}

void TalkButton::setHolding(bool holding)
{
    if (m_holding == holding)
        return;
    m_holding = holding;
    update();
}

void TalkButton::placeProgress()
{
    if (!m_progress)
        return;
    // Over the window, so it takes no room and isn't cut by the button's own frame.
    QWidget *host = window();
    // Reparenting hides a widget in Qt, and the filters are needed once per window, so this runs
    // only when the window changes. The window itself isn't watched: moving it doesn't shift the
    // button within it.
    if (host != this && m_progress->parentWidget() != host) {
        m_progress->setParent(host);
        m_progress->refresh();
        // Follow the button as its ancestors move.
        for (QWidget *w = parentWidget(); w && w != host; w = w->parentWidget())
            w->installEventFilter(this);
    }
    // 50 down is 6 below the 44 high capsule.
    m_progress->move(host == this ? QPoint(0, 50) : mapTo(host, QPoint(0, 50)));
    m_progress->raise();
}

bool TalkButton::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
        placeProgress();
    return QWidget::eventFilter(watched, event);
}

void TalkButton::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    placeProgress();
}

// By the time it is shown the button may sit in another window than at construction.
void TalkButton::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    placeProgress();
}
