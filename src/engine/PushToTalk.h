#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Hold to Talk: records a turn and turns it into text. The voice subsystem supplies the real
// one; this base hears nothing. Main thread only; completions run there.
class PushToTalk : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Where the current turn stands: nothing captured, the microphone captured, or the
    // capture ended and the recognizers at work.
    enum class State { idle, listening, transcribing };
    State state() const { return m_state; }

    // The talk key is held; observed by the views.
    bool keyed() const { return m_keyed; }
    void setKeyed(bool keyed)
    {
        if (m_keyed == keyed)
            return;
        m_keyed = keyed;
        emit keyedChanged();
    }

    // What the live recognizer heard so far in this turn.
    QString liveText() const { return m_liveText; }
    // The meter: the latest buffer's level, and the highest since the last press (0…1).
    float level() const { return m_level; }
    float peakLevel() const { return m_peakLevel; }
    // Why the last turn failed, for the player.
    std::optional<QString> problem() const { return m_problem; }
    // The recognizer whose text was used last; kept across turns.
    std::optional<QString> lastEngine() const { return m_lastEngine; }

    // The voice-log entry the current turn opened.
    std::optional<QString> lastLogId() const { return m_lastLogId; }
    // How sure the recognizer was of the text the last turn gave, 0…1; none when the
    // recognizer that gave it can't say (or nothing was heard).
    std::optional<double> lastConfidence() const { return m_lastConfidence; }
    void setLastConfidence(std::optional<double> confidence) { m_lastConfidence = confidence; }
    // Every way the recognizer read the last turn's audio (its passes), the text given among
    // them; empty when only the text given is known.
    const QStringList &lastReadings() const { return m_lastReadings; }
    void setLastReadings(const QStringList &readings) { m_lastReadings = readings; }

    // Starts a turn: live recognition primed with `contextualStrings`, capture and a recording.
    virtual void begin(const QStringList &contextualStrings, std::function<void()> done)
    {
        Q_UNUSED(contextualStrings);
        if (done)
            done();
    }
    // Ends the capture and gives the chosen text, or nothing when nothing was heard.
    virtual void finish(const QString &prompt, const QString &positionLabel, const QStringList &callsigns,
                        std::function<void(std::optional<QString>)> done)
    {
        Q_UNUSED(prompt);
        Q_UNUSED(positionLabel);
        Q_UNUSED(callsigns);
        if (done)
            done(std::nullopt);
    }
    // Abandons the turn without a result.
    virtual void cancel() {}

signals:
    void stateChanged();
    void keyedChanged();
    void liveTextChanged();
    void levelChanged();
    void peakLevelChanged();
    void problemChanged();
    void lastEngineChanged();

protected:
    // Driven by the controller itself as a turn goes on.
    void setState(State state)
    {
        if (m_state == state)
            return;
        m_state = state;
        emit stateChanged();
    }
    void setLastLogId(std::optional<QString> id) { m_lastLogId = std::move(id); }
    void setLiveText(const QString &text)
    {
        if (m_liveText == text)
            return;
        m_liveText = text;
        emit liveTextChanged();
    }
    void setLevel(float level)
    {
        if (m_level == level)
            return;
        m_level = level;
        emit levelChanged();
    }
    void setPeakLevel(float level)
    {
        if (m_peakLevel == level)
            return;
        m_peakLevel = level;
        emit peakLevelChanged();
    }
    void setProblem(const std::optional<QString> &problem)
    {
        if (m_problem == problem)
            return;
        m_problem = problem;
        emit problemChanged();
    }
    void setLastEngine(const std::optional<QString> &engine)
    {
        if (m_lastEngine == engine)
            return;
        m_lastEngine = engine;
        emit lastEngineChanged();
    }

private:
    State m_state = State::idle;
    bool m_keyed = false;
    QString m_liveText;
    float m_level = 0;
    float m_peakLevel = 0;
    std::optional<QString> m_problem;
    std::optional<QString> m_lastEngine;
    std::optional<QString> m_lastLogId;
    std::optional<double> m_lastConfidence;
    QStringList m_lastReadings;
};
