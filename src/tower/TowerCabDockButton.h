#pragma once

#include "protocol/AircraftState.h"
#include "protocol/TowerCabSnapshot.h"

#include <QJsonObject>
#include <QString>
#include <QWidget>

#include <optional>

class EngineSession;
class QPushButton;

// The dock's tower cab button for one aircraft: tells the partner tower that this departure
// takes the next crossing gap, or cancels that reservation. Follows the cab snapshot and the
// aircraft's latest state; shows nothing where no call fits.
class TowerCabDockButton : public QWidget
{
    Q_OBJECT
public:
    TowerCabDockButton(EngineSession &session, const AircraftState &aircraft, QWidget *parent = nullptr);

    // What the button shows and sends for an aircraft under a snapshot; none: no button.
    struct Face
    {
        bool claimed = false;
        QString runway;
        QString label;
        QString help;
        QJsonObject payload;
    };
    static std::optional<Face> face(const TowerCabSnapshot *cab, const AircraftState &aircraft);

    QPushButton *button() const { return m_button; }
    void send();

private:
    void refresh();

    EngineSession &m_session;
    AircraftState m_aircraft;
    QPushButton *m_button = nullptr;
    std::optional<Face> m_face;
};
