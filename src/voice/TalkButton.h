#pragma once

#include "protocol/AircraftState.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class EngineSession;
class SpeechModelProgress;
class OnDeviceModel;

// The Hold to Talk capsule: pressed and held to speak, released (anywhere) to send. A dot
// whose ring grows with the microphone level while it listens; the state in words. While the
// speech model downloads its progress floats under the button without taking room.
class TalkButton final : public QWidget
{
    Q_OBJECT
public:
    // The aircraft selected where the button sits, read at press and at release.
    using Selected = std::function<std::optional<AircraftState>()>;

    TalkButton(EngineSession &session, Selected selected, OnDeviceModel *speechModel = nullptr, QWidget *parent = nullptr);
    ~TalkButton() override;

    bool holding() const { return m_holding; }
    bool active() const;
    QString label() const;
    // The label by the talk state and whether this button's press is held.
    static QString labelFor(int state, bool holding);
    // The ring's width: 12 at silence to 38 at full level.
    static qreal ringDiameter(float level) { return 12.0 + 26.0 * qreal(std::clamp(level, 0.0f, 1.0f)); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void setHolding(bool holding);
    void placeProgress();

    EngineSession &m_session;
    Selected m_selected;
    bool m_holding = false;
    QPointer<SpeechModelProgress> m_progress;
};
