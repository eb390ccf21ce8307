#pragma once

#include "missions/MissionReports.h"
#include "protocol/Mission.h"
#include "protocol/MissionStatus.h"

#include <QList>
#include <QScrollArea>

class MissionController;
class MissionStars;
class MKicker;
class Profile;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

// The card once a mission is over: the verdict and stars, why, what the next star needs, the
// facts of the attempt, the best so far, what happened, a rating with a note, and the ways on.
// A later status of the same attempt updates it in place: the rating and the note stay.
// As tall as its content up to 640, then it scrolls.
class MissionDebrief : public QScrollArea
{
    Q_OBJECT
public:
    static constexpr int maxHeight = 640;

    MissionDebrief(MissionController &missions, MissionReports reports, QWidget *parent = nullptr);

    void showStatus(const Mission &mission, const MissionStatus &status);

    int rating() const { return m_rating; }
    void setRating(int rating);
    QString note() const;

    // Files the rating of this attempt once: nothing without a rating or once filed. On a failed
    // save the form stays as it is, with the reason under "Send".
    void sendFeedback();
    // "Free play" and the retry: both file a chosen rating first.
    void freePlay();
    void retry();

    QPushButton *defaultButton() const { return m_retry; }

    // "Mission passed", with " Next star: " and what it needs while a star is still to earn.
    static QString reasonLine(const Mission &mission, const MissionStatus &status);
    // "Best: 2 stars · 1:35 · 3 tries"; empty before a pass.
    static QString bestLine(qint64 attempts, qint64 passes, qint64 bestStars, std::optional<double> bestTimeSec);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    // The buttons pinned under the scrolling part.
    int footerHeight() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    static constexpr int footerGap = 14;
    void refresh();
    void refreshBest();
    void refreshFeedback();

    MissionController &m_missions;
    MissionReports m_reports;
    Mission m_mission;
    MissionStatus m_status;
    int m_rating = 0;
    std::optional<QString> m_problem;

    QWidget *m_content = nullptr;
    MKicker *m_kicker = nullptr;
    QLabel *m_verdict = nullptr;
    MissionStars *m_stars = nullptr;
    QLabel *m_reason = nullptr;
    QWidget *m_factsBox = nullptr;
    QLabel *m_best = nullptr;
    QWidget *m_logBox = nullptr;
    QVBoxLayout *m_log = nullptr;
    QLabel *m_thanks = nullptr;
    QWidget *m_form = nullptr;
    QList<QPushButton *> m_rateButtons;
    QPlainTextEdit *m_note = nullptr;
    QPushButton *m_send = nullptr;
    QLabel *m_problemLine = nullptr;
    QPushButton *m_freePlay = nullptr;
    QPushButton *m_retry = nullptr;
    QWidget *m_footer = nullptr;
};
