#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class Microphones;
class MicrophoneTester;
class QComboBox;
class QPainter;
class QRectF;
class QLabel;
class QPushButton;

// The Radio section's microphone rows: which input Hold to Talk records from, and a live
// level test with a mark where Hold to Talk starts to say it can't hear the player.
class MicrophoneRows final : public QWidget
{
    Q_OBJECT
public:
    using MakeTester = std::function<std::unique_ptr<MicrophoneTester>()>;
    // `defaultName`: the system default input's name, read each time the picker is filled.
    MicrophoneRows(Microphones &mics, MakeTester makeTester = {},
                   std::function<std::optional<QString>()> defaultName = {}, QWidget *parent = nullptr);
    ~MicrophoneRows() override;

    QComboBox *picker() const { return m_picker; }
    QPushButton *testButton() const { return m_test; }
    // What the rows say is wrong ("No microphone available."); empty when nothing is.
    QString statusText() const;
    MicrophoneTester *tester() const { return m_tester.get(); }
    // The level bar's fill colour and width share for a level, the mark at 0.12.
    static constexpr float quietMark = 0.12f;
    // The level bar in `r`: the track, the level (above 1 drawn as 1), orange short of the
    // mark and green from it, and the mark.
    static void paintLevel(QPainter &p, const QRectF &r, float level);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void fillPicker();
    void syncTest();
    MicrophoneTester &ensureTester();

    Microphones &m_mics;
    MakeTester m_makeTester;
    std::function<std::optional<QString>()> m_defaultName;
    std::unique_ptr<MicrophoneTester> m_tester;
    QComboBox *m_picker = nullptr;
    QWidget *m_bar = nullptr;
    QPushButton *m_test = nullptr;
    QLabel *m_status = nullptr;
};
