#pragma once

#include "career/ScheduleDraft.h"

#include <QDialog>
#include <QList>

class EngineSession;
class HourBars;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QVBoxLayout;

// The sheet in which a schedule is made or changed: airport and name, how busy, the hours, the
// arrival share and the traffic mix. Nothing is kept until "Save" or "Save and use"; Cancel and
// Escape drop the draft.
class ScheduleBuilder : public QDialog
{
    Q_OBJECT
public:
    ScheduleBuilder(EngineSession &session, const QList<ScheduleAirport> &airports, bool isNew,
                    const CustomSchedule &schedule, QWidget *parent = nullptr);

    const ScheduleDraft &draft() const { return m_draft; }
    void selectAirport(const QString &icao);
    void applyScale(double scale);
    void save(bool andUse);

    QComboBox *airportPicker() const { return m_airport; }
    QLineEdit *nameField() const { return m_name; }
    QSlider *scaleSlider() const { return m_scale; }
    QSlider *shareSlider() const { return m_share; }
    HourBars *bars() const { return m_bars; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *saveAndUseButton() const { return m_saveAndUse; }
    QList<QPushButton *> presetChips() const { return m_presets; }
    QButtonGroup *mixPicker(const QString &group) const;

private:
    void loadBaseline();
    // Every control from the draft, quietly (no control writes back while it follows).
    void sync();
    // A titled card at the end of `sections`; its content goes in the column given back,
    // `spacing` apart.
    QVBoxLayout *addSection(QVBoxLayout *sections, const QString &title, int spacing);

    EngineSession &m_session;
    ScheduleDraft m_draft;
    QLabel *m_airportLine = nullptr;
    QComboBox *m_airport = nullptr;
    QLineEdit *m_name = nullptr;
    QLabel *m_realDay = nullptr;
    QList<QPushButton *> m_presets;
    QSlider *m_scale = nullptr;
    QLabel *m_scaleLabel = nullptr;
    HourBars *m_bars = nullptr;
    QSlider *m_share = nullptr;
    QLabel *m_shareText = nullptr;
    QList<QButtonGroup *> m_mix;
    QList<QLabel *> m_counts;
    QLabel *m_summary = nullptr;
    QLabel *m_capacity = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_saveAndUse = nullptr;
};
