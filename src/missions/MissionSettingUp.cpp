#include "missions/MissionSettingUp.h"

#include "missions/MissionButtons.h"
#include "protocol/Mission.h"
#include "theme/ScopeTheme.h"
#include "theme/Theme.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

MissionSettingUp::MissionSettingUp(const Mission &mission, std::function<void()> onCancel, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(14);

    auto *busy = new QProgressBar(this);
    busy->setObjectName(QStringLiteral("busy"));
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(120, 4);
    busy->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 2px; }"
                                       "QProgressBar::chunk { background: %2; border-radius: 2px; }")
                            .arg(Theme::css(ScopeTheme::line), Theme::css(ScopeTheme::accent)));
    column->addWidget(busy, 0, Qt::AlignHCenter);

    QLabel *title = Theme::label(QStringLiteral("Setting up ") + mission.title, Theme::font(18, QFont::DemiBold),
                                 ScopeTheme::text, this);
    title->setObjectName(QStringLiteral("title"));
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    QLabel *where = Theme::label(mission.positionLabel + QStringLiteral(" · filling the sky"), Theme::font(14),
                                 ScopeTheme::textDim, this);
    where->setObjectName(QStringLiteral("where"));
    where->setAlignment(Qt::AlignHCenter);
    column->addWidget(where);

    column->addSpacing(4);
    QPushButton *cancel = MissionButtons::plain(QStringLiteral("Cancel"), Theme::font(14), ScopeTheme::textMuted, this);
    cancel->setObjectName(QStringLiteral("cancel"));
    connect(cancel, &QPushButton::clicked, this, [onCancel = std::move(onCancel)] {
        if (onCancel)
            onCancel();
    });
    column->addWidget(cancel, 0, Qt::AlignHCenter);
}
