#include "lobby/LobbyView.h"

#include "theme/Theme.h"
#include "engine/EngineSession.h"
#include "lobby/EngineCard.h"
#include "lobby/LobbyModel.h"
#include "lobby/LobbyStyle.h"
#include "lobby/PlayPane.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Symbols of the sidebar rows, drawn from plain text glyphs.
QString sectionGlyph(LobbySection section)
{
    switch (section) {
    case LobbySection::play: return QStringLiteral("◎");
    case LobbySection::missions: return QStringLiteral("☰");
    case LobbySection::schedules: return QStringLiteral("◷");
    case LobbySection::news: return QStringLiteral("✉");
    case LobbySection::profile: return QStringLiteral("◉");
    case LobbySection::settings: return QStringLiteral("⚙");
    }
    return {};
}

class Sidebar : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(14, 14, 14));
        painter.fillRect(QRect(width() - 1, 0, 1, height()), Theme::line);
    }
};

} // namespace

LobbyView::LobbyView(EngineSession &session, LobbyModel &model, std::function<void(const OpenPosition &)> onBrief,
                     Parts parts, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_model(model)
    , m_onBrief(std::move(onBrief))
    , m_parts(std::move(parts))
{
    setObjectName(QStringLiteral("lobby"));
    Theme::fill(this, Theme::background);
    auto *split = new QHBoxLayout(this);
    split->setContentsMargins(0, 0, 0, 0);
    split->setSpacing(0);

    auto *sidebar = new Sidebar;
    sidebar->setObjectName(QStringLiteral("lobbySidebar"));
    sidebar->setMinimumWidth(200);
    sidebar->setMaximumWidth(280);
    sidebar->setFixedWidth(228);
    auto *column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The wordmark.
    QLabel *wordmark = Theme::label(QStringLiteral("Quillfield"), Theme::font(24, QFont::DemiBold), Theme::text);
    wordmark->setAccessibleName(QStringLiteral("Quillfield"));
    wordmark->setFixedHeight(28);
    wordmark->setWordWrap(false);
    wordmark->setContentsMargins(18, 0, 18, 0);
    column->addSpacing(14);
    column->addWidget(wordmark);
    column->addSpacing(10);

    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("lobbySections"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setFont(Theme::systemFont(15, QFont::Medium));
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; color: %1; outline: none; padding: 0 8px; }"
                                         "QListWidget::item { height: 32px; padding-left: 8px; border-radius: 6px; }"
                                         "QListWidget::item:selected { background: %2; color: %3; }"
                                         "QListWidget::item:hover:!selected { background: %4; }")
                              .arg(Theme::css(Theme::textDim), Theme::css(Theme::cardSelected), Theme::css(Theme::text),
                                   Theme::css(Theme::card)));
    for (LobbySection section : allLobbySections) {
        auto *item = new QListWidgetItem(sectionGlyph(section) + QStringLiteral("   ") + lobbySectionTitle(section), m_list);
        item->setData(Qt::UserRole, lobbySectionRawValue(section));
    }
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        // An empty selection or the same section writes nothing, and the shown section stays
        // marked (a click on the list's empty space clears its selection).
        if (row < 0 || row >= int(allLobbySections.size())) {
            markSection();
            return;
        }
        m_model.setSection(allLobbySections[size_t(row)]);
    });
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        if (m_list->selectedItems().isEmpty())
            markSection();
    });
    column->addWidget(m_list, 1);

    auto *bottom = new QVBoxLayout;
    bottom->setContentsMargins(12, 12, 12, 12);
    bottom->setSpacing(10);
    if (m_parts.feedbackButton) {
        if (QWidget *feedback = m_parts.feedbackButton())
            bottom->addWidget(feedback); // the full width of the column
    }
    m_card = new EngineCard(m_session);
    if (m_parts.openFile)
        m_card->openFile = m_parts.openFile;
    bottom->addWidget(m_card);
    column->addLayout(bottom);
    split->addWidget(sidebar);

    m_detail = new QStackedWidget;
    split->addWidget(m_detail, 1);

    connect(&m_model, &LobbyModel::sectionChanged, this, &LobbyView::showSection);
    showSection();
}

LobbyModel *LobbyView::focusedModel(QWidget *window)
{
    if (!window)
        return nullptr;
    for (LobbyView *view : window->findChildren<LobbyView *>()) {
        if (view->isVisible())
            return &view->m_model;
    }
    return nullptr;
}

QWidget *LobbyView::detail() const
{
    return m_detail->currentWidget();
}

void LobbyView::markSection()
{
    const LobbySection section = m_model.section();
    const int row = int(std::find(allLobbySections.begin(), allLobbySections.end(), section) - allLobbySections.begin());
    if (m_list->currentRow() == row && m_list->item(row)->isSelected())
        return;
    // Later: this may run inside the list's own selection change.
    QTimer::singleShot(0, m_list, [this, row] {
        const QSignalBlocker quiet(m_list);
        m_list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    });
}

void LobbyView::showSection()
{
    const LobbySection section = m_model.section();
    const int row = int(std::find(allLobbySections.begin(), allLobbySections.end(), section) - allLobbySections.begin());
    if (m_list->currentRow() != row || !m_list->item(row)->isSelected()) {
        const QSignalBlocker quiet(m_list);
        m_list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    }
    if (section == LobbySection::play) {
        if (!m_play) {
            m_play = new PlayPane(m_session, m_model, m_onBrief);
            m_detail->addWidget(m_play);
        }
        m_detail->setCurrentWidget(m_play);
        m_play->setFocus(Qt::OtherFocusReason);
        return;
    }
    QPointer<QWidget> &pane = m_panes[section];
    if (!pane) {
        pane = sectionPane(section);
        m_detail->addWidget(pane);
    }
    m_detail->setCurrentWidget(pane);
}

QWidget *LobbyView::sectionPane(LobbySection section)
{
    auto *pane = new QWidget;
    pane->setObjectName(QStringLiteral("section-") + lobbySectionRawValue(section));
    Theme::fill(pane, Theme::background);
    auto *column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QLabel *title = Theme::label(lobbySectionTitle(section), Theme::systemFont(17, QFont::DemiBold), Theme::text);
    title->setObjectName(QStringLiteral("paneTitle"));
    title->setContentsMargins(20, 14, 20, 10);
    column->addWidget(title);
    const auto make = m_parts.sections.value(section);
    QWidget *content = make ? make(m_session) : nullptr;
    if (!content) {
        content = Theme::label(QStringLiteral("Nothing here yet."), Theme::systemFont(14), Theme::textMuted);
        content->setContentsMargins(32, 32, 32, 32);
    }
    if (make) {
        // A section fills the pane and lays itself out in it (a page that scrolls needs the room).
        column->addWidget(content, 1);
    } else {
        column->addWidget(content, 0, Qt::AlignTop | Qt::AlignLeft);
        column->addStretch(1);
    }
    return pane;
}
