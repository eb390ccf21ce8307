/*
 * Shows a style model as widgets and sends edits back to it. The constructor builds the controls,
 * keeps those that change later in m_rows, m_paletteButtons and m_reset, and connects sliders,
 * palette buttons and reset to the model. Those handlers don't touch the widgets: the model's
 * styleChanged signal runs refresh(), which reads the whole style and updates everything from it.
 * While refresh() moves the sliders, m_refreshing keeps their signals from being taken as edits.
 * The panel holds the model by reference, so the model must outlive it.
 */
#include "radar/ScopeStylePanel.h"

#include "radar/ScopeStyleModel.h"

// Header-only palette; the scope side's colours.
#include "theme/ScopeTheme.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Design sizes are device-independent pixels.
QFont textFont(qreal size, QFont::Weight weight)
{
    QFont f(QStringLiteral("Barlow"));
    f.setWeight(weight);
    // The hint steers Qt to a sans-serif substitute where the named family isn't installed.
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(qRound(size));
    return f;
}

QFont monoFont(qreal size)
{
    QFont f(QStringLiteral("JetBrains Mono"));
    f.setStyleHint(QFont::Monospace);
    f.setPixelSize(qRound(size));
    return f;
}

// The label is returned without a parent; it gets one when its layout belongs to a widget.
QLabel *plainLabel(const QString &text, const QFont &font, const QColor &color)
{
    auto *label = new QLabel(text);
    // With the default automatic format, text that looks like markup would be rendered as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    return label;
}

QLabel *eyebrow(const QString &text)
{
    QFont f(QStringLiteral("monospace"));
    f.setStyleHint(QFont::Monospace);
    f.setPixelSize(12);
    f.setWeight(QFont::Medium);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 2.4);
    return plainLabel(text.toUpper(), f, ScopeTheme::textMuted);
}

// Formats a colour for a style sheet with alpha on the same 0–255 scale as the channels: an alpha
// of 0.35 is written as 89.
QString rgba(const QColor &c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// The -7px margins let the 18px handle stand out of the 4px groove (4 + 2 × 7 = 18), and a radius
// of half its size makes it round. The sub-page, the part below the handle's value, takes the
// tint.
QString sliderSheet(const QColor &tint)
{
    return QStringLiteral(
               "QSlider::groove:horizontal{height:4px;background:%1;border-radius:2px;}"
               "QSlider::sub-page:horizontal{background:%2;border-radius:2px;}"
               "QSlider::handle:horizontal{background:%3;width:18px;height:18px;margin:-7px 0;"
               "border-radius:9px;}")
        .arg(rgba(ScopeTheme::lineStrong), rgba(tint), rgba(ScopeTheme::text));
}

} // namespace

