/*
 * Edits one custom schedule in a window-modal dialog: airport, name, traffic scale, hourly shape,
 * share of arrivals and mix of traffic. The draft holds the state; a control's signal changes the
 * draft, and sync() then writes the draft back to the controls, with the signals of the pickers
 * and sliders held back so that showing a value doesn't count as an edit. The airport's real
 * traffic comes later through a callback, which updates the draft and syncs again. The edited
 * schedule reaches the session only through save(), so cancelling leaves nothing to undo.
 */
#include "career/ScheduleBuilder.h"

#include "career/HourBars.h"
#include "engine/EngineSession.h"
#include "engine/ScheduleLibrary.h"
#include "lobby/FlowLayout.h"
#include "lobby/LobbyStyle.h"
#include "theme/Icons.h"
#include "theme/ScopeTheme.h"
#include "theme/Theme.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {

// One line; the few long sentences wrap by asking for it.
QLabel *builderText(const QString &s, const QFont &font, const QColor &color, bool wrap = false)
{
    QLabel *label = Theme::label(s, font, color);
    label->setWordWrap(wrap);
    return label;
}

// A checked chip keeps a one-pixel border in the colour of its fill, so checking it doesn't change
// its size and the row doesn't move.
QString chipSheet()
{
    return QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2; border-radius: 13px;"
                          " padding: 6px 12px; }"
                          "QPushButton:checked { color: %3; background: %4; border: 1px solid %4; }")
        .arg(Theme::css(Theme::textDim), Theme::css(Theme::lineStrong), Theme::css(Theme::onAccent), Theme::css(Theme::accent));
}

// Checked and disabled together have a rule of their own because sync() disables the kinds without
// real traffic but still marks their stored weight. That segment gets the track colour instead of
// the accent, so it doesn't look as if it could be pressed.
QString segmentSheet()
{
    return QStringLiteral("QPushButton { color: %1; background: %2; border: none; padding: 4px 8px; }"
                          "QPushButton:checked { color: %3; background: %4; }"
                          "QPushButton:disabled { color: %5; }"
                          "QPushButton:checked:disabled { background: %6; color: %1; }")
        .arg(Theme::css(Theme::textDim), Theme::css(Theme::cardRaised), Theme::css(Theme::onAccent), Theme::css(Theme::accent),
             Theme::css(Theme::textMuted), Theme::css(Theme::track));
}

// A section's background. The outline is centred on its path, so the half-pixel inset puts a
// one-pixel line fully inside the widget: at a width of 200 it runs from 0.5 to 199.5 and isn't
// clipped at the edge.
class BuilderCard : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        LobbyStyle::roundedRect(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, Theme::card, Theme::line);
    }
};

// A colour sample beside its meaning. The default 10 by 10 square gets corners of radius 2, while
// a sample no higher than 2 pixels, such as the 14 by 2 capacity line, stays square, as rounding
// would eat it up.
QWidget *legendItem(const QColor &color, const QString &label, QSize swatch = {10, 10})
{
    auto *w = new QWidget;
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto *mark = new QLabel;
    QPixmap pix(swatch);
    // A new pixmap's contents are undefined, so without this the area outside the rounded corners
    // could show stray pixels.
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    LobbyStyle::roundedRect(p, QRectF(QPointF(0, 0), QSizeF(swatch)), swatch.height() > 2 ? 2 : 0, color);
    // Painting has to be finished before the pixmap is handed to the label.
    p.end();
    mark->setPixmap(pix);
    row->addWidget(mark);
    row->addWidget(builderText(label, Theme::systemFont(11), Theme::textMuted));
    return w;
}

} // namespace

