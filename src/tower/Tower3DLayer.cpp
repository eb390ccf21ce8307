/*
 * Shows the 3D tower page of a Tower3DController and feeds it from the session while the widget is
 * visible. A stacked layout holds two faces: the web view, or a plain label where there is none,
 * and a line with a button for a stopped page. The controller's stoppedChanged signal picks the
 * face, and the button asks the controller to reopen. Show and hide events start and stop a timer
 * whose tick reads the traffic, selection and hour afresh and hands them to push().
 */
#include "tower/Tower3DLayer.h"

#include "engine/EngineSession.h"
#include "theme/ScopeTheme.h"
#include "theme/Theme.h"
#include "tower/Tower3D.h"
#include "tower/Tower3DController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

Tower3DLayer::Tower3DLayer(EngineSession &session, Tower3DController &controller,
                           std::function<std::optional<QString>()> selectedCallsign, QWidget *parent)
    : QWidget(parent), m_session(session), m_controller(&controller), m_selected(std::move(selectedCallsign))
{
    setObjectName(QStringLiteral("tower3dLayer"));
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    // Either branch adds one widget before the stopped line, so the normal face sits at index 0,
    // which showStopped() relies on.
    if (QWidget *view = controller.webView()) {
        m_view = view;
        // Adding the view to the layout makes it a child of this layer, so it is destroyed along
        // with the layer.
        m_stack->addWidget(view);
        view->show();
    } else {
        auto *none = Theme::label(QStringLiteral("This build has no 3D view."), Theme::font(15, QFont::Normal),
                                  ScopeTheme::textDim, this);
        none->setAlignment(Qt::AlignCenter);
        m_stack->addWidget(none);
    }

    // In place of a page whose renderer is gone: one line and the way back. The scope around
    // it goes on working.
    m_stoppedLine = new QWidget(this);
    m_stoppedLine->setObjectName(QStringLiteral("tower3dStopped"));
    Theme::fill(m_stoppedLine, ScopeTheme::background);
    auto *column = new QVBoxLayout(m_stoppedLine);
    column->addStretch(1);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    row->addStretch(1);
    auto *text = Theme::label(kStoppedText, Theme::font(15, QFont::Normal), ScopeTheme::textDim, m_stoppedLine);
    text->setWordWrap(false);
    row->addWidget(text);
    m_reopen = new QPushButton(kReopenText, m_stoppedLine);
    m_reopen->setObjectName(QStringLiteral("tower3dReopen"));
    m_reopen->setCursor(Qt::PointingHandCursor);
    m_reopen->setFont(Theme::font(15, QFont::Medium));
    m_reopen->setFixedHeight(34);
    m_reopen->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; "
                                           "border-radius: 8px; padding: 0 14px; }")
                                .arg(Theme::css(ScopeTheme::accent), Theme::css(ScopeTheme::accentSoft),
                                     Theme::css(ScopeTheme::lineStrong)));
    row->addWidget(m_reopen);
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
    m_stack->addWidget(m_stoppedLine);
    connect(m_reopen, &QPushButton::clicked, this, [this] {
        // The controller is held in a QPointer, so a click after its destruction finds null and
        // does nothing.
        if (m_controller)
            m_controller->reopen();
    });
    connect(&controller, &Tower3DController::stoppedChanged, this, [this] {
        showStopped(m_controller && m_controller->stopped());
    });
    // The page may have stopped before this layer connected to the signal, so the current state is
    // read once here.
    showStopped(controller.stopped());
    m_timer = new QTimer(this);
    // 1000 / 34 is about 29.4 ticks a second, just under the limit of 30.
    m_timer->setInterval(kIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &Tower3DLayer::tick);
}

void Tower3DLayer::showStopped(bool stopped)
{
    if (stopped)
        m_stack->setCurrentWidget(m_stoppedLine);
    else
        m_stack->setCurrentIndex(0);
}

void Tower3DLayer::tick()
{
    if (!m_controller)
        return;
    const std::optional<ServerHello> &hello = m_session.hello();
    // Before a hello has arrived there is no start minute, and hourOfDay() is told so with none
    // rather than with a made-up 0.
    const double hour = Tower3D::hourOfDay(m_session.worldTimeSec(),
                                           hello ? std::optional(hello->startMinuteOfDay) : std::nullopt);
    m_controller->push(m_session.aircraft(), m_selected ? m_selected() : std::nullopt, hour);
}

void Tower3DLayer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer->start();
}

void Tower3DLayer::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer->stop();
}
