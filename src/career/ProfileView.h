#pragma once

#include <QColor>
#include <QDateTime>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class EngineSession;
class QLineEdit;
class QVBoxLayout;
class StoredProfile;

// The career screen: the controller's name, the rating reached and the way to the next, the
// career counters, the training missions with their stars, the recent shifts, and starting the
// career over. Embedded in the lobby, or on its own with a title and Close (Escape).
class ProfileView : public QWidget
{
    Q_OBJECT
public:
    ProfileView(EngineSession &session, StoredProfile &profile, bool embedded, QWidget *parent = nullptr);

    // The settings key naming the moved-aside profile whose notice the player dismissed.
    static constexpr const char *setAsideDismissedKey = "profileSetAsideDismissed";

    QLineEdit *nameField() const { return m_name; }
    // Asks before starting the career over; the question, while it is open.
    void askReset();
    QMessageBox *resetQuestion() const { return m_question; }

    // "#5EE6FF" → (94, 230, 255); anything that isn't hexadecimal, the secondary text colour.
    static QColor badgeColor(const QString &text);
    // "+40", "−40" (a real minus sign).
    static QString pointsText(qint64 points);
    // When a shift ended, in local time: the locale's short date and its time to the minute.
    static QString endedText(const QDateTime &ended, const QLocale &locale = QLocale());

private:
    void refresh();
    // The copy of an unreadable career and where it lies, until dismissed; none without one.
    QWidget *setAsideNotice();
    void syncName();
    QWidget *ratingPanel();
    QWidget *missionsPanel();
    QWidget *shiftsPanel();

    EngineSession &m_session;
    StoredProfile &m_profile;
    bool m_embedded;
    QLineEdit *m_name = nullptr;
    QVBoxLayout *m_panels = nullptr;
    QPointer<QMessageBox> m_question;
};
