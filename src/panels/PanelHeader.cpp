/*
 * Builds a title row whose widgets are children of the given panel, while the returned layout has
 * no parent yet, so the caller has to place it in a layout or on a widget.
 */
#include "panels/PanelHeader.h"

#include "theme/Icons.h"
#include "theme/ScopeTheme.h"
#include "theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

QHBoxLayout *PanelHeader::make(QWidget *panel, const QString &title, const QString &subtitle, const QString &closeToolTip,
                               std::function<void()> onClose)
{
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *titleLabel = Theme::label(title, Theme::font(18, QFont::DemiBold), ScopeTheme::text, panel);
    titleLabel->setWordWrap(false);
    auto *subtitleLabel = Theme::label(subtitle, Theme::font(14), ScopeTheme::textMuted, panel);
    subtitleLabel->setWordWrap(false);
    header->addWidget(titleLabel, 0, Qt::AlignBaseline);
    header->addWidget(subtitleLabel, 0, Qt::AlignBaseline);
    // The stretch takes the spare width, which keeps the two labels together and pushes the button
    // to the far end.
    header->addStretch(1);
    auto *close = new QToolButton(panel);
    close->setObjectName(QStringLiteral("close"));
    close->setToolTip(closeToolTip);
    close->setFixedSize(30, 30);
    close->setFocusPolicy(Qt::NoFocus);
    close->setIcon(Icons::icon(QStringLiteral("xmark"), ScopeTheme::textDim, 13));
    close->setIconSize(QSize(13, 13));
    close->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; }"));
    // The panel is the connection's context, so the handler is dropped with it. An empty callback
    // makes the click do nothing; calling it unchecked would throw.
    QObject::connect(close, &QToolButton::clicked, panel, [onClose = std::move(onClose)] {
        if (onClose)
            onClose();
    });
    header->addWidget(close);
    return header;
}
