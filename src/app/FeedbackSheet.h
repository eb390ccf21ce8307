#pragma once

#include "app/FeedbackDesk.h"

#include <QDialog>

#include <functional>
#include <optional>

class QButtonGroup;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

// The form in which the player files a report: kind, text, "Save"; then thanks, with the
// report's mail link and its folder. Shown window-modal over the main window.
class FeedbackSheet : public QDialog
{
    Q_OBJECT
public:
    // `context` is the session snapshot taken as the sheet is shown; it goes into the report
    // unchanged however long the player types.
    FeedbackSheet(FeedbackDesk &desk, FeedbackDesk::Context context, QWidget *parent = nullptr);

    static QString placeholderFor(FeedbackDesk::Kind kind);
    static QString noteText(const FeedbackDesk::Context &context);
    static QString keptText(qsizetype reportCount);

    FeedbackDesk::Kind kind() const { return m_kind; }
    void setKind(FeedbackDesk::Kind kind);
    QString message() const;
    bool canSave() const;
    const std::optional<FeedbackDesk::Report> &savedReport() const { return m_saved; }
    const FeedbackDesk::Context &context() const { return m_context; }

    // The desktop hand-offs (DesktopActions); tests replace them.
    std::function<bool(const QUrl &)> openUrl;
    std::function<void(const QString &, std::function<void()>)> showInFolder;

    // What the sheet says when nothing on this computer took the report: where it is saved.
    static QString noMailProgram();
    static QString noFileManager();

public slots:
    void save();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildForm();
    QWidget *buildSavedState();
    void updateSaveEnabled();
    void updateProblem();
    void fitMessageHeight();
    void showSavedState();
    // Nothing opened the report (`why`): its path shows, selectable, under the buttons.
    void showSavedAt(const QString &why);

    FeedbackDesk &m_desk;
    FeedbackDesk::Context m_context;
    FeedbackDesk::Kind m_kind = FeedbackDesk::Kind::Bug;
    std::optional<FeedbackDesk::Report> m_saved;

    QStackedWidget *m_body = nullptr;
    QButtonGroup *m_kinds = nullptr;
    QPlainTextEdit *m_message = nullptr;
    QLabel *m_problem = nullptr;
    QPushButton *m_save = nullptr;
    QLabel *m_kept = nullptr;
    QPushButton *m_email = nullptr;
    QLabel *m_savedAt = nullptr;
};
