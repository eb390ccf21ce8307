#include "missions/MissionBriefing.h"

#include "lobby/FlowLayout.h"
#include "missions/MFact.h"
#include "missions/MKicker.h"
#include "missions/MissionButtons.h"
#include "protocol/Mission.h"
#include "theme/ScopeTheme.h"
#include "theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

MissionBriefing::MissionBriefing(const Mission &mission, std::function<void()> onBegin, std::function<void()> onLeave,
                                 QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(14);

    column->addWidget(new MKicker(QStringLiteral("Training · Mission %1").arg(mission.number), this));
    QLabel *title = Theme::label(mission.title, Theme::font(30, QFont::DemiBold), ScopeTheme::text, this);
    title->setObjectName(QStringLiteral("title"));
    column->addWidget(title);
    QLabel *summary = Theme::label(mission.summary, Theme::font(16), ScopeTheme::textDim, this);
    summary->setObjectName(QStringLiteral("summary"));
    column->addWidget(summary);

    // Facts wrap onto a second row rather than widening the card.
    auto *factsBox = new QWidget(this);
    auto *facts = new FlowLayout(8, factsBox);
    facts->setContentsMargins(0, 0, 0, 0);
    for (const QString &fact : {mission.positionLabel, QStringLiteral("%1 min").arg(mission.timeLimitMin),
                                QStringLiteral("%1 steps").arg(mission.steps.size())}) {
        auto *f = new MFact(fact, factsBox);
        f->setObjectName(QStringLiteral("fact"));
        facts->addWidget(f);
    }
    column->addWidget(factsBox);

    column->addSpacing(6);
    column->addWidget(new MKicker(QStringLiteral("What's graded"), this));
    auto *rubric = new QVBoxLayout;
    rubric->setSpacing(8);
    for (const QString &line : mission.rubric) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        auto *dot = new QWidget(this);
        dot->setFixedSize(5, 5);
        dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(Theme::css(ScopeTheme::accent)));
        // Level with the middle of the text's first line, a little above it.
        auto *dotBox = new QVBoxLayout;
        dotBox->setContentsMargins(0, QFontMetrics(Theme::font(15)).height() / 2 - 4, 0, 0);
        dotBox->addWidget(dot);
        dotBox->addStretch(1);
        row->addLayout(dotBox);
        QLabel *text = Theme::label(line, Theme::font(15), ScopeTheme::text, this);
        text->setObjectName(QStringLiteral("rubricLine"));
        row->addWidget(text, 1);
        rubric->addLayout(row);
    }
    column->addLayout(rubric);

    column->addSpacing(8);
    auto *buttons = new QHBoxLayout;
    QPushButton *leave = MissionButtons::ghost(QStringLiteral("Free play instead"), this);
    leave->setObjectName(QStringLiteral("freePlayInstead"));
    m_start = MissionButtons::primary(QStringLiteral("Start mission"), this);
    m_start->setObjectName(QStringLiteral("startMission"));
    buttons->addWidget(leave);
    buttons->addStretch(1);
    buttons->addWidget(m_start);
    column->addLayout(buttons);

    connect(leave, &QPushButton::clicked, this, [onLeave = std::move(onLeave)] {
        if (onLeave)
            onLeave();
    });
    connect(m_start, &QPushButton::clicked, this, [onBegin = std::move(onBegin)] {
        if (onBegin)
            onBegin();
    });
}

QSize MissionBriefing::sizeHint() const
{
    return QSize(620, heightForWidth(620));
}
