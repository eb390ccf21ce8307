#include "voice/TalkBubble.h"

#include "engine/EngineSession.h"
#include "engine/PushToTalk.h"
#include "theme/PanelBackground.h"
#include "theme/ScopeTheme.h"
#include "theme/Theme.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QPainter>

#include <algorithm>

namespace {
constexpr int kPadX = 14;
constexpr int kPadY = 10;
QFont bubbleFont() { return Theme::font(16, QFont::Medium); }

// The last result of each session and until when it is on show, whichever bubble saw it come:
// a bubble made later (the scope of a mission, the dock in the bar's place) shows it for what
// is left of its time, never afresh.
struct Showing
{
    qint64 count = 0;
    QDeadlineTimer until;
};
QHash<const EngineSession *, Showing> &showing()
{
    static QHash<const EngineSession *, Showing> results;
    return results;
}
} // namespace

std::optional<TalkBubble::Line> TalkBubble::lineFor(const Inputs &in)
{
    if (in.problem)
        return Line{*in.problem, ScopeTheme::warning};
    if (in.listening || in.keyed)
        return Line{in.liveText.isEmpty() ? QStringLiteral("Listening…") : in.liveText, ScopeTheme::text};
    if (in.showHeard && in.heardText) {
        const QString prefix = in.heardText->isEmpty() ? QString() : QStringLiteral("“") + *in.heardText + QStringLiteral("”\n");
        if (in.heardOk)
            return Line{prefix + QStringLiteral("✓ Sent"), ScopeTheme::good};
        return Line{prefix + in.heardResult, ScopeTheme::danger};
    }
    return std::nullopt;
}

TalkBubble::TalkBubble(EngineSession &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    m_fade.setDuration(fadeMs);
    m_fade.setEasingCurve(QEasingCurve::OutQuad);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_opacity = v.toDouble();
        update();
    });
    connect(&m_fade, &QVariantAnimation::finished, this, [this] {
        if (!m_leaving)
            return;
        // Faded out: now it goes, and whatever is to show by now shows.
        m_leaving = false;
        QWidget::setVisible(false);
        m_shown.reset();
        refresh();
    });
    m_hide.setSingleShot(true);
    m_hide.setTimerType(Qt::PreciseTimer);
    m_hide.setInterval(showHeardMs);
    connect(&m_hide, &QTimer::timeout, this, [this] {
        m_showHeard = false;
        refresh();
    });
    PushToTalk &ptt = session.ptt();
    connect(&ptt, &PushToTalk::stateChanged, this, [this] {
        // The old result leaves as soon as the next attempt listens.
        if (m_session.ptt().state() == PushToTalk::State::listening && m_showHeard) {
            m_showHeard = false;
            m_hide.stop();
        }
        refresh();
    });
    for (auto signal : {&PushToTalk::liveTextChanged, &PushToTalk::problemChanged, &PushToTalk::keyedChanged})
        connect(&ptt, signal, this, &TalkBubble::refresh);
    connect(&session, &EngineSession::lastHeardChanged, this, &TalkBubble::refresh);
    connect(&session, &EngineSession::heardCountChanged, this, &TalkBubble::heardCountChanged);
    // A result still on show stays for the rest of its time; an older one, or one this bubble
    // can't date, is not brought back.
    const auto it = showing().constFind(&session);
    if (it != showing().cend() && it->count == session.heardCount() && !it->until.hasExpired()) {
        m_showHeard = true;
        m_hide.start(int(it->until.remainingTime()));
    }
    refresh();
}

void TalkBubble::heardCountChanged()
{
    if (m_session.heardCount() >= 1) {
        if (!showing().contains(&m_session)) {
            const EngineSession *key = &m_session;
            QObject::connect(&m_session, &QObject::destroyed, [key] { showing().remove(key); });
        }
        Showing &now = showing()[&m_session];
        if (now.count != m_session.heardCount())
            now = Showing{m_session.heardCount(), QDeadlineTimer(showHeardMs)};
        m_showHeard = true;
        m_hide.start(int(std::max<qint64>(0, now.until.remainingTime())));
    }
    refresh();
}

std::optional<TalkBubble::Line> TalkBubble::line() const
{
    const PushToTalk &ptt = m_session.ptt();
    Inputs in;
    in.problem = ptt.problem();
    in.listening = ptt.state() == PushToTalk::State::listening;
    in.keyed = ptt.keyed();
    in.liveText = ptt.liveText();
    in.showHeard = m_showHeard;
    if (const auto &heard = m_session.lastHeard()) {
        in.heardText = heard->text;
        in.heardResult = heard->result;
        in.heardOk = heard->ok;
    }
    return lineFor(in);
}

void TalkBubble::setVisible(bool visible)
{
    m_hostShown = visible;
    // The host's own showing and hiding is at once; only the bubble's line fades.
    if (!visible) {
        m_fade.stop();
        m_leaving = false;
    }
    QWidget::setVisible(visible && m_shown);
}

void TalkBubble::fadeTo(double opacity)
{
    m_fade.stop();
    m_fade.setStartValue(m_opacity);
    m_fade.setEndValue(opacity);
    m_fade.start();
}

void TalkBubble::refresh()
{
    const auto now = line();
    if (m_hostShown && !now && m_shown && isVisible()) {
        // The line goes: it fades out first, still drawn.
        if (!m_leaving) {
            m_leaving = true;
            fadeTo(0.0);
        }
        return;
    }
    if (m_hostShown && now && (m_leaving || !isVisible())) {
        if (!isVisible())
            m_opacity = 0.0;
        m_leaving = false;
        fadeTo(1.0);
    }
    QWidget::setVisible(m_hostShown && now.has_value());
    if (now == m_shown)
        return;
    m_shown = now;
    // Grows upwards from where its host put its bottom edge.
    const QSize hint = sizeHint();
    const int bottom = y() + height();
    setGeometry(x(), bottom - hint.height(), hint.width(), hint.height());
    updateGeometry();
    update();
    emit lineChanged();
}

QRect TalkBubble::textRect(int width) const
{
    if (!m_shown)
        return {};
    const QFontMetrics fm(bubbleFont());
    return fm.boundingRect(QRect(0, 0, width, 100000), Qt::AlignLeft | Qt::TextWordWrap, m_shown->text);
}

QSize TalkBubble::sizeHint() const
{
    if (!m_shown)
        return {0, 0};
    const QRect r = textRect(maxWidth - 2 * kPadX);
    return {r.width() + 2 * kPadX, r.height() + 2 * kPadY};
}

void TalkBubble::paintEvent(QPaintEvent *)
{
    if (!m_shown)
        return;
    QPainter p(this);
    p.setOpacity(m_opacity);
    PanelBackground::paint(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    p.setFont(bubbleFont());
    p.setPen(m_shown->color);
    // Plain text, wrapped; never rich text.
    p.drawText(rect().adjusted(kPadX, kPadY, -kPadX, -kPadY), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               m_shown->text);
}
