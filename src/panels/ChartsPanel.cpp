#include "panels/ChartsPanel.h"

#include "engine/ChartsModel.h"
#include "engine/EngineSession.h"
#include "panels/PanelHeader.h"
#include "radar/ChartColor.h"
#include "theme/Icons.h"
#include "theme/PanelScroll.h"
#include "theme/ScopeTheme.h"
#include "theme/Theme.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QColor withAlpha(QColor c, float a)
{
    c.setAlphaF(a);
    return c;
}

// One chart: its tick box, field and name; the whole row toggles the tick.
class ChartRow : public QAbstractButton
{
public:
    ChartRow(const ChartItem &chart, const QColor &color, bool ticked, QWidget *parent)
        : QAbstractButton(parent), m_chart(chart), m_color(color), m_field(ChartsPanel::shownField(chart.icao))
    {
        setObjectName(QStringLiteral("chartRow"));
        setCheckable(true);
        setChecked(ticked);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(34);
        setAccessibleName(chart.name);
        setToolTip(Theme::plainToolTip(chart.name));
        setProperty("chartId", chart.id);
        setProperty("field", m_field);
    }

    QSize sizeHint() const override { return {240, 34}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool ticked = isChecked();
        if (ticked) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), 8, 8);
            p.fillPath(shape, withAlpha(m_color, 0.1f));
        }
        const qreal mid = height() / 2.0;
        qreal x = 8;
        Icons::paint(p, QRectF(x, mid - 8, 16, 16), ticked ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square"),
                     ticked ? m_color : ScopeTheme::textMuted);
        x += 16 + 10;
        const auto baseline = [mid](const QFontMetricsF &m) { return mid + (m.ascent() - m.descent()) / 2; };
        p.setFont(fieldFont());
        p.setPen(ScopeTheme::textMuted);
        const QFontMetricsF fieldMetrics(fieldFont());
        p.drawText(QPointF(x, baseline(fieldMetrics)), fieldMetrics.elidedText(m_field, Qt::ElideRight, 38));
        x += 38 + 10;
        const QFontMetricsF nameMetrics(nameFont());
        p.setFont(nameFont());
        p.setPen(ticked ? ScopeTheme::text : ScopeTheme::textDim);
        p.drawText(QPointF(x, baseline(nameMetrics)), nameMetrics.elidedText(m_chart.name, Qt::ElideRight, width() - 8 - x));
    }

private:
    static const QFont &fieldFont()
    {
        static const QFont f = Theme::mono(13, QFont::Medium);
        return f;
    }
    static const QFont &nameFont()
    {
        static const QFont f = Theme::mono(15);
        return f;
    }

    ChartItem m_chart;
    QColor m_color;
    QString m_field;
};

} // namespace

const QList<ChartsPanel::Group> &ChartsPanel::groups()
{
    static const QList<Group> g{{QStringLiteral("STAR"), QStringLiteral("Arrivals (STARs)")},
                                {QStringLiteral("SID"), QStringLiteral("Departures (SIDs)")},
                                {QStringLiteral("APP"), QStringLiteral("Approaches")}};
    return g;
}

QList<ChartItem> ChartsPanel::filtered(const QList<ChartItem> &list, const QString &filter)
{
    if (filter.isEmpty())
        return list;
    QList<ChartItem> out;
    for (const ChartItem &c : list)
        if (c.name.contains(filter, Qt::CaseInsensitive) || c.icao.contains(filter, Qt::CaseInsensitive))
            out.append(c);
    return out;
}

QString ChartsPanel::shownField(const QString &icao)
{
    return icao.startsWith(QLatin1Char('K')) ? icao.mid(1) : icao;
}

QString ChartsPanel::colorText(const QMap<QString, QString> &colors, const QString &kind)
{
    return colors.value(kind, kDefaultColor);
}

