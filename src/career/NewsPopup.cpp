#include "career/NewsPopup.h"

#include "career/NewsCard.h"
#include "radar/KeyMonitor.h"
#include "lobby/LobbyStyle.h"
#include "theme/Theme.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

NewsPopup::NewsPopup(NewsCenter &news, QWidget *over, std::function<void(const QUrl &)> openURL, WebTransport::Send images)
    : QWidget(over)
    , m_news(news)
    , m_over(over)
    , m_openURL(openURL ? std::move(openURL) : [](const QUrl &url) { QDesktopServices::openUrl(url); })
    , m_images(std::move(images))
{
    setObjectName(QStringLiteral("newsPopup"));
    setFocusPolicy(Qt::StrongFocus);
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("newsPanel"));
    m_panel->setAttribute(Qt::WA_StyledBackground);
    m_panel->setStyleSheet(QStringLiteral("#newsPanel { background: %1; border: 1px solid %2; border-radius: 16px; }")
                               .arg(Theme::css(Theme::card), Theme::css(Theme::lineStrong)));
    auto *column = new QVBoxLayout(m_panel);
    column->setContentsMargins(0, 10, 10, 0);
    column->setSpacing(0);
    m_close = new QPushButton(QStringLiteral("✕"), m_panel);
    m_close->setObjectName(QStringLiteral("newsClose"));
    m_close->setFixedSize(30, 30);
    m_close->setFlat(true);
    m_close->setFocusPolicy(Qt::NoFocus);
    m_close->setFont(Theme::systemFont(14, QFont::DemiBold));
    m_close->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; }").arg(Theme::css(Theme::textMuted)));
    column->addWidget(m_close, 0, Qt::AlignRight);
    connect(m_close, &QPushButton::clicked, &m_news, &NewsCenter::markSeen);
    connect(&m_news, &NewsCenter::showingChanged, this, &NewsPopup::sync);
    over->installEventFilter(this);
    sync();
}

void NewsPopup::sync()
{
    const std::optional<NewsCenter::Item> &item = m_news.showing();
    if (!item) {
        QWidget *focus = QApplication::focusWidget();
        const bool hadFocus = isVisible() && (focus == this || isAncestorOf(focus));
        m_shownId.reset();
        dropCard();
        hide();
        qApp->removeEventFilter(this);
        if (m_over)
            m_over->window()->setProperty(KeyMonitor::keysTakenProperty, false);
        // The keys go back where they were, so the command line keeps its typing.
        if (hadFocus && m_returnFocus && m_returnFocus->isVisible())
            m_returnFocus->setFocus(Qt::OtherFocusReason);
        m_returnFocus.clear();
        return;
    }
    if (!m_card || m_shownId != item->id) {
        dropCard();
        m_card = new NewsCard(*item, m_openURL, [this] { m_news.markSeen(); }, m_images, m_panel);
        auto *holder = static_cast<QVBoxLayout *>(m_panel->layout());
        holder->addWidget(m_card);
        // 28 around the card, but for its top, where the close button sits.
        m_card->setContentsMargins(28, 0, 18, 28);
        m_shownId = item->id;
    }
    if (!isVisible()) {
        QWidget *focus = QApplication::focusWidget();
        m_returnFocus = focus && focus != this && !isAncestorOf(focus) && m_over && focus->window() == m_over->window() ? focus : nullptr;
    }
    place();
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
    // Also keys sent to a control of the window that took the focus meanwhile (a scope coming
    // up under the popup focuses its command line).
    qApp->installEventFilter(this);
    if (m_over)
        m_over->window()->setProperty(KeyMonitor::keysTakenProperty, true);
}

void NewsPopup::dropCard()
{
    if (!m_card)
        return;
    // Later: the card's own button may be what closed it.
    m_panel->layout()->removeWidget(m_card);
    m_card->hide();
    m_card->deleteLater();
    m_card = nullptr;
}

void NewsPopup::place()
{
    if (!m_over)
        return;
    // The window's whole content: under a main window's menu bar. Taken from the window itself,
    // whose size is current when it tells of a resize (its content's is not yet).
    QRect area = m_over->rect();
    if (auto *main = qobject_cast<QMainWindow *>(m_over.data()); main && main->menuWidget() && main->menuWidget()->isVisible())
        area.setTop(main->menuWidget()->geometry().bottom() + 1);
    setGeometry(area);
    const int width = std::min(520, std::max(0, area.width() - 80));
    m_panel->setFixedWidth(width);
    const int height = std::min(m_panel->layout()->heightForWidth(width) > 0 ? m_panel->layout()->heightForWidth(width)
                                                                           : m_panel->sizeHint().height(),
                                std::max(0, area.height() - 80));
    m_panel->setFixedHeight(height);
    m_panel->move((area.width() - width) / 2, (area.height() - height) / 2);
}

bool NewsPopup::eventFilter(QObject *watched, QEvent *event)
{
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && isVisible() && watched->isWidgetType()) {
        auto *target = static_cast<QWidget *>(watched);
        if (target->window() == window() && target != this && !isAncestorOf(target)) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (event->type() == QEvent::KeyPress && key->key() == Qt::Key_Escape && !key->isAutoRepeat())
                m_news.markSeen();
            return true;
        }
    }
    if (watched == m_over && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) && isVisible())
        place();
    // New content (the session's root view) would lie above the popup.
    if (watched == m_over && event->type() == QEvent::ChildAdded && isVisible())
        raise();
    return QWidget::eventFilter(watched, event);
}

void NewsPopup::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 153));
}

void NewsPopup::mousePressEvent(QMouseEvent *event)
{
    if (!m_panel->geometry().contains(event->position().toPoint()))
        m_news.markSeen();
    event->accept();
}

void NewsPopup::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && !event->isAutoRepeat())
        m_news.markSeen();
    // Every other key stops here: nothing under the popup hears it.
    event->accept();
}

void NewsPopup::keyReleaseEvent(QKeyEvent *event)
{
    event->accept();
}
