/*
 * Lets the player choose a microphone and test its level. A pick goes to Microphones, whose change
 * signal refills the picker and restarts a running test, so the rows follow changes made elsewhere
 * too. The tester is created on demand by ensureTester(); its signals repaint the bar and call
 * syncTest(), which works out the button text and the status line from the current state. Showing
 * the rows refreshes the device list, and hiding them stops the test.
 */
#include "account/MicrophoneRows.h"

#include "theme/ScopeTheme.h"
#include "theme/Theme.h"
#include "voice/MicrophoneTester.h"
#include "voice/Microphones.h"

#include <QAudioDevice>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaDevices>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// The meter: a track, the level (orange under the mark, green past it) and the mark.
class LevelBar final : public QWidget
{
public:
    // Asked at each paint, so the bar holds no level of its own; with no function set it draws
    // zero.
    std::function<float()> level;
    explicit LevelBar(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setFixedSize(180, 8);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        MicrophoneRows::paintLevel(p, QRectF(rect()), level ? level() : 0.0f);
    }
};

// The control may come without a parent: adding it to the layout makes it a child of the line,
// which owns it from then on.
QWidget *labelled(const QString &label, QWidget *control)
{
    auto *line = new QWidget;
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    QLabel *text = Theme::label(label, Theme::font(14), Theme::text, line);
    text->setWordWrap(false);
    layout->addWidget(text);
    layout->addStretch();
    layout->addWidget(control);
    return line;
}

} // namespace

void MicrophoneRows::paintLevel(QPainter &p, const QRectF &r, float level)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal radius = r.height() / 2;
    QPainterPath track;
    track.addRoundedRect(r, radius, radius);
    p.fillPath(track, QColor::fromRgbF(1, 1, 1, 0.12f));
    // On the 180-pixel bar a level of 0.5 fills 90 pixels in green and 0.06 fills 10.8 in orange,
    // with the mark at 21.6. A level exactly on the mark is green.
    const float l = std::clamp(level, 0.0f, 1.0f);
    if (l > 0) {
        QPainterPath fill;
        fill.addRoundedRect(QRectF(r.left(), r.top(), r.width() * l, r.height()), radius, radius);
        p.fillPath(fill, quietMark > l ? ScopeTheme::warning : ScopeTheme::good);
    }
    // Drawn last, so the fill doesn't cover the mark.
    p.fillRect(QRectF(r.left() + r.width() * quietMark, r.top(), 1.5, r.height()), QColor::fromRgbF(1, 1, 1, 0.6f));
    p.restore();
}

MicrophoneRows::MicrophoneRows(Microphones &mics, MakeTester makeTester, std::function<std::optional<QString>()> defaultName,
                               QWidget *parent)
    : QWidget(parent)
    , m_mics(mics)
    , m_makeTester(std::move(makeTester))
    , m_defaultName(std::move(defaultName))
{
    // Empty functions are replaced here, which lets ensureTester(), fillPicker() and syncTest()
    // call them without checking.
    if (!m_makeTester)
        m_makeTester = [] { return std::make_unique<MicrophoneTester>(); };
    if (!m_defaultName)
        m_defaultName = []() -> std::optional<QString> {
            const QAudioDevice d = QMediaDevices::defaultAudioInput();
            if (d.isNull() || d.description().isEmpty())
                return std::nullopt;
            return d.description();
        };
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_picker = new QComboBox;
    m_picker->setMaximumWidth(280);
    column->addWidget(labelled(QStringLiteral("Microphone for Hold to Talk"), m_picker));

    auto *test = new QWidget;
    auto *testRow = new QHBoxLayout(test);
    testRow->setContentsMargins(0, 0, 0, 0);
    testRow->setSpacing(12);
    auto *bar = new LevelBar;
    // The tester may not exist yet when the bar is painted, hence the zero.
    bar->level = [this] { return m_tester ? m_tester->level() : 0.0f; };
    m_bar = bar;
    testRow->addWidget(bar, 0, Qt::AlignVCenter);
    m_test = new QPushButton(QStringLiteral("Test"));
    // Otherwise Enter in a surrounding dialog could press this button.
    m_test->setAutoDefault(false);
    testRow->addWidget(m_test);
    column->addWidget(labelled(QStringLiteral("Test"), test));
    m_status = Theme::label({}, Theme::font(12), Theme::accent);
    m_status->hide();
    column->addWidget(m_status);
    column->addWidget(Theme::label(QStringLiteral("Press Test and speak as you would on frequency: the bar should go well past "
                                                  "the mark. If it barely moves, pick another microphone."),
                                   Theme::font(12), Theme::textDim));

    // activated comes from the player's choice only, so setting the index in fillPicker() doesn't
    // write the selection back.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        m_mics.setSelectedUID(m_picker->itemData(index).toString());
    });
    connect(m_test, &QPushButton::clicked, this, [this] {
        MicrophoneTester &t = ensureTester();
        if (t.running())
            t.stop();
        else
            t.start();
        // Called even though runningChanged leads there too: a start that fails without changing
        // the running state still gets its problem shown.
        syncTest();
    });
    // A new choice while testing: the test goes on with the new microphone.
    connect(&m_mics, &Microphones::selectedUIDChanged, this, [this] {
        fillPicker();
        if (m_tester && m_tester->running()) {
            m_tester->stop();
            m_tester->start();
        }
        syncTest();
    });
    connect(&m_mics, &Microphones::devicesChanged, this, &MicrophoneRows::fillPicker);
    // Runs after the widgets are made, as syncTest() uses the button, status and bar without null
    // checks.
    fillPicker();
    syncTest();
}

