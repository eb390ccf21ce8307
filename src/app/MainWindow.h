#pragma once

#include "app/FeedbackDesk.h"
#include "app/FeedbackSheet.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>


// One main window: black behind everything, its own menu bar, the content (the root view once
// the session exists) and the app-wide sheets presented over it.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);

    static constexpr QSize defaultSize{1440, 900};
    static constexpr QSize minimumContentSize{1024, 700};

    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }

    // The session snapshot a new feedback sheet captures; none gives an empty context.
    std::function<FeedbackDesk::Context()> feedbackContext;

    FeedbackSheet *feedbackSheet() const { return m_feedback; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void syncAppSheets();

    QPointer<QWidget> m_content;
    QPointer<FeedbackSheet> m_feedback;
};
