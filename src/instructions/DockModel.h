#pragma once

#include "engine/ChartsModel.h"
#include "engine/EngineSession.h"
#include "instructions/DockInfo.h"
#include "instructions/InstructionRules.h"
#include "instructions/LineReadings.h"
#include "protocol/AircraftState.h"
#include "radar/ScopeInput.h"
#include "radar/SurfaceDockLine.h"

#include <QColor>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <expected>
#include <functional>
#include <optional>


// The state, rules and core calls of the dock of one aircraft, without widgets: what it shows
// (strip rows, tab faces, choices), what is staged, what the engine offers (the "dock" answer,
// asked again only when the reload key changes) and what goes out (Transmit, the typed line,
// the next moves). Every core continuation runs with the model as its context and is dropped
// once the model was taken down or a newer load replaced it.
class DockModel : public QObject
{
    Q_OBJECT
public:
    enum class Tab { alt, spd, route, app };
    enum class Body { surface, radar, status };

    static QString rawValue(Tab tab);
    static std::optional<Tab> tabFromRaw(const QString &raw);

    // One cell of the strip: label, value and the value's colour.
    struct StripRow
    {
        QString label;
        QString value;
        QColor colour;
        friend bool operator==(const StripRow &, const StripRow &) = default;
    };

    // The face of one tab button.
    struct TabFace
    {
        Tab tab = Tab::alt;
        QString title;
        QString value;
        bool lit = false; // a move of the tab is staged
        friend bool operator==(const TabFace &, const TabFace &) = default;
    };

    // One choice of the open tab: its face and what pressing it stages.
    struct Choice
    {
        QString title;
        bool filled = false;  // the staged moves hold it
        bool current = false; // the aircraft's assignment is it
        QJsonObject move;     // empty: the choice stages nothing (no heading to turn from)
        std::optional<DockInfo::Approach> approach;
        friend bool operator==(const Choice &, const Choice &) = default;
    };

    // The now line's values; "—" for an engine number that is no number.
    struct NowLine
    {
        QString altitude;
        QString speed;
        QString heading;
        friend bool operator==(const NowLine &, const NowLine &) = default;
    };

    static const QList<qint64> &speedChoices();

    DockModel(EngineSession *session, ScopeInput *input, const AircraftState &aircraft, QObject *parent = nullptr);
    ~DockModel() override;

    EngineSession *session() const { return m_session; }
    ScopeInput *input() const { return m_input; }
    const AircraftState &aircraft() const { return m_aircraft; }

    // Re-reads the aircraft by id from the latest snapshot and reloads when the key changed.
    // False when the aircraft left the snapshot (the record stays as it was).
    bool refresh();
    // The identity of a load: a new one starts whenever it changes.
    QString reloadKey() const;
    // Loads run so far (each is one "dock" call, after the surface step when there is one).
    qint64 loads() const { return m_loads; }

    // A step before the "dock" call on ground and tower seats (by default the "surfaceDock"
    // question); it calls `next` when done.
    using SurfaceStep = std::function<void(DockModel &, std::function<void()> next)>;
    void setSurfaceStep(SurfaceStep step) { m_surfaceStep = std::move(step); }

    // The dock leaves the screen: the previews and the staged flag are cleared now, and every
    // answer still on its way is dropped, but for a typed line's: Return was pressed for this
    // aircraft, so the line still goes to it, or its failure is told through the command line.
    // For that a model owned by a parent (the dock widget) moves to the session and deletes
    // itself once its readings ended.
    void takeDown();
    bool takenDown() const { return m_takenDown; }

