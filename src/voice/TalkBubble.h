#pragma once

#include <QColor>
#include <QString>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

class EngineSession;

// What Hold to Talk hears while the talk control is held, then for 6 s what became of it, and
// any problem ahead of both. Clicks pass through it.
class TalkBubble final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int showHeardMs = 6000;
    static constexpr int maxWidth = 360;

    struct Line
    {
        QString text;
        QColor color;
        bool operator==(const Line &) const = default;
    };
    // What to show, by priority: problem, live text while listening or keyed, the last result
    // while it is on show.
    struct Inputs
    {
        std::optional<QString> problem;
        bool listening = false;
        bool keyed = false;
        QString liveText;
        bool showHeard = false;
        std::optional<QString> heardText;
        QString heardResult;
        bool heardOk = false;
    };
    static std::optional<Line> lineFor(const Inputs &in);

    explicit TalkBubble(EngineSession &session, QWidget *parent = nullptr);

    std::optional<Line> line() const;
    // Whether the host shows it (its bar or dock is up); it appears only with a line too.
    void setVisible(bool visible) override;
    bool showHeard() const { return m_showHeard; }
    int hideRemainingMs() const { return m_hide.remainingTime(); }
    // How opaque it is drawn now: it fades in as a line appears and out as it goes.
    double opacity() const { return m_opacity; }
    static constexpr int fadeMs = 150;
    QSize sizeHint() const override;

signals:
    // The size it wants changed; the host places it again.
    void lineChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void heardCountChanged();
    void fadeTo(double opacity);
    QRect textRect(int width) const;

    EngineSession &m_session;
    bool m_showHeard = false;
    QTimer m_hide;
    std::optional<Line> m_shown;
    bool m_hostShown = true;
    QVariantAnimation m_fade;
    double m_opacity = 1.0;
    bool m_leaving = false; // fading out, still drawing the line that went
};
