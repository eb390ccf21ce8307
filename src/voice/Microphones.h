#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QAudioDevice;
class SettingsStore;

// The input devices and the one Hold to Talk records from: the system default, or the device
// the player picked (kept under "ptt.microphoneUID"). Main thread.
class Microphones final : public QObject
{
    Q_OBJECT
public:
    struct Device
    {
        QString id;
        QString name;
        bool operator==(const Device &) const = default;
    };
    // Where the devices come from: the system's list and its default input's name.
    struct Source
    {
        std::function<QList<Device>()> inputs;
        std::function<std::optional<QString>()> defaultName;
    };

    explicit Microphones(SettingsStore &store, Source source = {}, QObject *parent = nullptr);
    // Over the process-wide store and the system's devices.
    static Microphones &shared();

    // A fresh list from the system.
    QList<Device> inputDevices() const { return m_source.inputs(); }
    QList<Device> devices() const { return m_devices; }
    void setDevices(const QList<Device> &devices);
    QString selectedUID() const { return m_selectedUID; }
    void setSelectedUID(const QString &uid);
    // For messages: the chosen device's name, else the default input's, else a plain phrase.
    QString selectedName() const;
    // The device to record from; the default input when the chosen one is gone.
    QAudioDevice selectedDevice() const;

    // A buffer's meter level: the root mean square of the samples × 8, at most 1.
    static float inputLevel(const float *samples, qsizetype frames);
    // A meter that jumps up at once and falls back by 0.85 a buffer.
    static float nextMeterLevel(float current, float measured);

signals:
    void devicesChanged();
    void selectedUIDChanged();

private:
    SettingsStore &m_store;
    Source m_source;
    QList<Device> m_devices;
    QString m_selectedUID;
};
