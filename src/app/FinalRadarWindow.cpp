#include "app/FinalRadarWindow.h"

#include "theme/PanelBackground.h"
#include "theme/ScopeTheme.h"
#include "theme/Theme.h"
#include "engine/EngineSession.h"
#include "radar/ScopeShared.h"

#include <QLabel>
#include <QVBoxLayout>

FinalRadarWindow::FinalRadarWindow(EngineSession &session, ScopeShared &shared, Panel panel, QWidget *parent)
    : ExtraWindowView(session, shared, ScopeShared::finalRadarId, parent)
{
    setObjectName(QStringLiteral("finalRadar"));
    setMinimumSize(360, 300);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(panel ? panel(session, shared) : emptyPanel(session), 1);
}

QString FinalRadarWindow::summaryLine(const EngineSession &session)
{
    const QString summary = session.surfaceInfo().summary;
    return summary.isEmpty() ? QStringLiteral("12 nm final") : summary;
}

QWidget *FinalRadarWindow::emptyPanel(EngineSession &session)
{
    auto *panel = new PanelBackground;
    panel->setObjectName(QStringLiteral("towerInset"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(14, 12, 14, 12);
    // The summary comes from the engine: plain text, one line.
    auto *line = Theme::label(summaryLine(session), Theme::mono(12), ScopeTheme::textDim);
    line->setObjectName(QStringLiteral("summary"));
    line->setWordWrap(false);
    column->addWidget(line);
    column->addStretch(1);
    QObject::connect(&session, &EngineSession::surfaceInfoChanged, line,
                     [line, &session] { line->setText(summaryLine(session)); });
    return panel;
}
