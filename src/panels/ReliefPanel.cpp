/*
 * Builds the briefing column and keeps it current from three sources: a half-second timer for the
 * countdown, the session's signals for the header, and the core's answers for the details. The
 * first show starts a chain in which ask sends one question, answered stores the result and
 * redraws, and a timer after the pause asks again. A generation number, raised whenever the held
 * position changes, ties each question to its position, so late answers and old timers are
 * dropped. The details are torn down and built anew for each accepted answer, while the header's
 * labels live as long as the panel and only change their text.
 */
#include "panels/ReliefPanel.h"

#include "engine/EngineSession.h"
#include "instructions/DockHandOff.h"
#include "lobby/FlowLayout.h"
#include "lobby/MarkupText.h"
#include "theme/ElidedLabel.h"
#include "theme/Eyebrow.h"
#include "theme/ScopeTheme.h"
#include "theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// A countdown beyond this reads as this: no clock the player watches runs for days.
constexpr double kLongestCountdown = 5999 * 60 + 59;

// The opacity runs from 0 to 1 and replaces the colour's own; the argument itself stays unchanged,
// so theme colours can be passed in.
QColor alpha(const QColor &c, qreal a)
{
    QColor out = c;
    out.setAlphaF(float(a));
    return out;
}

// Prose from the core: escaped, "**" runs bold, no link can be followed.
QLabel *prose(const QString &markup, const QFont &font, const QColor &colour, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setTextFormat(Qt::RichText);
    // The label is in rich text mode, so later calls to setText must go through MarkupText::toHtml
    // as well, as refreshHeader does.
    l->setText(MarkupText::toHtml(markup));
    l->setWordWrap(true);
    l->setFont(font);
    l->setOpenExternalLinks(false);
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    l->setStyleSheet(u"QLabel { color: %1; background: transparent; }"_s.arg(Theme::css(colour)));
    // Ignoring the width hint lets the column decide the width and the text wrap to it; otherwise
    // a long sentence could widen the content.
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    return l;
}

QLabel *plainLabel(const QString &text, const QFont &font, const QColor &colour, QWidget *parent)
{
    QLabel *l = Theme::label(text, font, colour, parent);
    l->setWordWrap(false);
    l->setStyleSheet(u"QLabel { color: %1; background: transparent; }"_s.arg(Theme::css(colour)));
    return l;
}

// The style is bound to the object name, so it does not spill over to child widgets. Several boxes
// may share one name, since each carries its own style sheet.
QWidget *box(QWidget *parent, const QString &name, const QColor &fill, const QColor &outline, int radius)
{
    auto *w = new QWidget(parent);
    w->setObjectName(name);
    w->setAttribute(Qt::WA_StyledBackground);
    // A fully transparent outline means no border at all, so callers pass Qt::transparent to get a
    // box without the 1px line.
    w->setStyleSheet(u"#%1 { background: %2; border: %3; border-radius: %4px; }"_s.arg(
        name, Theme::css(fill), outline.alpha() ? u"1px solid "_s + Theme::css(outline) : u"none"_s, QString::number(radius)));
    return w;
}

// An unknown or empty class falls through to the muted colour, so a new class from the core still
// draws.
QColor classColour(const QString &cls)
{
    if (cls == "bad"_L1)
        return ScopeTheme::danger;
    if (cls == "warn"_L1)
        return ScopeTheme::warning;
    return ScopeTheme::textMuted;
}

} // namespace

QString ReliefPanel::countdownText(double secondsLeft)
{
    // Rounding up keeps 0:01 showing until the time has run out: 89.2 becomes 90 and reads "1:30".
    // Positive infinity reads as the longest countdown; NaN and negative infinity read as zero,
    // since neither compares greater than zero.
    double s = std::isfinite(secondsLeft) ? std::ceil(secondsLeft) : (secondsLeft > 0 ? kLongestCountdown : 0);
    // Clamping comes before the cast to int, because converting a double outside int's range is
    // undefined. Overdue seconds such as -3 read "0:00", and the upper bound reads "5999:59".
    s = std::clamp(s, 0.0, kLongestCountdown);
    const int whole = int(s);
    return QString::asprintf("%d:%02d", whole / 60, whole % 60);
}

