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

    // Without `panel` the inset's empty picture stands in until the inset is built: its one-line
    // summary of the ground frame, or "12 nm final".
    FinalRadarWindow(EngineSession &session, ScopeShared &shared, Panel panel = {}, QWidget *parent = nullptr);

    static QWidget *emptyPanel(EngineSession &session);
    // The inset's summary line for the session's latest ground frame.
    static QString summaryLine(const EngineSession &session);
};
