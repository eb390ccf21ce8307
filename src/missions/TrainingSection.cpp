#include "missions/TrainingSection.h"

#include "engine/EngineSession.h"
#include "engine/MissionController.h"
#include "engine/Profile.h"
#include "missions/AdaptiveGrid.h"
#include "missions/MissionCard.h"
#include "theme/Icons.h"
#include "theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

TrainingSection::TrainingSection(EngineSession &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_missions(session.missions())
{
    setObjectName(QStringLiteral("trainingSection"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(6);
    QFont kicker = Theme::systemMono(13, QFont::DemiBold);
    kicker.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    titles->addWidget(Theme::label(QStringLiteral("TRAINING MISSIONS"), kicker, Theme::accent, this));
    titles->addWidget(Theme::label(QStringLiteral("One seat at a time, with a coach and stars at the end."),
                                   Theme::systemFont(17), Theme::textDim, this));
    header->addLayout(titles, 1);
    m_totalBox = new QWidget(this);
    auto *total = new QHBoxLayout(m_totalBox);
    total->setContentsMargins(0, 0, 0, 0);
    total->setSpacing(6);
    auto *star = new QLabel(m_totalBox);
    star->setPixmap(Icons::pixmap(QStringLiteral("star.fill"), Theme::accent, 15, devicePixelRatioF()));
    total->addWidget(star);
    m_total = Theme::label(QString(), Theme::systemMono(15, QFont::DemiBold), Theme::accent, m_totalBox);
    m_total->setObjectName(QStringLiteral("starTotal"));
    m_total->setWordWrap(false);
    total->addWidget(m_total);
    header->addWidget(m_totalBox, 0, Qt::AlignTop);
    column->addLayout(header);

    m_waiting = Theme::label(QString(), Theme::systemFont(14), Theme::textMuted, this);
    m_waiting->setObjectName(QStringLiteral("waiting"));
    column->addWidget(m_waiting);
    m_gridBox = new QWidget(this);
    m_gridBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_grid = new AdaptiveGrid(minColumn, spacing, m_gridBox);
    column->addWidget(m_gridBox);
    column->addStretch(1);

    connect(&m_missions, &MissionController::catalogChanged, this, &TrainingSection::rebuild);
    connect(&m_missions, &MissionController::startingChanged, this, &TrainingSection::refresh);
    connect(&m_session, &EngineSession::phaseChanged, this, &TrainingSection::refresh);
    connect(&m_session, &EngineSession::endpointChanged, this, &TrainingSection::refresh);
    connect(&m_missions.profile(), &Profile::changed, this, &TrainingSection::refresh);
    rebuild();
}

namespace {

// The lobby lays a section out at its ideal size: this one's is all the room it may have, so
// the scroll area fills the pane, and the section within takes up to maxWidth of it.
class TrainingPage : public QScrollArea
{
public:
    QSize sizeHint() const override
    {
        return QSize(100000, 100000);
    }
};

} // namespace

QWidget *TrainingSection::page(EngineSession &session)
{
    auto *scroll = new TrainingPage;
    scroll->setObjectName(QStringLiteral("trainingPage"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *inner = new QWidget;
    Theme::fill(inner, Theme::background);
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(padding, padding, padding, padding);
    auto *section = new TrainingSection(session, inner);
    section->setMaximumWidth(maxWidth);
    row->addWidget(section, 1, Qt::AlignTop);
    row->addStretch(0);
    scroll->setWidget(inner);
    Theme::fill(scroll->viewport(), Theme::background);
    return scroll;
}

bool TrainingSection::playable() const
{
    return m_session.phase().is(EngineSession::Phase::Kind::live) && m_session.endpoint() != EngineEndpoint::online
        && !m_missions.starting();
}

void TrainingSection::rebuild()
{
    QStringList ids;
    if (m_missions.catalog()) {
        for (const Mission &m : m_missions.catalog()->missions)
            ids << m.id;
    }
    // The same missions keep their cards (a press in progress stays where it is).
    if (ids != m_cardIds || m_cards.isEmpty() != ids.isEmpty()) {
        qDeleteAll(m_cards);
        m_cards.clear();
        if (m_missions.catalog()) {
            for (const Mission &mission : m_missions.catalog()->missions) {
                auto *card = new MissionCard(mission, m_gridBox);
                const QString id = mission.id;
                connect(card, &QAbstractButton::clicked, this, [this, id] {
                    if (playable())
                        m_missions.start(id);
                });
                m_grid->addWidget(card);
                m_cards << card;
            }
        }
        m_cardIds = ids;
    }
    refresh();
}

void TrainingSection::refresh()
{
    const std::optional<MissionCatalog> &catalog = m_missions.catalog();
    m_waiting->setVisible(!catalog);
    m_waiting->setText(m_missions.catalogFailed() ? QStringLiteral("Couldn't load the missions.")
                                                  : QStringLiteral("Loading the missions…"));
    m_gridBox->setVisible(catalog.has_value());
    m_totalBox->setVisible(catalog && !catalog->missions.isEmpty());
    if (!catalog)
        return;
    const Profile &profile = m_missions.profile();
    const bool canPlay = playable();
    qint64 stars = 0;
    for (qsizetype i = 0; i < catalog->missions.size() && i < m_cards.size(); ++i) {
        const Mission &mission = catalog->missions.at(i);
        const Profile::MissionRecord record = profile.missionRecord(mission.id);
        stars += record.bestStars;
        m_cards.at(i)->setRecord(record.bestStars, record.attempts);
        m_cards.at(i)->setPlayable(canPlay, mission.summary);
    }
    m_total->setText(QStringLiteral("%1 / %2").arg(stars).arg(3 * catalog->missions.size()));
    m_gridBox->updateGeometry();
}
