/*
 * Paints the download's progress as text over a bar, reading the model's state afresh at each
 * refresh and paint, so the widget holds no copy.
 */
#include "voice/SpeechModelProgress.h"

#include "theme/ScopeTheme.h"
#include "theme/Theme.h"
#include "voice/OnDeviceModel.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

SpeechModelProgress::SpeechModelProgress(OnDeviceModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    resize(sizeHint());
    connect(&m_model, &OnDeviceModel::stateChanged, this, &SpeechModelProgress::refresh);
    // The signal reports only later changes; a download already under way shows through this call.
    refresh();
}

QString SpeechModelProgress::label(double fraction)
{
    return QStringLiteral("Speech model ") + QString::number(int(std::floor(std::clamp(fraction, 0.0, 1.0) * 100)))
        + QLatin1Char('%');
}

void SpeechModelProgress::refresh()
{
    // Without a parent, showing the widget would open a separate top-level window.
    setVisible(parentWidget() && m_model.state().is(OnDeviceModel::State::Kind::downloading));
    // While already visible, setVisible changes nothing, so a new fraction needs this repaint.
    update();
}

void SpeechModelProgress::paintEvent(QPaintEvent *)
{
    const double p = std::clamp(m_model.state().fraction, 0.0, 1.0);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(Theme::font(12, QFont::Medium));
    painter.setPen(ScopeTheme::textDim);
    const QFontMetrics fm(painter.font());
    // The point given is the text's baseline, hence the ascent.
    painter.drawText(QPointF(0, fm.ascent()), label(p));
    const QRectF track(0, fm.height() + 4, 140, 4);
    QPainterPath bar;
    bar.addRoundedRect(track, 2, 2);
    painter.fillPath(bar, ScopeTheme::lineStrong);
    QPainterPath done;
    // At 0.25 the fill is 35 of the track's 140 wide.
    done.addRoundedRect(QRectF(track.topLeft(), QSizeF(track.width() * p, track.height())), 2, 2);
    painter.fillPath(done, ScopeTheme::accent);
}
