#pragma once

#include <QObject>

#include <functional>

class QTimer;
class QWidget;

// Keeps a list still under the player's pointer. While the pointer is over the area, or a press
// is under way, the list's owner holds back a new order (hold()); the held order is handed over
// (`release`) when the pointer leaves, rests kRestMs without moving, the press ends outside
// the area, or the area hides. A click then always lands on the row drawn under the pointer.
class PointerHold : public QObject
{
    Q_OBJECT
public:
    static constexpr int kRestMs = 1500;

    // `area` is watched for the pointer's entering and leaving; `release` applies the held order.
    PointerHold(QWidget *area, std::function<void()> release);

    // A widget inside the area whose moves and presses count (rows, the scrolled column).
    void watch(QWidget *w);
    // Whether a new order has to wait.
    bool holding() const { return m_inside || m_pressing; }
    // A new order is waiting; under a pointer already at rest it shows after a rest from now.
    void hold();
    bool pending() const { return m_pending; }
    // The owner applied its order itself: nothing waits any more.
    void settle() { m_pending = false; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void releaseIf(bool when);
    void releaseLater();

    QWidget *m_area;
    std::function<void()> m_release;
    QTimer *m_rest;
    bool m_pending = false;
    bool m_inside = false;
    bool m_pressing = false;
};
