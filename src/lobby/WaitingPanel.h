#pragma once

#include "engine/EngineSession.h"

#include <QWidget>

class QLabel;
class QProgressBar;

// Shown in place of the seat list until the catalogue and the open positions are there:
// warm-up progress, the engine's failure, or an indeterminate wait.
class WaitingPanel : public QWidget
{
    Q_OBJECT
public:
    static QString text(const EngineSession::Phase &phase);

    explicit WaitingPanel(EngineSession &session, QWidget *parent = nullptr);

    QLabel *textLabel() const { return m_text; }
    QProgressBar *bar() const { return m_bar; }

private:
    void refresh();

    EngineSession &m_session;
    QLabel *m_icon = nullptr;
    QProgressBar *m_bar = nullptr;
    QLabel *m_text = nullptr;
};
