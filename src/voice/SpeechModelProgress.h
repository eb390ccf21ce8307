#pragma once

#include <QWidget>

class OnDeviceModel;

// A small line under the talk button while the speech model downloads: "Speech model NN%" and
// a bar. Shows nothing otherwise and never takes the pointer.
class SpeechModelProgress final : public QWidget
{
    Q_OBJECT
public:
    explicit SpeechModelProgress(OnDeviceModel &model, QWidget *parent = nullptr);
    // "Speech model " + the whole percent (0.999 → 99).
    static QString label(double fraction);
    QSize sizeHint() const override { return {140, 26}; }
    // Shown exactly while the model downloads (and only inside a window).
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    OnDeviceModel &m_model;
};