    // ---- What it shows ------------------------------------------------------------------
    bool canInstruct() const;
    bool isMine() const;
    Body body() const;
    bool isArrival() const;
    QString routeLine() const;
    NowLine nowLine() const;
    // The magnetic heading shown for a true heading at the aircraft's position: 1 … 360 with
    // a map, the true heading truncated without; none for a heading that is no number.
    std::optional<qint64> shownHeading(double trueHeading) const;
    std::optional<qint64> shownHeading() const { return shownHeading(m_aircraft.hdgDeg); }
    QList<StripRow> stripRows() const;
    QList<TabFace> tabFaces() const;
    QList<Choice> choices(Tab tab) const;
    const std::optional<DockInfo> &info() const { return m_info; }
    // One label per staged move: the engine's chip texts while they answer the staged list as
    // it is, else each move's kind.
    QStringList chipLabels() const;
    // The spoken read-back, while it answers the staged list as it is; else empty.
    QString readback() const;

    // The nine altitudes offered around `centre`, capped for the seat; none without a number.
    static QList<qint64> altitudeChoices(std::optional<qint64> centre, std::optional<double> altFt, bool center);
    // The heading a 20° turn from `base` stages: on a multiple of 5, 360 for north.
    static qint64 turnHeading(qint64 base, qint64 delta);
    // A whole number from an engine double; none when it is not finite or absurdly large.
    static std::optional<qint64> whole(double v);
    static std::optional<qint64> rounded(double v);

    // ---- Tabs ---------------------------------------------------------------------------
    const std::optional<Tab> &tab() const { return m_tab; }
    void toggleTab(Tab tab);

    // ---- Staging ------------------------------------------------------------------------
    const QList<InstructionRules::Staged> &staged() const { return m_staged; }
    // Stages each move: moves of its group leave, it goes last. Clears the error.
    void stageMove(const QList<QJsonObject> &moves);
    void pressChoice(const Choice &choice);
    void unstage(qsizetype index);
    void clearStaged();
    // The value under `key` of the staged move of `kind`.
    std::optional<QJsonValue> stagedValue(const QString &kind, const QString &key) const;
    std::optional<qint64> stagedWhole(const QString &kind, const QString &key) const;
    bool hasStaged(const QString &kind) const;
    // The staged moves as instruction dictionaries; those that are no object with a kind are
    // left out, never sent as an empty dictionary.
    QList<QJsonObject> stagedInstructions() const;

    // ---- Sending ------------------------------------------------------------------------
    void transmit();
    void pressMove(qsizetype index);
    // Hands off at once when it can go to the next sector; else stages the core's "ho". Nothing
    // while no controller is named to take it.
    void handOffMove();

    // ---- Typed line ---------------------------------------------------------------------
    QString lineText() const;
    void setLineText(const QString &text);
    void submitLine();
    qsizetype readingCount() const { return m_readings.count(); }
    // The line (trimmed) is being read.
    bool readsLine(const QString &line);

    // ---- Hand-offs, take-over and release ----------------------------------------------------
    // The id of the aircraft whose Accept was pressed last, until a watchdog finds the offer
    // still standing.
    const std::optional<QString> &accepting() const { return m_accepting; }
    // Accepts the offered hand-off; when the offer still stands after the watchdog's delay, the
    // error line says so and Accept shows again.
    void acceptHandoff();
    static constexpr std::chrono::milliseconds acceptWatchdog{4000};
    void setAcceptWatchdogDelay(std::chrono::milliseconds delay) { m_acceptDelay = delay; }
    // Sends {key: callsign} as coordination ("rejectHandoff", "takeAircraft", "recallHandoff").
    void coordinateAircraft(const QString &key);
    // Asks for the departure's release; refused while the relief briefing runs.
    void requestRelease();
    bool releaseNeeded() const;

    // ---- Surface line -------------------------------------------------------------------------
    const std::optional<SurfaceDockLine> &surfaceLine() const { return m_surfaceLine; }
    const std::optional<QList<double>> &hoverPath() const { return m_hoverPath; }
    const std::optional<QList<double>> &pickedPath() const { return m_pickedPath; }
    // The "surfaceDock" question for the aircraft as it stands (kind, staged, releaseNeeded).
    QString surfaceArgument() const;
    // Parses the item's command and stages it; an item without one does nothing.
    void pressSurfaceItem(const SurfaceDockLine::Item &item);
    // The pointer entered (the item) or left (none) a command of the line.
    void hoverSurfaceItem(const std::optional<SurfaceDockLine::Item> &item);
    // The taxi path the ground radar previews: the hovered one, else the staged item's, else
    // the picked one while a taxi move is staged.
    QList<double> taxiPreview() const;

