#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QScrollArea;
class QTimer;
class QWidget;

// Keeps a list still under the player's pointer. While the pointer is over the area, or a press
// is under way, the list's owner holds back a new order (hold()); the held order is handed over
// (`release`) when the pointer leaves, rests kRestMs without moving, the press ends outside
// the area, or the area hides. A click then always lands on the row drawn under the pointer.
//
// A list whose rows scroll (keepRowsIn) shows the order held under a resting pointer with the
// row under the pointer where it was drawn: the column scrolls by what moved above it, and
// makes room above or below where it can't scroll that far; the room goes once the pointer
// leaves. A control whose face would turn into another (showsOnRest false) waits for the
// pointer to leave.
class PointerHold : public QObject
{
    Q_OBJECT
public:
    static constexpr int kRestMs = 1500;

    // `area` is watched for the pointer's entering and leaving; `release` applies the held order.
    // The hold lives as long as `owner` (the area when none).
    PointerHold(QWidget *area, std::function<void()> release, QObject *owner = nullptr);

    // A widget inside the area whose moves and presses count (rows, the scrolled column).
    void watch(QWidget *w);
    // The rows live in `scroll`'s content. `listed` answers whether a row's key is in the
    // order waiting: the row under a resting pointer that is leaving the list holds the order
    // until the pointer moves on to another or leaves.
    void keepRowsIn(QScrollArea *scroll, std::function<bool(const QString &key)> listed = {});
    // A row of that list, named by what it shows (an aircraft's id, a seat's id).
    void watchRow(QWidget *row, const QString &key);
    // Whether a pointer at rest shows the held order (true) or only its leaving does.
    void setShowsOnRest(bool shows) { m_showsOnRest = shows; }

    // Whether a new order has to wait.
    bool holding() const { return m_inside || m_pressing || pointerOver(); }
    // A new order is waiting; under a pointer already at rest it shows after a rest from now.
    void hold();
    bool pending() const { return m_pending; }
    // The owner applied its order itself: nothing waits any more.
    void settle() { m_pending = false; }
    // While `release` runs for a pointer at rest: the key of the row that stays under it.
    const std::optional<QString> &restingOn() const { return m_restingOn; }
    // How far the held rows scrolled the list to keep the row under the pointer; scrolled back
    // once nobody points at the list.
    int shifted() const { return m_shifted; }
    // Runs once the pointer left (or the area hid) and the room made for it went.
    void setOnGone(std::function<void()> gone) { m_gone = std::move(gone); }

signals:
    void shiftedChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The pointer stands over the area, seen from where it is rather than from the enter it
    // sent: none comes for a pointer left there by a menu that closed over the area.
    bool pointerOver() const;
    void rested();
    void releaseIf(bool when);
    void releaseLater();
    QWidget *rowUnderPointer() const;
    QWidget *rowNamed(const QString &key) const;
    // Scrolls, and makes room, so the named row stands `top` pixels down the viewport again.
    void keepRowAt(const QString &key, int top);
    void setRoom(int above, int below);
    // Marks the row under the pointer as the one under the mouse, and no other.
    void syncHoverLater();
    void syncHover();

    QWidget *m_area;
    std::function<void()> m_release;
    std::function<void()> m_gone;
    std::optional<QString> m_restingOn;
    int m_shifted = 0;
    QTimer *m_rest;
    bool m_pending = false;
    bool m_inside = false;
    bool m_pressing = false;
    bool m_showsOnRest = true;
    // Where the pointer was last seen over the area, in global coordinates.
    std::optional<QPoint> m_pointer;

    QPointer<QScrollArea> m_scroll;
    std::function<bool(const QString &)> m_listed;
    int m_baseTop = 0;
    int m_baseBottom = 0;
    int m_above = 0;
    int m_below = 0;
    // Rows marked under the mouse here rather than by Qt, which sends them no leave.
    QList<QPointer<QWidget>> m_hovered;
    bool m_hoverQueued = false;
};
