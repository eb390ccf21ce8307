#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>

class Account;
class AccountSection;
class EngineSession;
class Profile;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class QTabWidget;
class VoiceLog;

// Every preference in one place: the Settings window's six tabs, or the same sections one under
// the other on the lobby's settings page. Controls follow their owners and write straight to
// them; building or refreshing the view writes nothing.
class SettingsView : public QWidget
{
    Q_OBJECT
public:
    struct Parts
    {
        Account *account = nullptr;                  // default: the premium account
        Profile *profile = nullptr;                  // default: the shared career
        std::function<void(const QUrl &)> openURL;   // default: the desktop's browser
        std::function<void()> showAcknowledgements;  // default: the acknowledgements sheet
        VoiceLog *voiceLog = nullptr;                // default: the process's voice log
        // Default: the desktop's file manager. False when nothing could show the folder.
        std::function<bool(const QString &)> openFolder;
        // The Radio section's microphone and model rows; default the system's own.
        std::function<QWidget *()> microphoneRows;
        std::function<QWidget *()> modelRows;
    };

    static constexpr QSize windowSize{560, 460};
    static constexpr int embeddedMaxWidth = 760;

    SettingsView(EngineSession &session, bool embedded, QWidget *parent = nullptr);
    SettingsView(EngineSession &session, bool embedded, Parts parts, QWidget *parent = nullptr);

    QTabWidget *tabs() const { return m_tabs; }
    AccountSection *accountSection() const { return m_account; }
    QButtonGroup *trafficGroup() const { return m_traffic; }
    QLabel *trafficDetail() const { return m_trafficDetail; }
    QButtonGroup *paceGroup() const { return m_pace; }
    QCheckBox *radioVoices() const { return m_radioVoices; }
    QCheckBox *controllerVoices() const { return m_controllerVoices; }
    QCheckBox *vhfEffect() const { return m_vhf; }
    QSlider *volume() const { return m_volume; }
    QCheckBox *coachExpanded() const { return m_coach; }
    QPushButton *acknowledgementsButton() const { return m_acknowledgementsButton; }
    QLabel *versionValue() const { return m_version; }
    QCheckBox *voiceLogBox() const { return m_voiceLog; }
    QLabel *voiceLogCount() const { return m_voiceLogCount; }
    QPushButton *clearVoiceLog() const { return m_clearVoiceLog; }
    QPushButton *showVoiceLog() const { return m_showVoiceLog; }
    QLabel *voiceLogProblem() const { return m_voiceLogProblem; }

    // "1 call", else the count and " calls".
    static QString callsText(qsizetype count);

    // The pace offered for each segment.
    static constexpr double paces[3] = {0.85, 1.0, 1.15};

private:
    QWidget *trafficSection();
    QWidget *radioSection();
    QWidget *keysSection();
    QWidget *trainingSection();
    QWidget *aboutSection();
    void rebuildTraffic();
    void syncTraffic();
    void syncRadio();
    void syncTraining();
    void syncVoiceLog();

    EngineSession &m_session;
    Parts m_parts;
    QTabWidget *m_tabs = nullptr;
    AccountSection *m_account = nullptr;
    QButtonGroup *m_traffic = nullptr;
    QWidget *m_trafficRow = nullptr;
    QLabel *m_trafficDetail = nullptr;
    QButtonGroup *m_pace = nullptr;
    QCheckBox *m_radioVoices = nullptr;
    QCheckBox *m_controllerVoices = nullptr;
    QCheckBox *m_vhf = nullptr;
    QSlider *m_volume = nullptr;
    QCheckBox *m_coach = nullptr;
    QPushButton *m_acknowledgementsButton = nullptr;
    QLabel *m_version = nullptr;
    QCheckBox *m_voiceLog = nullptr;
    QWidget *m_voiceLogRows = nullptr;
    QLabel *m_voiceLogCount = nullptr;
    QPushButton *m_clearVoiceLog = nullptr;
    QLabel *m_voiceLogProblem = nullptr;
    QPushButton *m_showVoiceLog = nullptr;
};