    // ---- Error line ---------------------------------------------------------------------
    const std::optional<QString> &error() const { return m_error; }
    void setError(const std::optional<QString> &error);

    // ---- Previews -----------------------------------------------------------------------
    void setHoverApproach(const std::optional<DockInfo::Approach> &approach);
    void syncPreviews();
    void clearPreviews();

signals:
    void aircraftChanged();
    void bodyChanged();
    void stagedChanged();
    void tabChanged();
    void infoChanged();
    void errorChanged();
    void lineTextChanged();
    void acceptingChanged();
    void surfaceLineChanged();

private:
    void loadInfo();
    void loadSurfaceLine(std::function<void()> next);
    void setAccepting(const std::optional<QString> &id);
    void fetch(quint64 generation);
    void setStaged(const QList<InstructionRules::Staged> &staged);
    // `list` with the moves staged onto it by the one-per-group rule becomes the staged list.
    void stageOnto(QList<InstructionRules::Staged> list, const QList<QJsonObject> &moves);
    void setTab(const std::optional<Tab> &tab);
    void checkBody();
    // The continuation still belongs to this dock's aircraft and nothing took it down.
    bool live(const QString &id) const { return !m_takenDown && id == m_aircraft.id; }
    void lineDone(const QString &line);
    void lineFailed(const QString &line, const QString &message);
    void finishReading(quint64 reading);
    // The answer for `reading` still counts; one past the limit tells the line was not sent.
    bool answerCounts(quint64 reading, const QString &line);
    // Stages the typed line's moves and transmits; on a dock taken down, sends them to its
    // aircraft with what was staged without touching the screen.
    void sendWithLine(const QList<QJsonObject> &moves);
    static QList<InstructionRules::Staged> withMoves(QList<InstructionRules::Staged> list, const QList<QJsonObject> &moves);
    static QList<QJsonObject> instructionsOf(const QList<InstructionRules::Staged> &staged);
    void readSpoken(quint64 id, const QString &line, const QString &parserFailure);
    // The aircraft a line naming `callsign` goes to: one the player can instruct now; else the
    // text that says why not.
    std::expected<AircraftState, QString> namedAircraft(const QString &callsign) const;
    // The core read the line as another aircraft's: it goes to that aircraft as the command line
    // sends it, alone; what is staged here stays for this one.
    void sendToNamed(quint64 reading, const QString &line, const QString &callsign);
    bool centerSeat() const;
    QStringList stagedJson() const;

    QPointer<EngineSession> m_session;
    QPointer<ScopeInput> m_input;
    AircraftState m_aircraft;
    QList<InstructionRules::Staged> m_staged;
    std::optional<Tab> m_tab;
    QString m_ownTyped;
    std::optional<QString> m_error;
    std::optional<DockInfo> m_info;
    // The staged moves (their JSON) the info answers.
    QStringList m_infoFor;
    std::optional<DockInfo::Approach> m_hoverApproach;
    QString m_key;
    quint64 m_generation = 0;
    qint64 m_loads = 0;
    Body m_body = Body::status;
    bool m_takenDown = false;
    bool m_outlivesDock = false;
    SurfaceStep m_surfaceStep;
    LineReadings m_readings;
    std::optional<QString> m_accepting;
    std::chrono::milliseconds m_acceptDelay = acceptWatchdog;
    std::optional<SurfaceDockLine> m_surfaceLine;
    std::optional<QList<double>> m_hoverPath;
    std::optional<QList<double>> m_pickedPath;
};
