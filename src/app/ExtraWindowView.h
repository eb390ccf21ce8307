#pragma once

#include <QString>
#include <QWidget>

class EngineSession;
class ScopeShared;

// What the three extra windows' views have in common: the session, the shared scope state,
// the dark ink background, and the window's on-screen flag in the shared state, which follows
// the view coming on screen and going away (a minimised window still counts as open).
class ExtraWindowView : public QWidget
{
    Q_OBJECT
public:
    ExtraWindowView(EngineSession &session, ScopeShared &shared, const QString &windowId, QWidget *parent = nullptr);
    ~ExtraWindowView() override;

    EngineSession &session() const { return m_session; }
    ScopeShared &shared() const { return m_shared; }
    const QString &windowId() const { return m_windowId; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    EngineSession &m_session;
    ScopeShared &m_shared;
    QString m_windowId;
};
