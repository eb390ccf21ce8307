#pragma once

#include <QObject>
#include <QString>

class RadioChain;
class SettingsStore;

// The player's app-wide preferences, kept in the settings store. Every assignment writes the
// store (also of an unchanged value); observers hear of a change only when the value differs.
// A missing key, or a value stored as another type, reads as the default and is not written
// back. Main thread only.
class AppSettings final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString trafficLevel READ trafficLevel WRITE setTrafficLevel NOTIFY trafficLevelChanged)
    Q_PROPERTY(bool vhfEffect READ vhfEffect WRITE setVhfEffect NOTIFY vhfEffectChanged)
    Q_PROPERTY(double voicePace READ voicePace WRITE setVoicePace NOTIFY voicePaceChanged)
    Q_PROPERTY(double radioVolume READ radioVolume WRITE setRadioVolume NOTIFY radioVolumeChanged)
    Q_PROPERTY(bool controllerVoices READ controllerVoices WRITE setControllerVoices NOTIFY controllerVoicesChanged)
    Q_PROPERTY(bool coachExpanded READ coachExpanded WRITE setCoachExpanded NOTIFY coachExpandedChanged)
public:
    // Loads from `store`; writes nothing and touches no audio while loading.
    explicit AppSettings(SettingsStore &store, QObject *parent = nullptr);

    // The one instance over the process-wide store, created on first use.
    static AppSettings &shared();

    QString trafficLevel() const { return m_trafficLevel; }
    bool vhfEffect() const { return m_vhfEffect; }
    double voicePace() const { return m_voicePace; }
    double radioVolume() const { return m_radioVolume; }
    bool controllerVoices() const { return m_controllerVoices; }
    bool coachExpanded() const { return m_coachExpanded; }

    void setTrafficLevel(const QString &level);
    void setVhfEffect(bool on);
    void setVoicePace(double pace);
    void setRadioVolume(double volume);
    void setControllerVoices(bool on);
    void setCoachExpanded(bool on);

    // The audio chain that vhfEffect and radioVolume drive; none until the voice subsystem
    // registers one. Not owned.
    void setRadioChain(RadioChain *chain) { m_chain = chain; }
    RadioChain *radioChain() const { return m_chain; }
    // Gives the chain the stored VHF switch and volume (once per engine session).
    void applyRadio();

    // The volume as the chain gets it: within 0…1, the default for a value that is not a number.
    static float chainVolume(double volume);

signals:
    void trafficLevelChanged();
    void vhfEffectChanged();
    void voicePaceChanged();
    void radioVolumeChanged();
    void controllerVoicesChanged();
    void coachExpandedChanged();

private:
    SettingsStore &m_store;
    RadioChain *m_chain = nullptr;
    QString m_trafficLevel;
    bool m_vhfEffect = true;
    double m_voicePace = 1.0;
    double m_radioVolume = 1.0;
    bool m_controllerVoices = true;
    bool m_coachExpanded = true;
};
