#include "app/StripsWindow.h"

#include "theme/Eyebrow.h"
#include "theme/ScopeTheme.h"
#include "theme/Theme.h"
#include "radar/ScopeShared.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

StripsWindow::StripsWindow(EngineSession &session, ScopeShared &shared, std::function<void()> dismiss, Panel panel,
                           QWidget *parent)
    : ExtraWindowView(session, shared, ScopeShared::stripsId, parent)
    , m_dismiss(std::move(dismiss))
{
    setObjectName(QStringLiteral("flightStrips"));
    setMinimumSize(300, 400);
    auto collapse = [this] {
        if (m_dismiss)
            m_dismiss();
        else
            window()->close();
    };
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(panel ? panel(session, shared, collapse) : emptyPanel(collapse), 1);
}

QString StripsWindow::emptyText()
{
    return QStringLiteral("Nothing on your frequency yet. Aircraft that check in after the relief are yours.");
}

QWidget *StripsWindow::emptyPanel(std::function<void()> onCollapse)
{
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("trafficPanel"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 14, 16, 10);
    header->addWidget(new Eyebrow(QStringLiteral("Your traffic"), ScopeTheme::textDim));
    header->addStretch(1);
    auto *collapse = new QToolButton;
    collapse->setObjectName(QStringLiteral("collapse"));
    collapse->setText(QStringLiteral("‹"));
    collapse->setToolTip(QStringLiteral("Close"));
    collapse->setFixedSize(32, 32);
    collapse->setFont(Theme::font(17, QFont::DemiBold));
    collapse->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: transparent; border: 1px solid %2; border-radius: 8px; }")
                                .arg(Theme::css(ScopeTheme::textDim), Theme::css(ScopeTheme::lineStrong)));
    QObject::connect(collapse, &QToolButton::clicked, panel, [onCollapse] {
        if (onCollapse)
            onCollapse();
    });
    header->addWidget(collapse);
    column->addLayout(header);

    auto *empty = Theme::label(emptyText(), Theme::font(15), ScopeTheme::textMuted);
    empty->setObjectName(QStringLiteral("emptyText"));
    empty->setContentsMargins(16, 4, 16, 4);
    column->addWidget(empty);
    column->addStretch(1);
    return panel;
}
