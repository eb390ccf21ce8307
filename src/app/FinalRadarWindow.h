#pragma once

#include "app/ExtraWindowView.h"

#include <functional>

// The "Final Approach Radar" window: the final-approach inset on its own, sharing the selection
// with the scope.
class FinalRadarWindow : public ExtraWindowView
{
    Q_OBJECT
public:
    using Panel = std::function<QWidget *(EngineSession &, ScopeShared &)>;

    // Without `panel`: the final-approach inset, selecting in the windows' shared selection.
    FinalRadarWindow(EngineSession &session, ScopeShared &shared, Panel panel = {}, QWidget *parent = nullptr);

    static QWidget *insetPanel(EngineSession &session, ScopeShared &shared);
    // The inset's caption for the session's latest ground frame.
    static QString summaryLine(const EngineSession &session);
};
