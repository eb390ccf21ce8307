/*
 * Keeps the chosen input device and finds it among those present, and supplies the arithmetic for
 * a level meter. The choice is read from the settings store once, at construction, and written
 * back on each selection. Names come from the device list last handed in, while the device to
 * record from is looked up in the system afresh.
 */
#include "voice/Microphones.h"

#include "engine/SettingsStore.h"

#include <QAudioDevice>
#include <QMediaDevices>

#include <algorithm>
#include <cmath>

namespace {
const QString kSelected = QStringLiteral("ptt.microphoneUID");
}

Microphones::Microphones(SettingsStore &store, Source source, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_source(std::move(source))
{
    // Each function is filled in separately, so a caller may supply just one of them.
    if (!m_source.inputs) {
        m_source.inputs = [] {
            QList<Device> out;
            for (const QAudioDevice &d : QMediaDevices::audioInputs())
                out.append({QString::fromUtf8(d.id()), d.description()});
            return out;
        };
    }
    if (!m_source.defaultName) {
        m_source.defaultName = []() -> std::optional<QString> {
            const QAudioDevice d = QMediaDevices::defaultAudioInput();
            if (d.isNull() || d.description().isEmpty())
                return std::nullopt;
            return d.description();
        };
    }
    m_selectedUID = store.stringValue(kSelected);
}

Microphones &Microphones::shared()
{
    // Made on the first call and not destroyed at exit.
    static Microphones *mics = new Microphones(SettingsStore::instance());
    return *mics;
}

void Microphones::setDevices(const QList<Device> &devices)
{
    if (devices == m_devices)
        return;
    m_devices = devices;
    emit devicesChanged();
}

void Microphones::setSelectedUID(const QString &uid)
{
    // The value is stored even when it is the same; only the signal depends on a change.
    const bool changed = uid != m_selectedUID;
    m_selectedUID = uid;
    m_store.setValue(kSelected, uid);
    if (changed)
        emit selectedUIDChanged();
}

QString Microphones::selectedName() const
{
    // Searches the list from setDevices(), so a chosen device not in it goes by the default
    // input's name.
    for (const Device &d : m_devices)
        if (d.id == m_selectedUID)
            return d.name;
    if (const auto name = m_source.defaultName())
        return *name;
    return tr("the system's default microphone");
}

QAudioDevice Microphones::selectedDevice() const
{
    if (!m_selectedUID.isEmpty())
        for (const QAudioDevice &d : QMediaDevices::audioInputs())
            if (QString::fromUtf8(d.id()) == m_selectedUID)
                return d;
    return QMediaDevices::defaultAudioInput();
}

float Microphones::inputLevel(const float *samples, qsizetype frames)
{
    if (!samples || frames <= 0)
        return 0.0f;
    double sum = 0;
    for (qsizetype i = 0; i < frames; ++i)
        sum += double(samples[i]) * samples[i];
    // A steady 0.05 has a root mean square of 0.05 and shows as 0.4; from 0.125 up the meter is
    // full.
    return std::min(1.0f, float(std::sqrt(sum / double(frames))) * 8.0f);
}

float Microphones::nextMeterLevel(float current, float measured)
{
    // After a full 1.0, silence gives 0.85, then 0.7225, then about 0.61.
    return std::max(measured, 0.85f * current);
}