ChartsPanel::ChartsPanel(EngineSession &session, std::function<void()> onClose, QWidget *parent)
    : PanelBackground(parent), m_session(session)
{
    setObjectName(QStringLiteral("chartsPanel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);

    column->addLayout(PanelHeader::make(this, QStringLiteral("Charts"), QStringLiteral("tick to show on the radar"),
                                        QStringLiteral("Close the charts"), std::move(onClose)));

    auto *searchRow = new QHBoxLayout;
    searchRow->setSpacing(8);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("chartSearch"));
    m_search->setPlaceholderText(QStringLiteral("Find a chart or field"));
    m_search->setFont(Theme::mono(14));
    m_search->setFixedHeight(36);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: rgba(0, 0, 0, 0.35); border: 1px solid %2;"
                                           " border-radius: 9px; padding: 0 10px; }")
                                .arg(Theme::css(ScopeTheme::text), Theme::css(ScopeTheme::lineStrong)));
    QPalette searchPalette = m_search->palette();
    searchPalette.setColor(QPalette::PlaceholderText, ScopeTheme::textMuted);
    m_search->setPalette(searchPalette);
    searchRow->addWidget(m_search, 1);
    m_clear = new QPushButton(this);
    m_clear->setObjectName(QStringLiteral("clearTicks"));
    m_clear->setFont(Theme::font(14, QFont::Medium));
    m_clear->setFocusPolicy(Qt::NoFocus);
    m_clear->setCursor(Qt::PointingHandCursor);
    m_clear->setToolTip(QStringLiteral("Untick every chart"));
    m_clear->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 0 4px; }")
                               .arg(Theme::css(ScopeTheme::textDim)));
    searchRow->addWidget(m_clear);
    column->addLayout(searchRow);

    m_list = new QWidget;
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(4);
    QScrollArea *scroll = PanelScroll::vertical(m_list, this);
    scroll->setObjectName(QStringLiteral("chartList"));
    column->addWidget(scroll, 1);

    ChartsModel &charts = session.charts();
    connect(m_search, &QLineEdit::textChanged, this, &ChartsPanel::rebuild);
    connect(m_clear, &QPushButton::clicked, this, [this] { m_session.charts().setOn({}); });
    connect(&charts, &ChartsModel::listChanged, this, &ChartsPanel::rebuild);
    connect(&charts, &ChartsModel::colorsChanged, this, &ChartsPanel::rebuild);
    connect(&charts, &ChartsModel::onChanged, this, &ChartsPanel::refreshTicks);
    rebuild();
}

void ChartsPanel::rebuild()
{
    // Rows are replaced only here, never from their own click: ticking just repaints them.
    Theme::clearLayoutLater(m_listLayout);
    m_rows.clear();

    const ChartsModel &charts = m_session.charts();
    if (charts.list().isEmpty()) {
        QLabel *none = Theme::label(QStringLiteral("No charts for this position."), Theme::font(14), ScopeTheme::textMuted, m_list);
        none->setObjectName(QStringLiteral("noCharts"));
        m_listLayout->addWidget(none);
    }
    const QList<ChartItem> shown = filtered(charts.list(), m_search->text());
    for (const Group &group : groups()) {
        const QColor color = chartColor(colorText(charts.colors(), group.kind));
        bool headed = false;
        for (const ChartItem &c : shown) {
            if (c.kind != group.kind)
                continue;
            if (!headed) {
                headed = true;
                QFont font = Theme::mono(11, QFont::Medium);
                font.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
                QLabel *heading = Theme::label(group.heading.toUpper(), font, color, m_list);
                heading->setObjectName(QStringLiteral("chartGroup"));
                heading->setWordWrap(false);
                heading->setContentsMargins(0, 10, 0, 2);
                m_listLayout->addWidget(heading);
            }
            auto *row = new ChartRow(c, color, charts.on().contains(c.id), m_list);
            const QString id = c.id;
            connect(row, &QAbstractButton::clicked, this, [this, id] { m_session.charts().toggle(id); });
            m_listLayout->addWidget(row);
            m_rows.append(row);
        }
    }
    m_listLayout->addStretch(1);
    refreshTicks();
}

void ChartsPanel::refreshTicks()
{
    const QSet<QString> &on = m_session.charts().on();
    for (QWidget *w : std::as_const(m_rows)) {
        auto *row = static_cast<QAbstractButton *>(w);
        const bool ticked = on.contains(row->property("chartId").toString());
        if (row->isChecked() != ticked)
            row->setChecked(ticked);
    }
    m_clear->setText(QStringLiteral("Clear %1").arg(on.size()));
    m_clear->setVisible(!on.isEmpty());
}
