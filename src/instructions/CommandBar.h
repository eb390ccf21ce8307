#pragma once

#include "instructions/CommandLine.h"
#include "protocol/AircraftState.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class EngineSession;
class QFontMetricsF;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class ScopeInput;

// The one-line instruction entry under the scope: "AAL1960 l180 a50" and Return (what Return
// does is the scope's CommandLine). Edits the scope's typed line; shows one error line, which
// the player's next edit clears; takes the keyboard focus when it is shown, when the selected
// aircraft changes and when the scope raises the input's focus tick.
class CommandBar : public QWidget
{
    Q_OBJECT
public:
    using Selection = CommandLine::Selection;

    CommandBar(EngineSession *session, ScopeInput *input, Selection selection, QWidget *parent = nullptr);
    ~CommandBar() override;

    // The field's placeholder.
    QString prompt() const;
    // The prompt as the field shows it: whole when it fits, else its leading " · " hints that
    // do (the whole prompt stays the field's tooltip).
    static QString fittedPrompt(const QString &prompt, const QFontMetricsF &metrics, qreal room);
    // Return in the field.
    void submit();
    const std::optional<QString> &error() const { return m_error; }
    // The height its error line adds over the entry row while it is not shown: the scope keeps
    // that room over the bar, so the line coming moves nothing above it.
    int errorRoom() const;
    std::optional<AircraftState> selected() const;
    CommandLine *line() const { return m_line; }

    // Places the Hold to Talk button at the start of the entry row (the bar takes it over).
    void setTalkButton(QWidget *button);

public slots:
    // The selection or the session changed: new prompt, and the focus back into the line when
    // the selected aircraft is another one.
    void refresh();

signals:
    void errorChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setError(const std::optional<QString> &error);
    void showPrompt();

    QPointer<EngineSession> m_session;
    QPointer<ScopeInput> m_input;
    Selection m_selection;
    CommandLine *m_line = nullptr;
    QLineEdit *m_field = nullptr;
    QLabel *m_errorLabel = nullptr;
    QHBoxLayout *m_row = nullptr;
    QPointer<QWidget> m_talkButton;
    std::optional<QString> m_error;
    std::optional<QString> m_focusIdentity;
};