QString ReliefPanel::relievedName(const EngineSession &session)
{
    // Held sectors are tried in the order the session gives them, and the first one worked by a
    // known name decides. The break leaves only the inner loop, so a sector worked by anyone else
    // passes the search on to the next held one.
    for (const QString &id : session.mySectorIds()) {
        for (const SectorInfo &s : session.sectors()) {
            if (s.id != id)
                continue;
            if (s.workedBy == "kestrel"_L1)
                return u"Kestrel"_s;
            if (s.workedBy == "stand-in"_L1)
                return u"Kestrel's stand-in"_s;
            break;
        }
    }
    // Lower case because the name also stands in mid-sentence in takeOverText; refreshHeader
    // raises the first letter where it opens a sentence.
    return u"the computer"_s;
}

QString ReliefPanel::takeOverText(const QString &who, qint64 onFrequency)
{
    // A single aircraft goes without its number: 1 gives "finishes the aircraft already on
    // frequency", 3 gives "finishes the 3 aircraft already on frequency".
    const QString aircraft = onFrequency == 1 ? u"aircraft"_s : QString::number(onFrequency) + u" aircraft"_s;
    return u"When you take it, "_s + who + u" finishes the "_s + aircraft
        + u" already on frequency and hands them on as they leave. You work everything that checks in after — or "_s
        + u"click"_s + u" one and **Take this one** to have it sooner."_s;
}

QString ReliefPanel::callsignList(const QStringList &callsigns)
{
    QStringList shown;
    // first() needs a length within the list, hence the minimum. Eight callsigns give six in bold
    // and " and 2 more"; exactly six give no tail, and an empty list gives an empty string.
    for (const QString &c : callsigns.first(std::min<qsizetype>(callsigns.size(), maxCallsigns)))
        shown << u"**"_s + c + u"**"_s;
    QString out = shown.join(u", "_s);
    if (callsigns.size() > maxCallsigns)
        out += u" and "_s + QString::number(callsigns.size() - maxCallsigns) + u" more"_s;
    return out;
}

QString ReliefPanel::markup(const QString &itemText)
{
    QString t = itemText;
    // Real tags are turned into markers before the references are decoded. The other way round, an
    // escaped "&lt;b&gt;" would become a tag and turn bold instead of showing as written.
    t.replace(u"<b>"_s, u"**"_s).replace(u"</b>"_s, u"**"_s);
    t.replace(u"&lt;"_s, u"<"_s).replace(u"&gt;"_s, u">"_s).replace(u"&quot;"_s, u"\""_s);
    // With this order "&amp;lt;" ends as the text "&lt;", decoded once, not as "<".
    t.replace(u"&amp;"_s, u"&"_s); // last: an ampersand it makes never starts another reference
    return t;
}

