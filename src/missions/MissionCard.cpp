#include "missions/MissionCard.h"

#include "missions/MissionStars.h"
#include "protocol/Mission.h"
#include "theme/Theme.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

MissionCard::MissionCard(const Mission &mission, QWidget *parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("missionCard-") + mission.id);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(mission.title);
    setMinimumHeight(96);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // A button's children would take the button's text colour; the labels keep their own.
    setBackgroundRole(QPalette::Window);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(14);
    QLabel *number = Theme::label(QString::asprintf("%02lld", static_cast<long long>(mission.number)),
                                  Theme::systemMono(14, QFont::Medium), Theme::accent, this);
    number->setObjectName(QStringLiteral("number"));
    number->setWordWrap(false);
    number->setContentsMargins(0, 2, 0, 0);
    row->addWidget(number, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    QLabel *title = Theme::label(mission.title, Theme::systemFont(17, QFont::DemiBold), Theme::text, this);
    title->setObjectName(QStringLiteral("title"));
    texts->addWidget(title);
    // The time stays in one piece when a long position name wraps ("12" over "min" read badly).
    QLabel *where = Theme::label(mission.positionLabel + QStringLiteral(" · %1\u00A0min").arg(mission.timeLimitMin),
                                 Theme::systemFont(14), Theme::textMuted, this);
    where->setObjectName(QStringLiteral("where"));
    texts->addWidget(where);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    row->addSpacing(8);
    m_stars = new MissionStars(0, 13, this);
    row->addWidget(m_stars, 0, Qt::AlignTop);

    // The whole card takes the press.
    for (QWidget *child : findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MissionCard::setRecord(qint64 bestStars, qint64 attempts)
{
    m_stars->setCount(bestStars);
    m_stars->setOpacity(attempts > 0 ? 1.0 : 0.5);
}

void MissionCard::setPlayable(bool playable, const QString &summary)
{
    setEnabled(playable);
    setToolTip(playable ? Theme::plainToolTip(summary) : QStringLiteral("Ready once the sky has filled"));
    if (playable) {
        if (m_dim) {
            setGraphicsEffect(nullptr); // deletes it
            m_dim = nullptr;
        }
    } else if (!m_dim) {
        m_dim = new QGraphicsOpacityEffect(this);
        m_dim->setOpacity(0.55);
        setGraphicsEffect(m_dim);
    }
}

qreal MissionCard::drawnOpacity() const
{
    return m_dim ? m_dim->opacity() : 1.0;
}

bool MissionCard::hasHeightForWidth() const
{
    return true;
}

int MissionCard::heightForWidth(int width) const
{
    return std::max(96, layout()->totalHeightForWidth(width));
}

QSize MissionCard::sizeHint() const
{
    return QSize(300, heightForWidth(300));
}

void MissionCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    p.fillPath(shape, isDown() ? Theme::cardRaised : Theme::card);
    p.strokePath(shape, QPen(Theme::line, 1));
}