// One palette choice: a dot in the palette's tint and its name, outlined; tinted when chosen.
class PaletteButton : public QAbstractButton
{
public:
    PaletteButton(ScopeStyle::Palette palette, QWidget *parent = nullptr)
        : QAbstractButton(parent)
        , m_palette(palette)
    {
        setText(ScopeStyle::displayName(palette));
        setFont(textFont(15, QFont::Medium));
        setCursor(Qt::PointingHandCursor);
        // Lets the grid squeeze the button below its size hint; paintEvent() then elides the name.
        setMinimumWidth(10);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // Repaints only on a real change, since refresh() calls this on every button for each style
    // change.
    void setCurrent(bool current)
    {
        if (m_current != current) {
            m_current = current;
            update();
        }
    }
    bool isCurrent() const { return m_current; }

    QSize sizeHint() const override
    {
        const QFontMetricsF fm(font());
        // Dot 12, gap 6, the name, and 24 of side padding; rounded up so that a fraction of a
        // pixel doesn't force eliding.
        return {int(std::ceil(12 + 6 + fm.horizontalAdvance(text()) + 24)), 36};
    }
    QSize minimumSizeHint() const override { return {10, 36}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor tint = ScopeStyle::tint(m_palette);
        // The half-pixel inset puts the centre of the 1px outline on pixel middles, so it stays
        // sharp and inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(box, 9, 9);
        QColor fill = tint, outline = tint;
        fill.setAlphaF(0.14f);
        outline.setAlphaF(0.6f);
        if (m_current)
            p.fillPath(shape, fill);
        p.setPen(QPen(m_current ? outline : ScopeTheme::lineStrong, 1));
        p.drawPath(shape);

        const QFontMetricsF fm(font());
        // Takes off the padding (24) and the dot with its gap (18). In a button under 42 wide the
        // difference is negative, so it is held at 0.
        const QString name = fm.elidedText(text(), Qt::ElideRight, std::max(0.0, width() - 24.0 - 18.0));
        const double contentW = 12 + 6 + fm.horizontalAdvance(name);
        // Dot and name are centred as one block: at width 150 with a name 60 wide, contentW is 78,
        // the dot starts at 36 and the name at 54.
        const double x0 = (width() - contentW) / 2;
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawEllipse(QRectF(x0, height() / 2.0 - 6, 12, 12));
        p.setPen(m_current ? tint : ScopeTheme::textDim);
        p.setFont(font());
        p.drawText(QRectF(x0 + 18, 0, fm.horizontalAdvance(name) + 1, height()),
                   Qt::AlignLeft | Qt::AlignVCenter, name);
    }

private:
    ScopeStyle::Palette m_palette;
    bool m_current = false;
};

ScopeStylePanel::ScopeStylePanel(ScopeStyleModel &model, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_onClose(std::move(onClose))
{
    // Keeps the corners outside the rounded shape drawn by paintEvent() see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    auto *body = new QVBoxLayout(this);
    body->setContentsMargins(16, 16, 16, 16);
    body->setSpacing(16);

    // Header.
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(plainLabel(tr("Display"), textFont(18, QFont::DemiBold), ScopeTheme::text), 0, Qt::AlignBottom);
    auto *sub = plainLabel(tr("brightness and colours"), textFont(14, QFont::Normal), ScopeTheme::textMuted);
    sub->setContentsMargins(0, 0, 0, 2);
    header->addWidget(sub, 0, Qt::AlignBottom);
    header->addStretch(1);
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("close"));
    close->setText(QStringLiteral("\u2715"));
    close->setToolTip(tr("Close"));
    close->setAutoRaise(true);
    close->setFixedSize(30, 30);
    close->setFont(textFont(13, QFont::DemiBold));
    close->setStyleSheet(QStringLiteral("QToolButton{color:%1;border:none;background:transparent;}")
                             .arg(rgba(ScopeTheme::textDim)));
    // An empty onClose is allowed; the button then does nothing. The panel doesn't hide or delete
    // itself here.
    connect(close, &QToolButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    header->addWidget(close, 0, Qt::AlignVCenter);
    body->addLayout(header);

    body->addWidget(eyebrow(tr("Brightness")));

    // Member pointers let one loop serve every row: refresh() reads through `field`, the slider
    // handler writes through `set`. Both must name the same factor, or a slider would change one
    // value and show another.
    struct RowText
    {
        QString title, caption;
        double ScopeStyle::*field;
        void (ScopeStyleModel::*set)(double);
    };
    // A row's place here is its index in m_rows and the number in its object names, so reordering
    // changes both. The size has to match m_rows and the loop below.
    const RowText texts[5] = {
        {tr("Map"), tr("airspace, fixes, runways, names"), &ScopeStyle::map, &ScopeStyleModel::setMap},
        {tr("Your traffic"), tr("targets and tags you work"), &ScopeStyle::mine, &ScopeStyleModel::setMine},
        {tr("Other traffic"), tr("everyone else's"), &ScopeStyle::other, &ScopeStyleModel::setOther},
        {tr("History"), tr("the trail of past positions"), &ScopeStyle::history, &ScopeStyleModel::setHistory},
        {tr("Charts"), tr("STARs, SIDs, approaches, routes"), &ScopeStyle::charts, &ScopeStyleModel::setCharts},
    };
    for (int i = 0; i < 5; ++i) {
        auto *rowBox = new QVBoxLayout;
        rowBox->setSpacing(4);
        auto *line = new QHBoxLayout;
        line->setSpacing(8);
        line->addWidget(plainLabel(texts[i].title, textFont(16, QFont::Medium), ScopeTheme::text), 0, Qt::AlignBottom);
        auto *caption = plainLabel(texts[i].caption, textFont(13, QFont::Normal), ScopeTheme::textMuted);
        caption->setMinimumWidth(0);
        // The caption's own width is ignored, so a long one is cut off instead of widening the
        // panel. Its stretch of 1 takes the spare room and pushes the percentage to the right
        // edge.
        caption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        caption->setContentsMargins(0, 0, 0, 2);
        line->addWidget(caption, 1, Qt::AlignBottom);
        auto *percent = plainLabel(QString(), monoFont(13), ScopeTheme::textDim);
        percent->setObjectName(QStringLiteral("percent%1").arg(i));
        line->addWidget(percent, 0, Qt::AlignBottom);
        rowBox->addLayout(line);
        auto *slider = new QSlider(Qt::Horizontal);
        slider->setObjectName(QStringLiteral("slider%1").arg(i));
        // A new slider stands at 0, so this moves it to kSliderMin and emits valueChanged. The
        // handler is connected further down; connected earlier, it would write 0.2 into the model.
        slider->setRange(kSliderMin, kSliderMax);
        // In per-mille, an arrow key moves by 1% and a page step by 10%.
        slider->setSingleStep(10);
        slider->setPageStep(100);
        rowBox->addWidget(slider);
        body->addLayout(rowBox);

        // Filled before connecting, because the handler looks up its setter in m_rows[i].
        m_rows[i] = Row{texts[i].field, texts[i].set, slider, percent};
        // Turns the position back into a factor, 650 into 0.65. The index is captured by value
        // because the loop variable is gone when the signal arrives.
        connect(slider, &QSlider::valueChanged, this, [this, i](int v) {
            if (m_refreshing)
                return;
            (m_model.*m_rows[i].set)(v / 1000.0);
        });
    }

    body->addWidget(eyebrow(tr("Your colour")));

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    for (int i = 0; i < 4; ++i) {
        const ScopeStyle::Palette palette = ScopeStyle::allPalettes[i];
        auto *button = new PaletteButton(palette);
        button->setObjectName(QStringLiteral("palette-") + ScopeStyle::rawValue(palette));
        connect(button, &QAbstractButton::clicked, this, [this, palette] { m_model.setPalette(palette); });
        // Fills two columns row by row: index 2 goes to row 1, column 0.
        grid->addWidget(button, i / 2, i % 2);
        // Slot i must hold the button for allPalettes[i]; refresh() pairs them by index.
        m_paletteButtons[i] = button;
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    body->addLayout(grid);

    body->addStretch(1);

    m_reset = new QPushButton(tr("Reset to the standard look"));
    m_reset->setObjectName(QStringLiteral("reset"));
    m_reset->setFont(textFont(15, QFont::Medium));
    m_reset->setFlat(true);
    m_reset->setCursor(Qt::PointingHandCursor);
    QColor dimAccent = ScopeTheme::accent;
    dimAccent.setAlphaF(0.35f);
    m_reset->setStyleSheet(QStringLiteral("QPushButton{color:%1;border:none;background:transparent;text-align:left;"
                                          "padding:4px 0;}QPushButton:disabled{color:%2;}")
                               .arg(rgba(ScopeTheme::accent), rgba(dimAccent)));
    connect(m_reset, &QPushButton::clicked, this, [this] { m_model.reset(); });
    body->addWidget(m_reset, 0, Qt::AlignLeft);

    // Must come after all widgets exist: refresh() dereferences every row, every palette button
    // and m_reset.
    connect(&m_model, &ScopeStyleModel::styleChanged, this, &ScopeStylePanel::refresh);
    refresh();
}

void ScopeStylePanel::refresh()
{
    const ScopeStyle &style = m_model.style();
    const QString sheet = sliderSheet(style.tint());
    // setValue() emits valueChanged when the position moves. Without the flag the handler would
    // store the rounded or clamped position: 0.6543 would come back as 0.654.
    m_refreshing = true;
    for (Row &row : m_rows) {
        const double v = style.*row.field;
        // Uses the stored value, not the clamped position, so for 0.1 the slider stands at its 0.2
        // end while the text is made from 0.1.
        row.percent->setText(ScopeStyle::percentText(v));
        // A stored value outside the range shows at the nearest end; it is not written back.
        const double pos = std::isfinite(v) ? std::clamp(v * 1000.0, double(kSliderMin), double(kSliderMax))
                                            : kSliderMax;
        // NaN and infinities have become kSliderMax by now; lround() has no usable result for
        // them.
        row.slider->setValue(int(std::lround(pos)));
        // Setting a style sheet makes Qt restyle the widget, and refresh() runs during slider
        // drags, while the sheet changes only with the tint.
        if (row.slider->styleSheet() != sheet)
            row.slider->setStyleSheet(sheet);
    }
    m_refreshing = false;
    for (int i = 0; i < 4; ++i)
        m_paletteButtons[i]->setCurrent(ScopeStyle::allPalettes[i] == style.palette);
    // Compares the stored style, so a value out of range keeps the reset available even if its
    // slider looks standard.
    m_reset->setEnabled(!(style == ScopeStyle::standard()));
}

void ScopeStylePanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Inset by half the outline's width, so the outline isn't cut at the widget's edge.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    p.fillPath(shape, ScopeTheme::panel);
    QPen pen(ScopeTheme::line, 1);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(10);
    p.setPen(pen);
    p.drawPath(shape);
}
