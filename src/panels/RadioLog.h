#pragma once

#include "protocol/Transmission.h"
#include "theme/PanelBackground.h"

#include <QHash>
#include <QList>
#include <QUuid>

class EngineSession;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class ScrollFollow;

// The radio side panel: the session's transmissions as a transcript, newest at the bottom.
// While a position is held only its own sectors' lines show, the player's own marked "YOU";
// otherwise the newest 30 of the whole session. The header carries the held frequency and the
// switch of the spoken radio voices.
class RadioLog : public PanelBackground
{
    Q_OBJECT
public:
    static constexpr qsizetype kUnheldLimit = 30;

    explicit RadioLog(EngineSession &session, QWidget *parent = nullptr);

    // What the log lists, oldest first.
    static QList<Transmission> entries(const EngineSession &session);
    // The player's own line: a controller's, on a held sector, once the position was the player's.
    static bool isOwnLine(const Transmission &t, const EngineSession &session);
    // "YOU", the pilot's callsign, or the frequency and the callsign.
    static QString speakerLabel(const Transmission &t, bool own);

    QPushButton *voiceSwitch() const { return m_switch; }
    QScrollArea *transcript() const { return m_scroll; }
    // The row widgets in display order.
    QList<QWidget *> rows() const;

    void refresh();

private:
    void refreshSwitch();
    void scrollToEnd();

    EngineSession &m_session;
    QLabel *m_freq = nullptr;
    QPushButton *m_switch = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    ScrollFollow *m_follow = nullptr;
    QHash<QUuid, QWidget *> m_rows;
    QList<QWidget *> m_order;
    std::optional<QUuid> m_lastId;
};