// The session is kept by reference and must outlive the panel. Labels are created empty and filled
// by the refresh calls at the end, so those have to stay after all the widgets exist.
ReliefPanel::ReliefPanel(EngineSession &session, QWidget *parent) : QWidget(parent), m_session(session)
{
    setObjectName(u"reliefPanel"_s);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(u"#reliefPanel { background: %1; }"_s.arg(Theme::css(ScopeTheme::panelSolid)));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    // Created without a parent; setWidget below hands it to the scroll area, which owns it from
    // then on.
    auto *content = new QWidget;
    content->setObjectName(u"reliefContent"_s);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(18, 18, 18, 18);
    m_column->setSpacing(18);

    auto *header = new QHBoxLayout;
    header->addWidget(new Eyebrow(u"Relief briefing"_s, ScopeTheme::textDim, content));
    header->addStretch(1);
    m_freq = plainLabel(QString(), Theme::mono(16, QFont::Medium), ScopeTheme::accent, content);
    m_freq->setObjectName(u"reliefFreq"_s);
    header->addWidget(m_freq);
    m_column->addLayout(header);

    QWidget *countdownBox = box(content, u"reliefCountdownBox"_s, alpha(ScopeTheme::accent, 0.14), alpha(ScopeTheme::accent, 0.4), 14);
    auto *countdownRow = new QHBoxLayout(countdownBox);
    countdownRow->setContentsMargins(18, 18, 18, 18);
    QLabel *until = plainLabel(u"You'll have the position in"_s, Theme::font(16), ScopeTheme::textDim, countdownBox);
    // Wraps in a narrow panel rather than pushing the briefing past its right edge. It takes the
    // row's free room itself (in place of a stretch), so it wraps only when it must.
    until->setWordWrap(true);
    until->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    countdownRow->addWidget(until, 1);
    m_countdown = plainLabel(QString(), Theme::mono(40, QFont::Medium), ScopeTheme::accent, countdownBox);
    m_countdown->setObjectName(u"reliefCountdown"_s);
    countdownRow->addWidget(m_countdown);
    m_column->addWidget(countdownBox);

    m_sentence = prose(QString(), Theme::font(16), ScopeTheme::textDim, content);
    m_sentence->setObjectName(u"reliefSentence"_s);
    m_column->addWidget(m_sentence);
    m_takeOver = prose(QString(), Theme::font(16), ScopeTheme::textDim, content);
    m_takeOver->setObjectName(u"reliefTakeOver"_s);
    m_column->addWidget(m_takeOver);
    // A widget of its own for the answer-dependent part, so rebuildDetails can empty or hide it
    // without touching the header and the sentences above.
    m_details = new QWidget(content);
    m_details->setObjectName(u"reliefDetails"_s);
    auto *details = new QVBoxLayout(m_details);
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(18);
    m_column->addWidget(m_details);
    // Takes up the spare height, so a short briefing stays at the top of the column.
    m_column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    auto *bar = new QWidget(this);
    bar->setObjectName(u"reliefBar"_s);
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(u"#reliefBar { border-top: 1px solid %1; }"_s.arg(Theme::css(ScopeTheme::line)));
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(14, 14, 14, 14);
    barRow->addStretch(1);
    auto *haveIt = new QPushButton(Theme::plainTitle(u"I have the position"_s), bar);
    haveIt->setObjectName(u"reliefHaveIt"_s);
    haveIt->setCursor(Qt::PointingHandCursor);
    haveIt->setFont(Theme::font(18, QFont::DemiBold));
    haveIt->setFixedHeight(48);
    haveIt->setStyleSheet(u"QPushButton { color: %1; background: %2; border: none; border-radius: 12px; padding: 0 20px; }"_s.arg(
        Theme::css(ScopeTheme::background), Theme::css(ScopeTheme::accent)));
    // The hand-over is left to DockHandOff; the panel changes none of its own state on the click.
    connect(haveIt, &QPushButton::clicked, this, [this] { DockHandOff::haveThePosition(m_session); });
    barRow->addWidget(haveIt);
    outer->addWidget(bar);

    // Only the countdown follows the half-second tick; the rest follows the session and answers.
    m_tick = new QTimer(this);
    m_tick->setInterval(500);
    connect(m_tick, &QTimer::timeout, this, &ReliefPanel::refreshCountdown);
    m_tick->start();
    // The four signals must share one signature, as the loop deduces a single pointer type for
    // them all. Each of them may change the frequency, the name of who works the position or the
    // position itself.
    for (auto changed : {&EngineSession::positionsChanged, &EngineSession::mySectorIdsChanged,
                         &EngineSession::sectorsChanged, &EngineSession::catalogChanged}) {
        connect(&session, changed, this, [this] {
            refreshHeader();
            positionMaybeChanged();
        });
    }
    // Remembered before any signal arrives, so the first signal that leaves the position as it was
    // does not count as a change.
    const auto position = session.myPosition();
    m_positionId = position ? std::optional(position->id) : std::nullopt;
    refreshCountdown();
    refreshHeader();
    // No answer is there yet, so this call just hides the details.
    rebuildDetails();
}

// Questions begin with the first show, so a panel that is built but not shown asks nothing. The
// flag keeps later shows from starting a second chain of questions beside the running one.
void ReliefPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    ask();
}

// Keeps at most one question under way. Callers need not check first: a call made while one is
// pending returns at once, and answered carries on from there.
void ReliefPanel::ask()
{
    if (m_asking)
        return; // the answer on its way starts the next round
    // Set before the request goes out, so answered finds the flag in the right state however soon
    // it is called.
    m_asking = true;
    ++m_asked;
    // Copied into the callback, since the member may have moved on by the time the answer comes.
    const quint64 generation = m_generation;
    requestRelief(m_session, this, [this, generation](std::optional<ReliefData> data) { answered(generation, std::move(data)); });
}

void ReliefPanel::answered(quint64 generation, std::optional<ReliefData> data)
{
    // Cleared first, because the ask() below would otherwise return without sending anything.
    m_asking = false;
    // Say a question leaves at generation 0 and the position then changes, making it 1. The ask()
    // made at the change returns early as one is pending; the old answer arrives with 0, is
    // dropped here, and the new question goes out with 1.
    if (generation != m_generation) {
        // Asked for a position the player no longer holds: ask again for this one now.
        ask();
        return;
    }
    // Every answer replaces the briefing, a missing one too.
    m_relief = std::move(data);
    refreshHeader();
    rebuildDetails();
    // The pause counts from the answer, so a slow core does not pile up questions. If the position
    // changes during the pause, positionMaybeChanged has already asked, and this timer must stay
    // silent or two chains would run side by side. The panel's visibility is not checked, so the
    // rounds go on while it is hidden.
    QTimer::singleShot(m_pause, this, [this, generation] {
        if (generation == m_generation)
            ask();
    });
}

