#include "tower/Tower3DLayer.h"

#include "engine/EngineSession.h"
#include "theme/ScopeTheme.h"
#include "theme/Theme.h"
#include "tower/Tower3D.h"
#include "tower/Tower3DController.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

Tower3DLayer::Tower3DLayer(EngineSession &session, Tower3DController &controller,
                           std::function<std::optional<QString>()> selectedCallsign, QWidget *parent)
    : QWidget(parent), m_session(session), m_controller(&controller), m_selected(std::move(selectedCallsign))
{
    setObjectName(QStringLiteral("tower3dLayer"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (QWidget *view = controller.webView()) {
        layout->addWidget(view);
        view->show();
    } else {
        auto *none = Theme::label(QStringLiteral("This build has no 3D view."), Theme::font(15, QFont::Normal),
                                  ScopeTheme::textDim, this);
        none->setAlignment(Qt::AlignCenter);
        layout->addWidget(none);
    }
    m_timer = new QTimer(this);
    m_timer->setInterval(kIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &Tower3DLayer::tick);
}

void Tower3DLayer::tick()
{
    if (!m_controller)
        return;
    const std::optional<ServerHello> &hello = m_session.hello();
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