// Defined here because the header only declares MicrophoneTester, and the unique_ptr needs the
// full type to delete it.
MicrophoneRows::~MicrophoneRows() = default;

MicrophoneTester &MicrophoneRows::ensureTester()
{
    if (!m_tester) {
        m_tester = m_makeTester();
        // The signal only asks for a repaint; the bar then fetches the level itself. update() is
        // overloaded, so the version without arguments is named.
        connect(m_tester.get(), &MicrophoneTester::levelChanged, m_bar, qOverload<>(&QWidget::update));
        connect(m_tester.get(), &MicrophoneTester::runningChanged, this, &MicrophoneRows::syncTest);
    }
    return *m_tester;
}

void MicrophoneRows::fillPicker()
{
    // Clearing and refilling moves the current index several times; those steps aren't choices and
    // shouldn't be signalled.
    const QSignalBlocker block(m_picker);
    m_picker->clear();
    const auto name = m_defaultName();
    m_picker->addItem(name ? QStringLiteral("System default (%1)").arg(*name) : QStringLiteral("System default"), QString());
    for (const Microphones::Device &d : m_mics.devices())
        m_picker->addItem(d.name, d.id);
    // A stored microphone that isn't connected selects nothing.
    m_picker->setCurrentIndex(m_picker->findData(m_mics.selectedUID()));
    if (m_status)
        syncTest();
}

void MicrophoneRows::syncTest()
{
    m_test->setText(m_tester && m_tester->running() ? QStringLiteral("Stop") : QStringLiteral("Test"));
    // A test that couldn't start says why; with no input at all the rows say so from the start.
    QString status = m_tester && !m_tester->running() ? m_tester->problem() : QString();
    if (status.isEmpty() && m_mics.devices().isEmpty() && !m_defaultName())
        status = QStringLiteral("No microphone available.");
    m_status->setText(status);
    m_status->setVisible(!status.isEmpty());
    m_bar->update();
}

// isHidden() tells whether the label itself was hidden. isVisible() would also be false while the
// window isn't shown, and the text would be lost.
QString MicrophoneRows::statusText() const { return m_status->isHidden() ? QString() : m_status->text(); }

void MicrophoneRows::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Devices plugged in since are listed when the rows come back.
    m_mics.setDevices(m_mics.inputDevices());
    // Makes the tester ready without starting it; recording waits for the button.
    ensureTester();
}

void MicrophoneRows::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Keeps a test from running on while the rows are out of sight; syncTest() then puts the
    // button back to Test.
    if (m_tester)
        m_tester->stop();
    syncTest();
}