// Compares by id, so a changed frequency or label of the same position does not restart the
// questions. Gaining or losing a position counts as a change, while having none before and after
// does not.
void ReliefPanel::positionMaybeChanged()
{
    const auto position = m_session.myPosition();
    const std::optional<QString> id = position ? std::optional(position->id) : std::nullopt;
    if (id == m_positionId)
        return;
    m_positionId = id;
    // Raised even before the first show, and before ask(), so that the question carries the new
    // number.
    ++m_generation;
    if (m_started)
        ask();
}

// Runs twice a second while the text changes about once, so roughly every other tick finds nothing
// to do and leaves the label alone.
void ReliefPanel::refreshCountdown()
{
    const QString text = countdownText(m_session.reliefSecondsLeft());
    if (m_countdown->text() != text)
        m_countdown->setText(text);
}

// Runs on the session's signals as well as on answers, because the take-over paragraph needs both:
// the name from the session and the aircraft count from the briefing.
void ReliefPanel::refreshHeader()
{
    const auto position = m_session.myPosition();
    m_freq->setText(position ? position->freq : QString());
    QString who = relievedName(m_session);
    QString capital = who;
    // Writing to the first character needs a string that has one.
    if (!capital.isEmpty())
        capital[0] = capital.at(0).toUpper();
    m_sentence->setText(MarkupText::toHtml(
        capital + u" is still working the position while you watch. Here's where things stand."_s));
    // Shown only without a seat field and with a briefing at hand. The same flag guards the
    // dereference of m_relief below.
    const bool takeOver = !m_session.seatField() && m_relief;
    m_takeOver->setVisible(takeOver);
    if (takeOver)
        m_takeOver->setText(MarkupText::toHtml(takeOverText(who, m_relief->onFrequency)));
}

