#pragma once

#include "protocol/CustomSchedule.h"
#include "protocol/ScheduleAirport.h"
#include "career/ScheduleBuilder.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class EngineSession;
class QPushButton;
class QVBoxLayout;

// The lobby's page of custom schedules: the real day and every stored schedule, which one is in
// use (one click chooses another), and the editor for a new or an existing schedule.
class SchedulesPane : public QWidget
{
    Q_OBJECT
public:
    explicit SchedulesPane(EngineSession &session, QWidget *parent = nullptr);

    const QList<ScheduleAirport> &airports() const { return m_airports; }
    // Opens the editor on a new schedule at Burbank, else the first airport offered.
    void newSchedule();
    void edit(const CustomSchedule &schedule);
    void duplicate(const CustomSchedule &schedule);
    // Asks before deleting; the question, while open.
    void askDelete(const CustomSchedule &schedule);
    ScheduleBuilder *editor() const { return m_editor; }
    QMessageBox *deleteQuestion() const { return m_question; }
    QPushButton *newButton() const { return m_new; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void deleteSchedule(const QString &id);
    void openEditor(const CustomSchedule &schedule, bool isNew);

    EngineSession &m_session;
    QList<ScheduleAirport> m_airports;
    bool m_asking = false;
    QPushButton *m_new = nullptr;
    QWidget *m_onlineNote = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QPointer<ScheduleBuilder> m_editor;
    QPointer<QMessageBox> m_question;
};
