#pragma once

#include <QObject>
#include <QString>

#include <expected>

class RadioMixer;

// Where the mix goes: the sound card, or a renderer that tests pull by hand.
class RadioOutput : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts pulling from `mixer`; the failure is the reason for the player's log.
    virtual std::expected<void, QString> start(RadioMixer &mixer) = 0;
    virtual void stop() = 0;
    // Lets go of the mix the device holds but hasn't played yet: the line was cut and must go
    // quiet now, not after the queue. Never waits for the device.
    virtual void drop() {}

signals:
    // The output stopped without being asked (device gone, sink error). Main thread.
    void lost(const QString &reason);
    // Something the player's log should say once (how the output thread is scheduled). Main thread.
    void note(const QString &text);
};