// Clears the old rows completely before building, so it can run any number of times; without a
// briefing it leaves the container empty and hidden.
void ReliefPanel::rebuildDetails()
{
    QLayout *column = m_details->layout();
    // takeAt gives up ownership of the item, so each one is deleted by hand at the end of the
    // loop.
    while (QLayoutItem *item = column->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // deleteLater acts only once control is back in the event loop; hiding at once keeps
            // the old row from showing together with the new ones.
            w->hide();
            w->deleteLater();
        }
        // The row of counts is a bare layout, and deleting a layout leaves its widgets alive, so
        // its cells are taken out first. This reaches one level deep: a layout nested directly
        // inside such a row would need the same treatment.
        if (QLayout *l = item->layout()) {
            while (QLayoutItem *inner = l->takeAt(0)) {
                if (QWidget *w = inner->widget()) {
                    w->hide();
                    w->deleteLater();
                }
                delete inner;
            }
        }
        delete item;
    }
    m_details->setVisible(m_relief.has_value());
    if (!m_relief)
        return;
    const ReliefData &r = *m_relief;
    // The cast holds because the constructor gave this widget a QVBoxLayout; the two must change
    // together.
    auto *v = static_cast<QVBoxLayout *>(column);

    v->addWidget(new Eyebrow(u"On frequency · "_s + QString::number(r.onFrequency), ScopeTheme::textMuted, m_details));

    auto *counts = new QHBoxLayout;
    counts->setSpacing(6);
    // Three of the figures are the core's own counts, while the last is the length of the inbound
    // list, so it agrees with the callsigns listed at the end.
    const std::pair<qint64, QString> cells[] = {{r.arriving, u"arriving"_s},
                                                {r.departing, u"departing"_s},
                                                {r.passing, u"passing through"_s},
                                                {qint64(r.inbound.size()), u"inbound"_s}};
    for (const auto &[n, label] : cells) {
        QWidget *cell = box(m_details, u"reliefCount"_s, alpha(Qt::white, 0.04), Qt::transparent, 12);
        auto *cv = new QVBoxLayout(cell);
        cv->setContentsMargins(0, 10, 0, 10);
        cv->setSpacing(4);
        QLabel *number = plainLabel(QString::asprintf("%lld", static_cast<long long>(n)), Theme::mono(24, QFont::Medium),
                                    ScopeTheme::text, cell);
        number->setObjectName(u"reliefCountNumber"_s);
        number->setAlignment(Qt::AlignCenter);
        // One line: a caption too long for its share is drawn smaller before it is cut.
        auto *caption = new ElidedLabel(cell);
        caption->setText(label);
        caption->setFont(Theme::font(12));
        caption->setStyleSheet(u"QLabel { color: %1; background: transparent; }"_s.arg(Theme::css(ScopeTheme::textMuted)));
        caption->setMinimumScale(0.7);
        caption->setObjectName(u"reliefCountCaption"_s);
        caption->setAlignment(Qt::AlignCenter);
        // Equal shares of the row, whatever the caption's length.
        caption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        number->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        cv->addWidget(number);
        cv->addWidget(caption);
        counts->addWidget(cell, 1);
    }
    v->addLayout(counts);

    if (!r.runways.isEmpty()) {
        v->addWidget(new Eyebrow(u"Runways"_s, ScopeTheme::textMuted, m_details));
        // The flow layout sits in a widget of its own, so the clean-up above sees one plain widget
        // and the chips go with it.
        auto *chips = new QWidget(m_details);
        auto *flow = new FlowLayout(8, chips);
        for (const ReliefData::Field &f : r.runways) {
            QWidget *chip = box(chips, u"reliefRunway"_s, alpha(Qt::white, 0.05), Qt::transparent, 9);
            chip->setFixedHeight(36);
            auto *row = new QHBoxLayout(chip);
            row->setContentsMargins(12, 0, 12, 0);
            row->setSpacing(8);
            row->addWidget(plainLabel(f.field, Theme::mono(15, QFont::Medium), ScopeTheme::text, chip));
            // A field without runways keeps its chip and shows a dash in their place.
            row->addWidget(plainLabel(f.runways.isEmpty() ? u"—"_s : f.runways.join(u' '), Theme::mono(15), ScopeTheme::good, chip));
            flow->addWidget(chip);
        }
        v->addWidget(chips);
    }

    // This heading appears even with an empty list, followed by a reassuring line; the runway,
    // cleared and coming sections vanish when they have nothing to list.
    v->addWidget(new Eyebrow(u"Needs attention"_s, ScopeTheme::textMuted, m_details));
    if (r.items.isEmpty()) {
        v->addWidget(prose(u"Nothing pressing — the traffic is on its routes."_s, Theme::font(16), ScopeTheme::textDim, m_details));
    }
    // Items keep the core's order, and those past the tenth are dropped without a note, so the
    // order decides what is seen.
    for (const ReliefData::Item &item : r.items.first(std::min<qsizetype>(r.items.size(), maxItems))) {
        const QColor colour = classColour(item.cls);
        // An item with no class gets the fainter tint. One with an unknown class gets the stronger
        // tint but the muted colour.
        QWidget *row = box(m_details, u"reliefItem"_s, alpha(colour, item.cls.isEmpty() ? 0.04 : 0.08), Qt::transparent, 10);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(10, 10, 10, 10);
        h->setSpacing(10);
        QWidget *bar = box(row, u"reliefItemBar"_s, colour, Qt::transparent, 2);
        bar->setFixedWidth(3);
        // Expands vertically so the stripe runs along the whole text, however many lines it wraps
        // to.
        bar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        h->addWidget(bar);
        // Two steps: markup() turns the core's tags into the panel's markers, then prose() turns
        // those into rich text.
        QLabel *text = prose(markup(item.text), Theme::font(15), ScopeTheme::text, row);
        text->setObjectName(u"reliefItemText"_s);
        h->addWidget(text, 1);
        v->addWidget(row);
    }
    if (!r.cleared.isEmpty()) {
        // At a tower seat they are already the player's to land.
        const auto seat = m_session.seatField();
        // Without a seat the tower wording does not apply, so the player is told to hand them
        // over.
        const QString then = seat && seat->second == SeatKind::tower ? u" Clear them to land."_s : u" Hand them to Tower."_s;
        QLabel *cleared = prose(u"Cleared for the approach: "_s + callsignList(r.cleared) + u"."_s + then,
                                Theme::font(16), ScopeTheme::textDim, m_details);
        cleared->setObjectName(u"reliefCleared"_s);
        v->addWidget(cleared);
    }
    // Zero inbound aircraft still show as a count above, but get no section here.
    if (!r.inbound.isEmpty()) {
        v->addWidget(new Eyebrow(u"Coming to you"_s, ScopeTheme::textMuted, m_details));
        QLabel *coming = prose(callsignList(r.inbound) + u"."_s, Theme::font(16), ScopeTheme::textDim, m_details);
        coming->setObjectName(u"reliefComing"_s);
        v->addWidget(coming);
    }
}
