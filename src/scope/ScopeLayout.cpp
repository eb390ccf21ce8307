#include "scope/ScopeLayout.h"

#include <algorithm>
#include <cmath>
#include <utility>

bool ScopeLayout::takeTurns(QSize size, int toolsWidth)
{
    const int panel = panelWidth(size);
    const int radar = size.width() - 2 * pad - 2 * panel - toolsWidth - 3 * spacing;
    return radar < minRadarWidth;
}

int ScopeLayout::dockFullest(std::optional<SeatKind> seat, bool compact)
{
    // Measured on the tallest docks the seats show (a ground seat's surface line with its
    // release and staged taxi route; a radar seat's tab open with moves staged), each with
    // its error line, and a little over.
    const bool surface = seat == SeatKind::ground || seat == SeatKind::tower;
    if (compact)
        return surface ? 340 : 390;
    return surface ? 440 : 560;
}

ScopeLayout::Placed ScopeLayout::place(const Input &in)
{
    Placed out;
    const QSize s = in.size;
    const int w = s.width() - 2 * pad;
    out.compactDock = compactDock(s);
    int top = pad;
    if (in.toolbarHeight > 0) {
        out.toolbar = QRect(pad, top, w, in.toolbarHeight);
        top += in.toolbarHeight + spacing;
    }

    // Where the list and the side column don't both fit beside a usable radar, the one the
    // player brought forward last shows and the other folds to its button.
    const bool turns = in.trafficWanted && in.side && takeTurns(s, in.tools.isEmpty() ? 0 : in.tools.width());
    out.trafficShown = in.trafficWanted && !(turns && in.sideForward);
    const bool side = in.side && !(turns && !in.sideForward);

    int bottom = s.height() - pad;
    const QRect coach = in.coach;
    const int panel = panelWidth(s);
    const int sideLeft = s.width() - pad - panel;
    // Where the window is wide enough, the side column runs down to the window's foot and the
    // dock's and command line's rows stand beside it: the column keeps its height under the
    // coach card.
    const bool sideBeside = (side || !coach.isEmpty()) && sideLeft - spacing - pad >= bottomRowWidth;
    // A row at the bottom keeps clear of the side column standing beside it, and of the coach
    // card where the card reaches down to it.
    const auto span = [&](int rowTop, int rowBottom, int wanted) {
        int to = pad + w;
        if (sideBeside)
            to = sideLeft - spacing;
        if (!coach.isEmpty() && coach.bottom() + spacing > rowTop && coach.top() < rowBottom)
            to = std::min(to, coach.left() - spacing);
        const int width = std::max(0, std::min(wanted, to - pad));
        // Centred in the window where it can be, else as far right as the card lets it.
        const int x = std::min(pad + (w - width) / 2, to - width);
        return std::pair(std::max(pad, x), width);
    };
    int barFoot = s.height();
    if (in.commandBar) {
        const Row &row = *in.commandBar;
        // As wide as the command line's row may grow, so its prompt reads whole where it fits.
        const int rw = std::min({w, std::max(row.hint.width(), bottomRowWidth), row.maxWidth});
        const int rh = std::max(row.hint.height(), row.minHeight);
        bottom -= rh;
        const auto [x, width] = span(bottom, bottom + rh, rw);
        out.commandBar = QRect(x, bottom, width, rh);
        // Its error line coming grows it upward into room kept for it: what stands above stays.
        barFoot = bottom - row.room;
        bottom = barFoot - spacing;
        out.talkBubble = QRect(out.commandBar.left(), out.commandBar.top() - 8 - in.talkBubble.height(),
                               in.talkBubble.width(), in.talkBubble.height());
    }
    // The dock at its fullest stands from the window's foot (it carries the typed line in
    // place of the command line): the camera's work area ends above it.
    const int rowsBottom = bottom;
    const int fullestTop = in.dockFullest > 0 ? std::min(rowsBottom, s.height() - pad - in.dockFullest) : rowsBottom;
    // Where the side column doesn't run beside the rows, it takes the height over them.
    int sideKeep = minRadarHeight;
    if (side && !sideBeside)
        sideKeep = std::max({sideKeep, in.sideMinHeight,
                             in.columnPanelMinHeight ? std::max(*in.columnPanelMinHeight, usablePanelHeight) : 0});

    if (in.dock) {
        const DockIn &dock = *in.dock;
        const auto heightAt = [&dock](int width) { return dock.heightAt ? dock.heightAt(width) : dock.hint.height(); };
        const int rw = std::min({w, std::max(dock.hint.width(), bottomRowWidth), dock.maxWidth});
        const int rh = heightAt(rw);
        // Room kept under the dock for the rows it may still show: they grow it downward and
        // the tabs and cards the player is clicking stay where they are. Only where the radar
        // keeps a useful height above it; the staged moves' and the error line's room first.
        int slack = dock.staged + dock.message + dock.choices;
        if (bottom - rh - slack - spacing - top < sideKeep)
            slack = dock.staged + dock.message;
        if (bottom - rh - slack - spacing - top < sideKeep)
            slack = 0;
        int dockTop = bottom - rh - slack;
        // Its top stays where it stood while the pointer is in it, and wherever the pointer is
        // when it grows: it rises only as far as the window makes it.
        out.dockHeld = dock.heldTop && (dock.pointerIn || dockTop < *dock.heldTop);
        if (out.dockHeld)
            dockTop = std::min(*dock.heldTop, bottom - rh);
        const auto [x, width] = span(dockTop, dockTop + rh, rw);
        // Narrowed beside the coach card, a wrapped line may take one more line.
        const int height = std::max(rh, heightAt(width));
        dockTop = std::min(dockTop, bottom - height);
        out.dock = QRect(x, dockTop, width, height);
        bottom = dockTop - spacing;
    }

    const int middleHeight = std::max(0, bottom - top);
    // The list runs down to the window's foot where the rows at the bottom stand clear of it,
    // and gives way only to a row that would cover it.
    int listBottom = s.height() - pad;
    const auto under = [&](int left, int right, int rowTop) {
        if (left < pad + panel + spacing && right >= pad)
            listBottom = std::min(listBottom, rowTop - spacing);
    };
    if (!out.commandBar.isEmpty())
        under(out.commandBar.left(), out.commandBar.right(), barFoot);
    if (!out.dock.isEmpty())
        under(out.dock.left(), out.dock.right(), out.dock.top());
    const int listHeight = std::max(0, listBottom - top);
    int left = pad;
    {
        out.trafficResting = QRect(left, top, panel, listHeight);
        const double t = std::clamp(in.trafficIn, 0.0, 1.0);
        const bool listed = out.trafficShown || in.trafficLeaving;
        if (listed)
            out.traffic = QRect(left - int(std::round((1 - t) * (left + panel))), top, panel, listHeight);
        if (!out.trafficShown)
            out.trafficButton = QRect(left, top, in.trafficButtonWidth, buttonHeight);
        // The tools move along with the list as it slides.
        const double slid = listed ? t : 0.0;
        const double away = out.trafficShown ? 1 - slid : slid;
        const int list = panel + spacing;
        const int button = in.trafficButtonWidth + spacing;
        left += out.trafficShown ? int(std::round(list - away * (list - button))) : int(std::round(button + away * (list - button)));
    }
    if (!in.tools.isEmpty())
        out.tools = QRect(left, top, in.tools.width(), std::min(in.tools.height(), middleHeight));

    // The side column starts under the coach card where the card stands over it.
    const int sideTop = !coach.isEmpty() && coach.right() >= sideLeft && coach.left() < sideLeft + panel
        ? std::max(top, coach.bottom() + 1 + spacing)
        : top;
    const int sideHeight = std::max(0, (sideBeside ? s.height() - pad : bottom) - sideTop);
    if (in.insetHint) {
        // A set height: the column's layout would otherwise take an equal share from both.
        // Where even its floor doesn't fit under what stands above it it steps aside: the
        // panel the player opened comes first.
        const int room = sideHeight - in.insetAbove;
        out.insetHeight = std::max(std::min(*in.insetHint, room), insetMinHeight);
        out.insetShown = room >= insetMinHeight;
    }
    if (side) {
        // A column that can't have its smallest height steps aside rather than lie under the dock.
        out.sideShown = sideHeight >= std::min(in.sideMinHeight, minSideHeight);
        if (out.sideShown)
            out.side = QRect(sideLeft, sideTop, panel, sideHeight);
    } else if (in.side) {
        out.sideButton = QRect(s.width() - pad - in.sideButtonWidth, sideTop, in.sideButtonWidth, buttonHeight);
    }

    // The notice line lies over the radar between the left column and the right one, so a
    // score or failure line coming and going moves no list row under the pointer.
    if (in.notice) {
        const int from = left + (out.tools.isEmpty() ? 0 : out.tools.width() + spacing);
        int to = out.sideShown || !coach.isEmpty() ? s.width() - pad - panel - spacing : s.width() - pad;
        if (!out.sideButton.isEmpty())
            to = std::min(to, out.sideButton.left() - spacing);
        // The plate as wide as its line, wrapping only where the room ends.
        const int nw = std::min(std::max(to - from, 160), in.notice->width());
        const int h = in.noticeHeightAt ? in.noticeHeightAt(nw) : 0;
        out.notice = QRect(from, top, nw, h > 0 ? h : in.notice->height());
        if (in.downRowHeight > 0)
            out.downRow = QRect(from, out.notice.bottom() + 1, nw, in.downRowHeight);
    }

    // The radar left open: right of the left column, left of the right one, between the
    // toolbar and the rows at the foot.
    const auto radar = [&](const QRect &list, int foot) {
        QRect r(QPoint(0, 0), s);
        if (!out.toolbar.isEmpty())
            r.setTop(out.toolbar.bottom() + 1 + spacing);
        for (const QRect &c : {list, out.trafficButton, out.tools})
            if (!c.isEmpty())
                r.setLeft(std::max(r.left(), c.right() + 1 + spacing));
        for (const QRect &c : {coach, out.side, out.sideButton})
            if (!c.isEmpty())
                r.setRight(std::min(r.right(), c.left() - 1 - spacing));
        r.setBottom(std::min(r.bottom(), foot - 1 - spacing));
        return r;
    };
    int foot = barFoot;
    if (!out.dock.isEmpty())
        foot = std::min(foot, out.dock.top());
    out.open = radar(out.traffic, foot);
    // The tools' place with the list at rest.
    QRect restingTools = out.tools;
    if (!restingTools.isEmpty())
        restingTools.moveLeft(pad + (out.trafficShown ? panel : in.trafficButtonWidth) + spacing);
    std::swap(out.tools, restingTools);
    const QRect resting = out.trafficShown ? out.trafficResting : QRect();
    out.settled = radar(resting, foot);
    out.work = radar(resting, std::min(foot, fullestTop));
    out.rest = radar(resting, out.commandBar.isEmpty() ? s.height() - pad - in.commandBarHeight : barFoot);
    if (in.coachWidth > 0) {
        for (QRect *r : {&out.work, &out.rest})
            r->setRight(std::min(r->right(), s.width() - in.coachWidth - 1 - spacing));
    }
    std::swap(out.tools, restingTools);
    return out;
}