// Builds the sections from top to bottom and leaves the changing texts empty, to be filled by
// sync() at the end. The session is kept by reference and must outlive the dialog. A signal that
// reaches sync() during construction would meet controls not yet made, so ranges are set before
// their signals are connected.
ScheduleBuilder::ScheduleBuilder(EngineSession &session, const QList<ScheduleAirport> &airports, bool isNew,
                                 const CustomSchedule &schedule, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
    , m_draft(schedule, airports, isNew)
{
    setObjectName(QStringLiteral("scheduleBuilder"));
    setWindowTitle(isNew ? QStringLiteral("New schedule") : QStringLiteral("Edit schedule"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(760, 680);
    resize(820, 780);
    Theme::dressDialog(this);
    Theme::fill(this, Theme::background);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Header.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(24, 16, 24, 16);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(builderText(windowTitle(), Theme::systemFont(18, QFont::DemiBold), Theme::text));
    m_airportLine = builderText(QString(), Theme::systemFont(12), Theme::textMuted);
    m_airportLine->setObjectName(QStringLiteral("airportLine"));
    titles->addWidget(m_airportLine);
    header->addLayout(titles);
    header->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    // Buttons in a dialog take the Return key by default once they have the focus. It is turned
    // off here, and on the other plain buttons, so that Return stays with "Save and use".
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(cancel, 0, Qt::AlignTop);
    outer->addLayout(header);
    outer->addWidget(LobbyStyle::rule(Theme::line));

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->verticalScrollBar()->setStyleSheet(LobbyStyle::scrollBarSheet());
    auto *body = new QWidget;
    Theme::fill(body, Theme::background);
    auto *sections = new QVBoxLayout(body);
    sections->setContentsMargins(24, 24, 24, 24);
    sections->setSpacing(22);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    // Airport and name.
    {
        QVBoxLayout *column = addSection(sections, QStringLiteral("AIRPORT AND NAME"), 8);
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        m_airport = new QComboBox;
        m_airport->setObjectName(QStringLiteral("airportPicker"));
        m_airport->setAccessibleName(QStringLiteral("Airport"));
        m_airport->setMaximumWidth(260);
        auto *model = new QStandardItemModel(m_airport);
        // Groups the airports under headings in this fixed order, the empty class last as "No
        // tower". Within a group the given order stays, and a class without airports gets no
        // heading.
        for (const QString &cls : {QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"), QString()}) {
            QList<ScheduleAirport> inClass;
            for (const ScheduleAirport &a : airports) {
                if (a.airspaceClass == cls)
                    inClass.append(a);
            }
            if (inClass.isEmpty())
                continue;
            auto *heading = new QStandardItem(cls.isEmpty() ? QStringLiteral("No tower") : QStringLiteral("Class ") + cls);
            // Without flags the heading can be neither selected nor used. It also carries no
            // airport code.
            heading->setFlags(Qt::NoItemFlags);
            model->appendRow(heading);
            for (const ScheduleAirport &a : inClass) {
                auto *item = new QStandardItem(a.icao + QStringLiteral("  ") + a.name);
                // The code under this role is what identifies an entry: the handler below reads it
                // and sync() searches for it. The visible text is free to change.
                item->setData(a.icao, Qt::UserRole);
                model->appendRow(item);
            }
        }
        m_airport->setModel(model);
        // activated comes from the player's choice and not from setCurrentIndex(), so sync() can
        // move the picker without selecting an airport again. An entry without a code, like a
        // heading, is passed over.
        connect(m_airport, &QComboBox::activated, this, [this](int index) {
            const QString icao = m_airport->itemData(index, Qt::UserRole).toString();
            if (!icao.isEmpty())
                selectAirport(icao);
        });
        row->addWidget(m_airport);
        m_name = new QLineEdit;
        m_name->setObjectName(QStringLiteral("scheduleName"));
        m_name->setAccessibleName(QStringLiteral("Name"));
        m_name->setPlaceholderText(QStringLiteral("Burbank goes crazy"));
        // Reacts to typing only. The sync after each keystroke matters because the name can decide
        // whether the draft may be saved.
        connect(m_name, &QLineEdit::textEdited, this, [this](const QString &name) {
            m_draft.schedule().name = name;
            sync();
        });
        row->addWidget(m_name, 1);
        column->addLayout(row);
        m_realDay = builderText(QString(), Theme::systemFont(12), Theme::textMuted, true);
        m_realDay->setObjectName(QStringLiteral("realDayText"));
        column->addWidget(m_realDay);
    }

    // How busy.
    {
        QVBoxLayout *column = addSection(sections, QStringLiteral("HOW BUSY"), 12);
        auto *chips = new QWidget;
        auto *flow = new FlowLayout(8, chips);
        for (const ScheduleDraft::Preset &preset : ScheduleDraft::presets()) {
            auto *chip = new QPushButton(preset.name);
            chip->setCheckable(true);
            chip->setAutoDefault(false);
            chip->setFont(Theme::systemFont(12, QFont::Medium));
            chip->setStyleSheet(chipSheet());
            chip->setCursor(Qt::PointingHandCursor);
            // Copied so that the handler holds the number itself and not a reference to the loop's
            // preset.
            const double scale = preset.scale;
            // Pressing a chip applies its scale; the checked mark follows the draft, not the press.
            connect(chip, &QPushButton::clicked, this, [this, scale] { applyScale(scale); });
            flow->addWidget(chip);
            // Kept in the order of presets(), because sync() matches chip and preset by index.
            m_presets.append(chip);
        }
        column->addWidget(chips);
        auto *row = new QHBoxLayout;
        row->setSpacing(14);
        m_scale = new QSlider(Qt::Horizontal);
        m_scale->setObjectName(QStringLiteral("scaleSlider"));
        // Must come before the connection below. Raising the minimum to 1 moves the slider off its
        // initial 0 and emits valueChanged, which would run applyScale() and sync() while the
        // later controls are still null. In quarters the range spans 0.25 to 5 times the real day.
        m_scale->setRange(1, 20); // quarters of the real day
        // Four quarters, so a page step changes the scale by one whole real day.
        m_scale->setPageStep(4);
        // valueChanged covers dragging, keys and the wheel, but also setValue() from code, which
        // is why sync() blocks it.
        connect(m_scale, &QSlider::valueChanged, this,
                [this](int quarters) { applyScale(ScheduleDraft::scaleFromSlider(quarters)); });
        row->addWidget(m_scale, 1);
        QFont rounded = Theme::systemFont(15, QFont::DemiBold);
        m_scaleLabel = builderText(QString(), rounded, Theme::accent);
        m_scaleLabel->setObjectName(QStringLiteral("scaleLabel"));
        m_scaleLabel->setMinimumWidth(120);
        m_scaleLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(m_scaleLabel);
        column->addLayout(row);
    }

    // Flights each hour.
    {
        QVBoxLayout *column = addSection(sections, QStringLiteral("FLIGHTS EACH HOUR"), 10);
        m_bars = new HourBars;
        m_bars->setFixedHeight(190);
        m_bars->setLabelHeight(16);
        // The bars send the whole day at once, and it replaces the draft's list. The sync then
        // brings the summary and the capacity text in line with the new shape.
        connect(m_bars, &HourBars::hourlyEdited, this, [this](const QList<qint64> &hourly) {
            m_draft.schedule().hourly = hourly;
            sync();
        });
        column->addWidget(m_bars);
        auto *legend = new QHBoxLayout;
        legend->setSpacing(16);
        legend->addWidget(legendItem(Theme::accent, QStringLiteral("Your schedule")));
        legend->addWidget(legendItem(Theme::track, QStringLiteral("Real day")));
        legend->addWidget(legendItem(ScopeTheme::danger, QStringLiteral("Runway capacity"), QSize(14, 2)));
        legend->addStretch(1);
        legend->addWidget(builderText(QStringLiteral("Drag across the bars to shape the day"), Theme::systemFont(11), Theme::textMuted));
        column->addLayout(legend);
    }

    // Arrivals and departures.
    {
        QVBoxLayout *column = addSection(sections, QStringLiteral("ARRIVALS AND DEPARTURES"), 8);
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(builderText(QStringLiteral("More arrivals"), Theme::systemFont(12), Theme::textDim));
        m_share = new QSlider(Qt::Horizontal);
        m_share->setObjectName(QStringLiteral("shareSlider"));
        // Set before the connection for the same reason as the scale slider. The ends stand for
        // departure shares of 0.1 and 0.9, so the slider can't remove either direction entirely.
        // The schedule itself stores the arrival share: 0.6 there is 0.4 departures, or 8
        // twentieths.
        m_share->setRange(2, 18); // the departure share in twentieths
        connect(m_share, &QSlider::valueChanged, this, [this](int twentieths) {
            m_draft.setShareFromSlider(twentieths);
            sync();
        });
        row->addWidget(m_share, 1);
        row->addWidget(builderText(QStringLiteral("More departures"), Theme::systemFont(12), Theme::textDim));
        column->addLayout(row);
        m_shareText = builderText(QString(), Theme::systemMono(12), Theme::textMuted);
        m_shareText->setObjectName(QStringLiteral("shareText"));
        column->addWidget(m_shareText);
    }

    // Who flies.
    {
        QVBoxLayout *column = addSection(sections, QStringLiteral("WHO FLIES"), 0);
        const QList<ScheduleDraft::FleetKind> &kinds = ScheduleDraft::fleetKinds();
        // Each pass adds one label to m_counts and one group to m_mix, so position k in both
        // belongs to kind k. sync() relies on that, so a kind must not be skipped here.
        for (qsizetype k = 0; k < kinds.size(); ++k) {
            const ScheduleDraft::FleetKind &kind = kinds.at(k);
            auto *row = new QHBoxLayout;
            row->setContentsMargins(0, 8, 0, 8);
            row->setSpacing(12);
            auto *symbol = new QLabel;
            symbol->setFixedWidth(20);
            symbol->setPixmap(Icons::pixmap(kind.symbol, Theme::textDim, 16, devicePixelRatioF()));
            row->addWidget(symbol);
            auto *lines = new QVBoxLayout;
            lines->setSpacing(2);
            lines->addWidget(builderText(kind.label, Theme::systemFont(14, QFont::Medium), Theme::text));
            QLabel *count = builderText(QString(), Theme::systemFont(11), Theme::textMuted);
            count->setObjectName(QStringLiteral("count-") + kind.group);
            lines->addWidget(count);
            m_counts.append(count);
            row->addLayout(lines);
            row->addStretch(1);
            auto *segments = new QWidget;
            segments->setMaximumWidth(300);
            auto *segRow = new QHBoxLayout(segments);
            segRow->setContentsMargins(0, 0, 0, 0);
            segRow->setSpacing(1);
            auto *group = new QButtonGroup(this);
            // This name is what mixPicker() searches for, so the prefix must stay the same in both
            // places.
            group->setObjectName(QStringLiteral("mix-") + kind.group);
            group->setExclusive(true);
            const QList<ScheduleDraft::MixChoice> &choices = ScheduleDraft::mixChoices();
            for (qsizetype c = 0; c < choices.size(); ++c) {
                auto *b = new QPushButton(choices.at(c).label);
                b->setCheckable(true);
                b->setAutoDefault(false);
                b->setFont(Theme::systemFont(12));
                b->setStyleSheet(segmentSheet());
                // The id is the index of the choice. The click handler uses it to look up the
                // weight, and sync() uses it to find the button again.
                group->addButton(b, int(c));
                segRow->addWidget(b);
            }
            const QString key = kind.group;
            // idClicked follows a click and not setChecked(), so marking the stored weight in
            // sync() doesn't write it back to the draft.
            connect(group, &QButtonGroup::idClicked, this, [this, key](int id) {
                m_draft.setMixWeight(key, ScheduleDraft::mixChoices().at(id).weight);
                sync();
            });
            m_mix.append(group);
            row->addWidget(segments);
            column->addLayout(row);
            // Lines go between the kinds, with none after the last.
            if (k + 1 < kinds.size())
                column->addWidget(LobbyStyle::rule(Theme::line));
        }
        column->addSpacing(8);
        column->addWidget(builderText(QStringLiteral("The flights are still the airport's real routes and airlines; this only "
                                              "changes which kinds you get more or fewer of."),
                               Theme::systemFont(11), Theme::textMuted, true));
    }
    sections->addStretch(1);

    outer->addWidget(LobbyStyle::rule(Theme::line));
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(24, 14, 24, 14);
    footer->setSpacing(12);
    auto *summary = new QVBoxLayout;
    summary->setSpacing(3);
    m_summary = builderText(QString(), Theme::systemFont(13, QFont::Medium), Theme::text);
    m_summary->setObjectName(QStringLiteral("summaryText"));
    m_capacity = builderText(QString(), Theme::systemFont(12), Theme::textMuted);
    m_capacity->setObjectName(QStringLiteral("capacityText"));
    summary->addWidget(m_summary);
    summary->addWidget(m_capacity);
    footer->addLayout(summary);
    footer->addStretch(1);
    m_save = new QPushButton(QStringLiteral("Save"));
    m_save->setAutoDefault(false);
    connect(m_save, &QPushButton::clicked, this, [this] { save(false); });
    footer->addWidget(m_save);
    m_saveAndUse = new QPushButton(QStringLiteral("Save and use"));
    // Return, also from the name field, saves and uses the schedule. While the draft can't be
    // saved the button is disabled and Return does nothing.
    m_saveAndUse->setDefault(true);
    m_saveAndUse->setFont(Theme::systemFont(13, QFont::DemiBold));
    m_saveAndUse->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 8px;"
                                               " padding: 7px 14px; }"
                                               "QPushButton:disabled { color: %3; background: %4; }")
                                    .arg(Theme::css(Theme::onAccent), Theme::css(Theme::accent),
                                         Theme::css(LobbyStyle::withAlpha(Theme::onAccent, 0.5)),
                                         Theme::css(LobbyStyle::withAlpha(Theme::accent, 0.5))));
    connect(m_saveAndUse, &QPushButton::clicked, this, [this] { save(true); });
    footer->addWidget(m_saveAndUse);
    outer->addLayout(footer);

    // All controls exist by now, which sync() needs. The sheet first shows what the draft already
    // knows; the real traffic follows when the request is answered.
    sync();
    loadBaseline();
}

// Adds a titled card to the sections and returns the column inside it for the caller to fill. The
// title and the content lie in separate layouts, so the given spacing applies to the content alone
// and the gap below the title is the same in every card. The layouts own all of it.
QVBoxLayout *ScheduleBuilder::addSection(QVBoxLayout *sections, const QString &title, int spacing)
{
    auto *card = new BuilderCard;
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(16, 16, 16, 16);
    cardColumn->setSpacing(10);
    QFont font = Theme::systemFont(11, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    cardColumn->addWidget(builderText(title, font, Theme::textMuted));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    cardColumn->addWidget(content);
    sections->addWidget(card);
    return column;
}

// Finds the group of buttons for a kind by its object name, and returns null for a kind that has
// no row.
QButtonGroup *ScheduleBuilder::mixPicker(const QString &group) const
{
    for (QButtonGroup *g : m_mix) {
        if (g->objectName() == QStringLiteral("mix-") + group)
            return g;
    }
    return nullptr;
}

// Asks for the real traffic of the draft's current airport. The callback can run after the dialog
// is gone, so it holds a guarded pointer and not this. It also keeps its own copy of the airport:
// after a quick change two requests may be under way, and the draft can tell from the name which
// answer belongs to it.
void ScheduleBuilder::loadBaseline()
{
    const QString airport = m_draft.schedule().airport;
    const QPointer<ScheduleBuilder> self(this);
    m_session.loadScheduleBaseline(airport, [self, airport](std::optional<ScheduleBaseline> baseline) {
        // A sheet closed meanwhile, or an answer for an airport left behind, changes nothing.
        if (!self || !self->m_draft.applyBaseline(airport, baseline))
            return;
        self->sync();
    });
}

// When the draft turns the choice down, nothing is redrawn and no request is made. Otherwise the
// sync comes first, so the new airport shows while its traffic is still on the way; the callback
// then syncs a second time.
void ScheduleBuilder::selectAirport(const QString &icao)
{
    if (!m_draft.selectAirport(icao))
        return;
    sync();
    loadBaseline();
}

// Shared by the chips and the slider. Whichever was used, the sync moves the other one to match.
void ScheduleBuilder::applyScale(double scale)
{
    m_draft.applyScale(scale);
    sync();
}

// Checks again whether the draft can be saved, since the disabled buttons guard only the clicks.
// The trimmed name is put into the draft before the copy is taken, so the saved schedule carries
// no stray spaces.
void ScheduleBuilder::save(bool andUse)
{
    if (!m_draft.canSave())
        return;
    m_draft.schedule().name = ScheduleDraft::trimmedName(m_draft.schedule().name);
    const CustomSchedule saved = m_draft.schedule();
    m_session.saveSchedule(saved);
    // The library is given only the id, so the schedule has to be saved before this call.
    if (andUse)
        m_session.scheduleLibrary().use(saved.id, m_session);
    accept();
}

// Writes the draft to the controls in one pass, after every edit and every accepted baseline. It
// takes nothing from the controls into the draft, so calling it again changes nothing. A new
// control that signals on being set needs a blocker here, or showing a value would start another
// edit.
void ScheduleBuilder::sync()
{
    const CustomSchedule &s = m_draft.schedule();
    m_airportLine->setText(m_draft.airportLine());
    // Hidden when empty so that it leaves no gap under the title.
    m_airportLine->setVisible(!m_airportLine->text().isEmpty());
    {
        const QSignalBlocker quiet(m_airport);
        // An airport missing from the list gives −1, and the picker then shows no entry.
        m_airport->setCurrentIndex(m_airport->findData(s.airport, Qt::UserRole));
    }
    // setText() moves the cursor to the end, so writing the same name back would disturb typing in
    // the middle of it.
    if (m_name->text() != s.name) {
        const QSignalBlocker quiet(m_name);
        m_name->setText(s.name);
    }
    m_realDay->setText(m_draft.realDayText());
    // There is no real day to describe until a baseline has arrived.
    m_realDay->setVisible(m_draft.baseline().has_value());
    // A click toggles a checkable chip by itself, so pressing the selected one would uncheck it.
    // Setting the mark from the draft each time puts it back.
    for (qsizetype i = 0; i < m_presets.size(); ++i) {
        const QSignalBlocker quiet(m_presets.at(i));
        m_presets.at(i)->setChecked(m_draft.presetSelected(ScheduleDraft::presets().at(i).scale));
    }
    {
        // A saved 1.3 shows as 1.3 beside a slider at 1.25, and moving nothing rebuilds nothing.
        const QSignalBlocker quiet(m_scale);
        m_scale->setValue(ScheduleDraft::sliderForScale(s.scale));
    }
    m_scaleLabel->setText(m_draft.scaleLabel());
    m_bars->setReal(m_draft.realDay());
    m_bars->setCapacity(m_draft.capacity());
    m_bars->setMaxPerHour(m_draft.maxPerHour());
    m_bars->setHourly(s.hourly);
    {
        const QSignalBlocker quiet(m_share);
        m_share->setValue(ScheduleDraft::sliderForShare(s.arrivalShare));
    }
    m_shareText->setText(m_draft.shareText());
    const QList<ScheduleDraft::FleetKind> &kinds = ScheduleDraft::fleetKinds();
    for (qsizetype k = 0; k < kinds.size(); ++k) {
        const QString &group = kinds.at(k).group;
        m_counts.at(k)->setText(m_draft.countText(group));
        // Same index as the kind, following the order in which the constructor added the groups.
        QButtonGroup *picker = m_mix.at(k);
        const double weight = m_draft.mixWeight(group);
        const QList<ScheduleDraft::MixChoice> &choices = ScheduleDraft::mixChoices();
        // A stored weight none of the choices has leaves all of them unchecked.
        picker->setExclusive(false);
        for (qsizetype c = 0; c < choices.size(); ++c) {
            QAbstractButton *b = picker->button(int(c));
            const QSignalBlocker quiet(b);
            // Compared exactly and without tolerance, so a weight that differs even slightly from
            // a choice doesn't mark it.
            b->setChecked(choices.at(c).weight == weight);
            // Disabled without real traffic of the kind, still showing the stored weight.
            b->setEnabled(m_draft.realCount(group) >= 1);
        }
        // Restored only after the loop, because an exclusive group refuses to uncheck its checked
        // button. Without the pause, the old segment would stay marked when no choice matches.
        // From here on a click again leaves exactly one checked.
        picker->setExclusive(true);
    }
    m_summary->setText(m_draft.summaryText());
    m_capacity->setText(m_draft.capacityText());
    QPalette pal = m_capacity->palette();
    // A single hour above the capacity is enough for the warning colour. The muted colour is set
    // again when none is left, since the label lives on between syncs.
    pal.setColor(QPalette::WindowText, m_draft.hoursOverCapacity() == 0 ? Theme::textMuted : ScopeTheme::warning);
    m_capacity->setPalette(pal);
    // The same test as in save(), so an enabled button is one whose click goes through.
    m_save->setEnabled(m_draft.canSave());
    m_saveAndUse->setEnabled(m_draft.canSave());
}
