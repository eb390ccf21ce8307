#pragma once

#include <QPointF>
#include <QWidget>

class ScopeScreen;

// The radar view of a scope screen: paints the screen's frame and turns the pointer, the
// wheel and pinches over it into the screen's gestures. It lies under the screen's panels,
// so only what happens over the open radar reaches it.
class ScopeCanvas : public QWidget
{
    Q_OBJECT
public:
    explicit ScopeCanvas(ScopeScreen &screen, QWidget *parent = nullptr);

    // The factor of one wheel event (1 when it has no vertical part).
    static double wheelFactor(const QWheelEvent &event);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool event(QEvent *event) override;

private:
    ScopeScreen &m_screen;
    bool m_pressed = false;
    bool m_dragging = false;
    QPointF m_pressAt;
    double m_pinch = 1;
    QPointF m_pinchAt;
};
