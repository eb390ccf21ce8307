#pragma once

#include "protocol/Briefing.h"
#include "protocol/OpenPosition.h"

#include <QWidget>

#include <functional>
#include <optional>

class EngineSession;
class QLabel;
class QPushButton;
class QVBoxLayout;

// What a position involves before the player takes it: name and frequency, its sectors, the
// runways in use, arrival flows, departure procedures and notes on its airspace, and the
// button that starts the relief (or asks for a sign-in first). Inline beside the seat list,
// or as the content of a sheet. Loads the briefing from the core whenever the position changes;
// an answer for a position no longer shown is dropped.
class BriefingView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int departureLimit = 6;

    // The start button's label: "Start the relief", or "Sign in to take it".
    static QString startLabel(bool canTake);
    static QString reliefNote(bool inlineForm);
    // "Show all N SIDs" or "Show fewer"; empty when every departure fits.
    static QString departureToggleText(qsizetype departures, bool showAll);
    // The departures shown of `all`.
    static QList<Briefing::Departure> shownDepartures(const QList<Briefing::Departure> &all, bool showAll);

    // The inline form's X-Plane block for a position, or null for none. The app fills it: the
    // hand-off lives above the lobby. It goes under the start button; a position without one
    // keeps no room for it.
    using XPlaneBlock = std::function<QWidget *(EngineSession &, const OpenPosition &)>;
    static void setXPlaneBlock(XPlaneBlock block);

    BriefingView(EngineSession &session, const OpenPosition &position, std::function<void()> onStart,
                 std::function<void()> onSignIn, std::function<void()> onCancel, bool inlineForm,
                 QWidget *parent = nullptr);

    // Shows another position; a new id loads its briefing anew.
    void setPosition(const OpenPosition &position);
    const OpenPosition &position() const { return m_position; }
    bool isInline() const { return m_inline; }

    const std::optional<Briefing> &briefing() const { return m_briefing; }
    bool showPieces() const { return m_showPieces; }
    void setShowPieces(bool show);
    bool showAllDepartures() const { return m_showAllDepartures; }
    void toggleDepartures();

    // The start button: onStart when the session can take positions now, else onSignIn.
    void pressStart();
    QPushButton *startButton() const { return m_start; }
    QPushButton *cancelButton() const { return m_cancel; }
    QLabel *frequencyLine() const { return m_freqLine; }
    // The content column (header and sections).
    QWidget *content() const { return m_content; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void load();
    void rebuild();
    void refreshFrequency();
    void refreshStart();
    void refreshXPlane();
    QWidget *buildSections(const Briefing &briefing);

    EngineSession &m_session;
    OpenPosition m_position;
    // A start went out and the engine hasn't answered it yet.
    bool m_claimed = false;
    std::function<void()> m_onStart;
    std::function<void()> m_onSignIn;
    std::function<void()> m_onCancel;
    bool m_inline;
    QVBoxLayout *m_barColumn = nullptr; // the inline bar
    QWidget *m_xplane = nullptr;
    QWidget *m_xplaneSlot = nullptr; // holds m_xplane, the same height on every position

    std::optional<Briefing> m_briefing;
    bool m_showPieces = false;
    bool m_showAllDepartures = false;
    quint64 m_ticket = 0; // the load whose answer is still wanted

    QWidget *m_content = nullptr;
    QVBoxLayout *m_column = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_freqLine = nullptr;
    QWidget *m_body = nullptr;
    QPushButton *m_start = nullptr;
    QPushButton *m_cancel = nullptr;
};
