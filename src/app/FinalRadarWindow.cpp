#include "app/FinalRadarWindow.h"

#include "engine/EngineSession.h"
#include "radar/ScopeShared.h"
#include "tower/TowerInsetPanel.h"

#include <QVBoxLayout>

FinalRadarWindow::FinalRadarWindow(EngineSession &session, ScopeShared &shared, Panel panel, QWidget *parent)
    : ExtraWindowView(session, shared, ScopeShared::finalRadarId, parent)
{
    setObjectName(QStringLiteral("finalRadar"));
    setMinimumSize(360, 300);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    // The window is the inset: it takes the whole height the player gives the window, not
    // the set height it has in the scope's side column.
    QWidget *inset = panel ? panel(session, shared) : insetPanel(session, shared);
    inset->setMinimumHeight(0);
    inset->setMaximumHeight(QWIDGETSIZE_MAX);
    inset->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(inset, 1);
}

QString FinalRadarWindow::summaryLine(const EngineSession &session)
{
    return TowerInsetPanel::caption(session);
}

QWidget *FinalRadarWindow::insetPanel(EngineSession &session, ScopeShared &shared)
{
    return new TowerInsetPanel(
        session, [&shared] { return shared.selectedId(); },
        [&shared](const std::optional<QString> &id) { shared.setSelectedId(id); });
}
