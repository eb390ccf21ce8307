#pragma once

#include "radar/ScopeStyle.h"

#include <QWidget>

#include <array>
#include <functional>

class QLabel;
class QPushButton;
class QSlider;
class ScopeStyleModel;
class PaletteButton;

// The "Display" side panel: five brightness sliders and the palette of the player's own
// traffic, editing the given style model (which saves every change).
class ScopeStylePanel : public QWidget
{
    Q_OBJECT
public:
    ScopeStylePanel(ScopeStyleModel &model, std::function<void()> onClose, QWidget *parent = nullptr);

    // Slider positions are per-mille of the factor; the range is 0.2 … 1.0.
    static constexpr int kSliderMin = 200;
    static constexpr int kSliderMax = 1000;

    QSize sizeHint() const override { return {340, 620}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Row
    {
        double ScopeStyle::*field;
        void (ScopeStyleModel::*set)(double);
        QSlider *slider = nullptr;
        QLabel *percent = nullptr;
    };

    void refresh();

    ScopeStyleModel &m_model;
    std::function<void()> m_onClose;
    std::array<Row, 5> m_rows;
    std::array<PaletteButton *, 4> m_paletteButtons{};
    QPushButton *m_reset = nullptr;
    bool m_refreshing = false;
};
