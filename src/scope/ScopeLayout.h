#pragma once

#include "protocol/SeatKind.h"

#include <QRect>
#include <QSize>

#include <functional>
#include <optional>

// Where everything over the radar stands: from the window's size, the seat and what is open
// (sizes in), the rectangle of every control and the radar they leave open (rectangles out).
// The scope places its widgets from it and the camera frames the seat's work in it, so a
// control added here can't land on another or on the work.
struct ScopeLayout
{
    static constexpr int pad = 12;
    static constexpr int spacing = 10;
    static constexpr int bottomRowWidth = 780;     // the dock's and the command line's rows
    static constexpr int minRadarHeight = 150;     // radar kept above the room under the dock
    static constexpr int minRadarWidth = 440;      // narrower, the list and the side column take turns
    static constexpr int minSideHeight = 120;      // a side column lower than this steps aside
    static constexpr int usablePanelHeight = 240;  // a tower seat's side panel over the inset, at least
    static constexpr int insetMinHeight = 200;     // the tower inset's floor
    static constexpr int compactDockBelow = 900;   // a window lower than this gets the compact dock
    static constexpr int buttonHeight = 44;        // the traffic button and the side column's

    // A row at the bottom: its size hints.
    struct Row
    {
        QSize hint;
        int minHeight = 0;
        int room = 0; // kept over it for a line it may still show (its error line)
        int maxWidth = (1 << 24) - 1; // QWIDGETSIZE_MAX
    };

    struct DockIn
    {
        QSize hint;
        int maxWidth = bottomRowWidth;
        // Its height at a width (a wrapped line takes the height its width gives); default: the hint's.
        std::function<int(int)> heightAt;
        // Room kept under it for the rows it may still show, most wanted first: the staged
        // moves, the error line, a tab's choices.
        int staged = 0;
        int message = 0;
        int choices = 0;
        // Where its top stood last time, with the same standing rows, and whether the pointer
        // is in it: its top then stays put.
        std::optional<int> heldTop;
        bool pointerIn = false;
    };

    struct Input
    {
        QSize size;
        std::optional<SeatKind> seat;
        int toolbarHeight = 0; // 0: no toolbar

        // The docked traffic list: the player's choice (it may still give way to the side
        // column), how far it has slid in, and whether one is leaving.
        bool trafficWanted = true;
        double trafficIn = 1;
        bool trafficLeaving = false;
        int trafficButtonWidth = 120;
        QSize tools{52, 300}; // the radar tools column; empty: hidden

        // The side column (a tower seat's column, a side panel, the relief briefing), and
        // where it and the list take turns which of them shows.
        bool side = false;
        bool sideForward = false;
        int sideMinHeight = 0;
        std::optional<int> columnPanelMinHeight; // a tower seat's side panel over its inset
        std::optional<int> insetHint;            // a tower seat's final-approach inset
        int insetAbove = 0;                      // what stands over the inset in its column
        int sideButtonWidth = 120;

        QRect coach; // the mission's coach card; empty: none
    // While a mission runs, its card's width at the top right, kept out of the work area
    // before the card shows too.
    int coachWidth = 0;

        std::optional<Row> commandBar;
        int commandBarHeight = 0; // its height also while the dock stands in for it
        QSize talkBubble;
        std::optional<DockIn> dock;
        // The dock at its fullest for this seat (tab open, moves staged, an error line): the
        // camera frames the work clear of it, so an aircraft selected covers none of it.
        int dockFullest = 0;

        std::optional<QSize> notice; // the notice and score line's plate
        std::function<int(int)> noticeHeightAt;
        int downRowHeight = 0; // under the notice while the engine is down
    };

    struct Placed
    {
        QRect toolbar;
        QRect traffic;        // the list as it stands now (sliding in or out)
        QRect trafficResting; // the list in place
        QRect trafficButton;  // empty while the list shows
        QRect tools;
        QRect side;           // empty while it doesn't show
        QRect sideButton;     // the folded side column's button; empty while the column shows
        int insetHeight = 0;
        bool insetShown = false;
        QRect commandBar;
        QRect talkBubble;
        QRect dock;
        bool dockHeld = false; // its top kept where it stood
        QRect notice;
        QRect downRow;
        bool trafficShown = false;
        bool sideShown = false;
        bool compactDock = false;
        // The radar no control covers, as everything stands now.
        QRect open;
        // The same once the list has slid into its place or out.
        QRect settled;
        // The radar left open with the list at rest and only the command line at the foot:
        // where the radar picture is fitted.
        QRect rest;
        // The same with the dock at its fullest: where the seat's work (its field, its
        // airport) is framed, so a dock opening covers none of it.
        QRect work;
    };

    static Placed place(const Input &in);

    // The side panels' width at that window size.
    static int panelWidth(QSize size) { return size.width() < size.height() ? 330 : 360; }
    static bool compactDock(QSize size) { return size.height() < compactDockBelow; }
    // The traffic list and the side column don't both fit beside a usable radar: one of them
    // shows, the other folds to its button.
    static bool takeTurns(QSize size, int toolsWidth);
    // The dock at its fullest at a seat: its rows, a tab's choices open, moves staged with a
    // read-back over two lines and an error line under the typed line.
    static int dockFullest(std::optional<SeatKind> seat, bool compact);
};
