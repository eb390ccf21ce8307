#include "voice/OnDeviceModelRows.h"

#include "theme/ScopeTheme.h"
#include "theme/Theme.h"
#include "voice/OnDeviceModel.h"
#include "voice/OnDeviceRuntimes.h"
#include "voice/WhisperSpeech.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

using Kind = OnDeviceModel::State::Kind;

OnDeviceModelRow::OnDeviceModelRow(OnDeviceModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *row = new QHBoxLayout;
    auto *title = new QLabel(model.title());
    title->setTextFormat(Qt::PlainText);
    title->setStyleSheet(QStringLiteral("color: %1").arg(Theme::css(Theme::text)));
    row->addWidget(title);
    row->addStretch(1);
    m_size = new QLabel;
    m_size->setTextFormat(Qt::PlainText);
    m_size->setStyleSheet(QStringLiteral("color: %1").arg(Theme::css(Theme::textDim)));
    row->addWidget(m_size);
    m_button = new QPushButton;
    row->addWidget(m_button);
    column->addLayout(row);
    m_bar = new QProgressBar;
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    column->addWidget(m_bar);
    m_detail = new QLabel;
    m_detail->setTextFormat(Qt::PlainText);
    m_detail->setWordWrap(true);
    m_detail->setFont(Theme::font(11));
    column->addWidget(m_detail);
    connect(m_button, &QPushButton::clicked, this, &OnDeviceModelRow::press);
    connect(&m_model, &OnDeviceModel::stateChanged, this, &OnDeviceModelRow::refresh);
    refresh();
}

QString OnDeviceModelRow::progressText(double fraction)
{
    return QStringLiteral("Downloading… ") + QString::number(int(std::floor(std::clamp(fraction, 0.0, 1.0) * 100)))
        + QLatin1Char('%');
}

QString OnDeviceModelRow::buttonText() const { return m_button->text(); }
QString OnDeviceModelRow::detailText() const { return m_detail->isHidden() ? QString() : m_detail->text(); }
QString OnDeviceModelRow::sizeText() const { return m_size->isHidden() ? QString() : m_size->text(); }

void OnDeviceModelRow::press()
{
    switch (m_model.state().kind) {
    case Kind::missing:
    case Kind::failed:
        m_model.ensure(true); // at once, without the automatic back-off
        break;
    case Kind::downloading:
        m_model.cancel();
        break;
    case Kind::ready:
        m_model.remove();
        break;
    }
}

void OnDeviceModelRow::refresh()
{
    const OnDeviceModel::State s = m_model.state();
    m_size->setVisible(s.is(Kind::ready));
    m_bar->setVisible(s.is(Kind::downloading));
    m_detail->setVisible(s.is(Kind::downloading) || (s.is(Kind::failed) && !s.message.isEmpty()));
    m_detail->setStyleSheet(QStringLiteral("color: %1")
                                .arg(Theme::css(s.is(Kind::failed) ? ScopeTheme::danger : Theme::textDim)));
    switch (s.kind) {
    case Kind::missing:
        m_button->setText(QStringLiteral("Download (%1 MB)").arg(m_model.approxMB()));
        break;
    case Kind::downloading:
        m_button->setText(QStringLiteral("Cancel"));
        m_bar->setValue(int(std::clamp(s.fraction, 0.0, 1.0) * 1000));
        m_detail->setText(progressText(s.fraction));
        break;
    case Kind::failed:
        m_button->setText(QStringLiteral("Try again"));
        m_detail->setText(QStringLiteral("Download failed: ") + s.message);
        break;
    case Kind::ready:
        m_size->setText(QString::number(m_model.sizeOnDiskMB()) + QStringLiteral(" MB"));
        m_button->setText(QStringLiteral("Delete"));
        break;
    }
}

OnDeviceModelRows::Runtimes OnDeviceModelRows::Runtimes::installed()
{
    return {OnDeviceRuntimes::installed().hasWhisper(), OnDeviceRuntimes::installed().hasKokoro()};
}

QList<OnDeviceModel *> OnDeviceModelRows::all()
{
    QList<OnDeviceModel *> out;
    if (OnDeviceModel *voices = OnDeviceRuntimes::radioVoiceModel())
        out.append(voices);
    if (OnDeviceRuntimes::installed().hasWhisper())
        out.append(&WhisperSpeech::shared().model());
    return out;
}

QString OnDeviceModelRows::explanation()
{
    return QStringLiteral("These run on this computer, offline. Each downloads the first time it's needed; until then the "
                          "system's own voices and recognizer stand in.");
}

QString OnDeviceModelRows::voicesOffExplanation()
{
    return QStringLiteral("This build has no neural radio voices (Kokoro), so the system voice (espeak-ng) speaks. For "
                          "other voices, install more espeak-ng voices with your package manager.");
}

namespace {
// A model that can't run here: its title, and what stands in.
QWidget *statusRow(const QString &title, const QString &status)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto *name = new QLabel(title);
    name->setTextFormat(Qt::PlainText);
    name->setStyleSheet(QStringLiteral("color: %1").arg(Theme::css(Theme::text)));
    line->addWidget(name);
    line->addStretch(1);
    auto *state = new QLabel(status);
    state->setTextFormat(Qt::PlainText);
    state->setWordWrap(true);
    state->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    state->setStyleSheet(QStringLiteral("color: %1").arg(Theme::css(Theme::textDim)));
    line->addWidget(state, 2);
    return row;
}

QLabel *note(const QString &text)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1").arg(Theme::css(Theme::textDim)));
    return label;
}
} // namespace

OnDeviceModelRows::OnDeviceModelRows(const QList<OnDeviceModel *> &models, Runtimes runtimes, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    if (!runtimes.voices) {
        column->addWidget(statusRow(QStringLiteral("Radio voices"), OnDeviceRuntimes::systemVoiceSpeaks()));
        m_texts << QStringLiteral("Radio voices") << OnDeviceRuntimes::systemVoiceSpeaks();
    }
    for (OnDeviceModel *m : models) {
        auto *row = new OnDeviceModelRow(*m);
        m_rows.append(row);
        column->addWidget(row);
        m_texts << m->title();
    }
    if (!runtimes.speech) {
        column->addWidget(statusRow(QStringLiteral("Speech model"), OnDeviceRuntimes::builtInRecognizerHears()));
        m_texts << QStringLiteral("Speech model") << OnDeviceRuntimes::builtInRecognizerHears();
    }
    if (!models.isEmpty()) {
        column->addWidget(note(explanation()));
        m_texts << explanation();
    }
    if (!runtimes.speech) {
        column->addWidget(note(OnDeviceRuntimes::noSpeechRuntime()));
        m_texts << OnDeviceRuntimes::noSpeechRuntime();
    }
    if (!runtimes.voices) {
        column->addWidget(note(voicesOffExplanation()));
        m_texts << voicesOffExplanation();
    }
}

QStringList OnDeviceModelRows::texts() const { return m_texts; }
