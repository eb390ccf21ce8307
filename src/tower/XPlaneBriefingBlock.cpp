/*
 * Builds a small widget with one button and one text line, both driven by the phase of a launcher
 * it doesn't own. A click passes the stored airfield and sector to the launcher; the result comes
 * back through phaseChanged, and refresh() redraws everything from the current phase. The widget
 * keeps no phase of its own, so several blocks on one launcher agree. Clicking a failure only
 * changes the launcher's phase, and the text follows by the same signal.
 */
#include "tower/XPlaneBriefingBlock.h"

#include "engine/EngineSession.h"
#include "theme/Icons.h"
#include "theme/ScopeTheme.h"
#include "theme/Theme.h"
#include "tower/XPlaneTowerLauncher.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

XPlaneBriefingBlock::XPlaneBriefingBlock(EngineSession &session, const XPlaneTower::Target &target,
                                         XPlaneTowerLauncher &launcher, QWidget *parent)
    : QWidget(parent), m_session(session), m_target(target), m_launcher(launcher)
{
    setObjectName(QStringLiteral("xplaneBlock"));
    auto *column = new QVBoxLayout(this);
    // The top margin of 6, the spacing of 8 and the button height of 38 are repeated as plain
    // numbers in reservedHeight(); change them together.
    column->setContentsMargins(0, 6, 0, 0);
    column->setSpacing(8);
    m_button = new QPushButton(this);
    m_button->setObjectName(QStringLiteral("watchInXPlane"));
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setFont(Theme::font(15, QFont::Medium));
    m_button->setFixedHeight(38);
    m_button->setIcon(Icons::icon(QStringLiteral("binoculars"), ScopeTheme::text, 16));
    m_button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2; border-radius: 10px; }")
                                .arg(Theme::css(ScopeTheme::text), Theme::css(ScopeTheme::lineStrong)));
    // The socket URL is read at the click, not when the block is built, so an engine address that
    // changes in between is picked up.
    connect(m_button, &QPushButton::clicked, this, [this] {
        m_launcher.start(m_target.icao, m_target.sectorId, m_session.socketURL(), this);
    });
    column->addWidget(m_button);
    // The failure text comes from the hand-off (paths, server answers): plain text.
    m_line = Theme::label(QString(), Theme::font(12), ScopeTheme::textMuted, this);
    m_line->setObjectName(QStringLiteral("xplaneLine"));
    m_line->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_line->setWordWrap(true);
    // QLabel has no clicked signal, so the block watches the label's events itself in
    // eventFilter().
    m_line->installEventFilter(this);
    column->addWidget(m_line, 1);
    setFixedHeight(reservedHeight());
    connect(&m_launcher, &XPlaneTowerLauncher::phaseChanged, this, &XPlaneBriefingBlock::refresh);
    // The signal reports later changes only; the launcher may already be working or failed when
    // the block is built, so the first state is drawn here.
    refresh();
}

int XPlaneBriefingBlock::reservedHeight()
{
    // Top margin, button, spacing and three text lines: with a line spacing of 15 this gives 6 +
    // 38 + 8 + 45 = 97.
    return 6 + 38 + 8 + 3 * QFontMetrics(Theme::font(12)).lineSpacing();
}

XPlaneBriefingBlock *XPlaneBriefingBlock::forPosition(EngineSession &session, const OpenPosition &position)
{
    const std::optional<XPlaneTower::Target> target = XPlaneTower::handoffTarget(position, session.catalog());
    // The block is created without a parent, so the caller must put it in a widget or delete it.
    // The null return has to be checked.
    return target ? new XPlaneBriefingBlock(session, *target, XPlaneTowerLauncher::shared()) : nullptr;
}

void XPlaneBriefingBlock::refresh()
{
    using Kind = XPlaneTowerLauncher::Phase::Kind;
    const XPlaneTowerLauncher::Phase &phase = m_launcher.phase();
    const bool working = phase.kind == Kind::working;
    m_button->setEnabled(!working);
    // While working, the button carries the launcher's progress text. Idle and failed share the
    // last title, so a failed hand-off can be tried again with the same button.
    m_button->setText(Theme::plainTitle(working               ? phase.text
                                        : phase.kind == Kind::opened ? QStringLiteral("Open again in X-Plane")
                                                                     : QStringLiteral("Watch in X-Plane")));
    const bool failed = phase.kind == Kind::failed;
    m_line->setText(failed ? phase.text : kNote);
    // A long failure may not fit its three lines: all of it on hovering.
    m_line->setToolTip(failed ? Theme::plainToolTip(phase.text) : QString());
    // palette() gives a read-only reference, so a copy is changed and set back; only the text
    // colour differs.
    QPalette pal = m_line->palette();
    pal.setColor(QPalette::WindowText, failed ? ScopeTheme::danger : ScopeTheme::textMuted);
    m_line->setPalette(pal);
    m_line->setCursor(failed ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

bool XPlaneBriefingBlock::eventFilter(QObject *watched, QEvent *event)
{
    // Clicking the failure puts the launcher back to idle (only while it still failed).
    if (watched == m_line && event->type() == QEvent::MouseButtonRelease &&
        m_launcher.phase().kind == XPlaneTowerLauncher::Phase::Kind::failed) {
        // No refresh() here: the label is redrawn when phaseChanged arrives, as for any other
        // change of phase.
        m_launcher.setPhase(XPlaneTowerLauncher::Phase::idle());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
