#pragma once

#include "protocol/OpenPosition.h"
#include "protocol/PositionGroup.h"
#include "protocol/SeatKind.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class EngineSession;
class LobbyModel;

// The seat chooser's reading of the session and the lobby model: the rows it lists, the
// selection rules, its keys and taking a position. Nothing is cached; every value is worked
// out from the models when asked. Main thread only.
class SeatChooser
{
public:
    // One titled group of rows in the position list.
    struct Block
    {
        QString id;
        std::optional<QString> title;
        QList<OpenPosition> positions;
        bool operator==(const Block &) const = default;
    };

    // The worker of a position that another player works.
    static bool workedByHuman(const OpenPosition &position) { return position.workedBy == QLatin1String("human"); }
    // Blurb under the kind's title while browsing.
    static QString kindBlurb(SeatKind kind);

    SeatChooser(EngineSession &session, LobbyModel &model) : m_session(session), m_model(model) {}

    EngineSession &session() const { return m_session; }
    LobbyModel &model() const { return m_model; }

    // Facility groups of the model's kind; none without a catalogue.
    QList<PositionGroup> groups() const;
    QList<Block> blocks() const;
    // The rows of all blocks that can be chosen (not worked by another player), in order.
    QList<OpenPosition> selectablePositions() const;
    // The selected position among all the session's positions, unless a person works it.
    std::optional<OpenPosition> selectedPosition() const;
    // The selection as the player sees it: a row of the list that can be chosen. What Return
    // starts; none while the selected position is not listed or another player works it.
    std::optional<OpenPosition> shownSelection() const;
    // The position as the session knows it now (a row or briefing may hold an older copy).
    std::optional<OpenPosition> current(const QString &id) const;
    QList<OpenPosition> positionsOfKind(SeatKind kind) const;
    // What fills a load bar: the busiest position's count, never below 12.
    qint64 maxCount() const;
    // The search text trimmed of spaces and tabs, lower-cased.
    QString trimmedQuery() const;

    // Claims the position, or opens the sign-in sheet when the player must sign in first.
    // A position another player works now, or one no longer open, is refused silently.
    void takePosition(const OpenPosition &position) const;

    // The chooser's keys; true when handled. Return calls `onReturn` (when set) with a selection.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers, const QString &text,
                   const std::function<void()> &onReturn) const;

    // Places the player at the catalogue's featured position, once per lobby model.
    void placeAtFeatured() const;
    // Keeps the selection on a listed row: the first row when it left the list.
    void keepSelectionValid() const;

private:
    EngineSession &m_session;
    LobbyModel &m_model;
};
