#pragma once

#include "instructions/DockModel.h"
#include "radar/SurfaceDockLine.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class FlowLayout;
class QLabel;
class EngineSession;

// The surface line of a ground or tower seat's dock: the engine's label over its items, wrapped
// in rows. Command items are chips that preview their taxi path while the pointer is over them
// and stage their parsed command when pressed; slots hold the dock's hand-off control, its
// release control or the tower cab button. Item widgets are kept by identity across reloads
// (every press asks the line again), so the chip under the pointer is never replaced under it.
class SurfaceLineView : public QWidget
{
    Q_OBJECT
public:
    // The tower cab button of an aircraft; none while no tower cab is offered.
    using CabButton = std::function<QWidget *(EngineSession &, const AircraftState &)>;

    SurfaceLineView(DockModel *model, CabButton cabButton = {}, QWidget *parent = nullptr);

    // The widget shown for the item of this identity, if any.
    QWidget *itemWidget(const QString &id) const { return m_items.value(id); }
    // Widgets made so far for items (a reload that keeps an item makes none).
    qint64 made() const { return m_made; }

    // The chip's title: `text`, else `cmd`, else nothing.
    static QString chipTitle(const SurfaceDockLine::Item &item);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    // The wrapped rows' height at the width the line has now: the dock sizes itself by it.
    void fitRows();
    QWidget *makeItem(const SurfaceDockLine::Item &item);

    QPointer<DockModel> m_model;
    CabButton m_cabButton;
    QLabel *m_label = nullptr;
    QWidget *m_row = nullptr;
    FlowLayout *m_flow = nullptr;
    QHash<QString, QWidget *> m_items;
    QHash<QString, QString> m_kinds; // "chip" or the slot, per identity
    qint64 m_made = 0;
};
