#pragma once

#include <utility>

#include "protocol/OpenPosition.h"
#include "protocol/SeatKind.h"

#include <QAbstractButton>
#include <QPainterPath>
#include <QStringList>
#include <QWidget>

#include <functional>

// The line-art glyph of a seat kind, drawn in a 24 × 24 grid scaled to the widget's shorter
// side from its top-left corner.
class SeatGlyph : public QWidget
{
public:
    SeatGlyph(SeatKind kind, QWidget *parent = nullptr);
    static QPainterPath figure(SeatKind kind);
    static void paint(QPainter &painter, SeatKind kind, const QSizeF &size, const QColor &color);
    void setColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SeatKind m_kind;
    QColor m_color;
};

// One large tab per seat kind across the top of the seat chooser.
class SeatTab : public QAbstractButton
{
    Q_OBJECT
public:
    struct Values
    {
        SeatKind kind = SeatKind::approach;
        bool selected = false;
        qsizetype open = 0;
        qint64 planes = 0;
        bool ready = false;
        int key = 1;
    };
    // The status line in its long form, and the short one when the long doesn't fit.
    static QString statusLong(const Values &v);
    static QString statusShort(const Values &v);

    explicit SeatTab(QWidget *parent = nullptr);
    void setValues(const Values &values);
    const Values &values() const { return m_values; }
    // The status line shown at the tab's current width.
    QString statusText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Values m_values;
};

// One row of the facility filter.
class FacilityLine : public QAbstractButton
{
    Q_OBJECT
public:
    explicit FacilityLine(QWidget *parent = nullptr);
    void setValues(const QString &name, qsizetype count, bool selected);
    QSize sizeHint() const override;
    // The name's font and text in a line `width` points wide beside its count: 14 points, a
    // point smaller at a time (down to 12) while the name doesn't fit, and only then cut.
    static std::pair<QFont, QString> nameFor(const QString &name, qsizetype count, bool selected, qreal width);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    qsizetype m_count = 0;
    bool m_selected = false;
};

// One open position in the list: name, who works it, load bar, count and frequency.
class PositionLine : public QAbstractButton
{
    Q_OBJECT
public:
    static QString workerText(const OpenPosition &position, const QStringList &fields);
    static QColor workerColor(const OpenPosition &position);
    // The filled fraction of the load bar.
    static qreal loadFraction(qint64 count, qint64 maxCount);

    explicit PositionLine(QWidget *parent = nullptr);
    void setValues(const OpenPosition &position, const QStringList &fields, qint64 maxCount, bool featured,
                   bool selected);
    const OpenPosition &position() const { return m_position; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    std::function<void()> choose;
    std::function<void()> take;

    // The name as drawn in a line `room` points wide, and whether the "START HERE" badge of a
    // featured line goes beside it or, when the name needs the room, onto the second line.
    struct NameLayout
    {
        QString label;
        bool badgeBelow = false;
    };
    static NameLayout nameLayout(const QString &label, bool featured, qreal room);
    static const QString kBadge;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    static QFont badgeFont();
    // Whether this line took the click a double click starts with: a line built between the
    // two clicks (a new order) never takes the seat.
    bool m_clicked = false;
    OpenPosition m_position;
    QStringList m_fields;
    qint64 m_maxCount = 12;
    bool m_featured = false;
    bool m_selected = false;
};
