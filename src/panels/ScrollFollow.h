#pragma once

#include <QObject>
#include <QPointer>

class QScrollArea;
class QWidget;

// Brings a row of a scroll area into view once the rows are laid out: the scroll range grows
// only after the layout catches up, so the wanted place is kept and taken again whenever the
// range changes, until the player scrolls.
class ScrollFollow : public QObject
{
    Q_OBJECT
public:
    explicit ScrollFollow(QScrollArea *area);

    // Shows `row` with its top edge at the top (`top`), or its bottom edge at the bottom.
    void show(QWidget *row, bool top);
    // Shows the end of the content.
    void toEnd() { show(nullptr, false); }

private:
    void apply();

    QScrollArea *m_area;
    QPointer<QWidget> m_row;
    bool m_top = false;
    bool m_pending = false;
};
