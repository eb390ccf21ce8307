#pragma once

#include "tower/Tower3D.h"

#include <QObject>
#include <QString>

class SettingsStore;

// One 3D tower view of an airfield: the camera it shows. The page itself plugs in beneath;
// until it says it is ready nothing is sent to it.
class Tower3DController : public QObject
{
    Q_OBJECT
public:
    // The camera starts from "tower3dView" (the cab when missing or unknown).
    Tower3DController(const QString &icao, SettingsStore &store, QObject *parent = nullptr);

    static inline const QString kViewKey = QStringLiteral("tower3dView");

    QString icao() const { return m_icao; }
    bool ready() const { return m_ready; }
    Tower3D::View view() const { return m_view; }
    // Stores the camera under "tower3dView" on every call; observers hear only of a change.
    void setView(Tower3D::View view);

signals:
    void viewChanged();

protected:
    // Tells the page about the camera once it is ready; the base has no page.
    virtual void sendView(Tower3D::View view) { Q_UNUSED(view); }

private:
    QString m_icao;
    SettingsStore &m_store;
    bool m_ready = false;
    Tower3D::View m_view = Tower3D::View::tower;
};
