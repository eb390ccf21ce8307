/*
 * Covers a sheet's parent window with a half-dark child widget between the sheet's Show and Hide
 * events. One SheetDim, a child of the sheet, filters events of both sheet and window: the sheet's
 * drive showOver and drop, the window's keep the cover sized and on top. Sheet, window and cover
 * are held by QPointer, so whichever is destroyed first simply reads as null.
 */
#include "theme/SheetDim.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

namespace {

const QString kCoverName = QStringLiteral("sheetDim");

// The dim itself: a child of the window, over everything else in it.
class Cover : public QWidget
{
public:
    explicit Cover(QWidget *window) : QWidget(window)
    {
        setObjectName(kCoverName);
        // The cover only paints: mouse events pass through it to the widgets below, so it does not
        // block input itself.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(window->rect());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Black at 0.45 leaves 55 percent of what is beneath: a white 255 shows as about 140.
        painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, float(SheetDim::opacity)));
    }
};

} // namespace

SheetDim::SheetDim(QWidget *sheet)
    : QObject(sheet), m_sheet(sheet)
{
    // A sheet that is already up sends no further Show for the filter to catch, so its cover is
    // made at once.
    sheet->installEventFilter(this);
    if (sheet->isVisible())
        showOver();
}

SheetDim::~SheetDim()
{
    drop();
}

SheetDim *SheetDim::follow(QWidget *sheet)
{
    // Only direct children count, so a dim belonging to another sheet nested inside this one is
    // not mistaken for its own.
    if (auto *dim = sheet->findChild<SheetDim *>(QString(), Qt::FindDirectChildrenOnly))
        return dim;
    return new SheetDim(sheet);
}

QWidget *SheetDim::over(const QWidget *window)
{
    if (!window)
        return nullptr;
    for (QWidget *cover : window->findChildren<QWidget *>(kCoverName, Qt::FindDirectChildrenOnly)) {
        if (cover->isVisible())
            return cover;
    }
    return nullptr;
}

void SheetDim::showOver()
{
    QWidget *parent = m_sheet ? m_sheet->parentWidget() : nullptr;
    QWidget *window = parent ? parent->window() : nullptr;
    if (!window || window == m_sheet) {
        drop();
        return;
    }
    // The sheet may have moved to another window since it was last shown; the old window's filter
    // and cover go first.
    if (m_window != window) {
        drop();
        m_window = window;
        window->installEventFilter(this);
    }
    // The window is already filtered here, so creating the cover sends a ChildAdded through
    // eventFilter while m_cover is still null, which is why that branch checks m_cover.
    if (!m_cover)
        m_cover = new Cover(window);
    m_cover->setGeometry(window->rect());
    m_cover->show();
    m_cover->raise();
}

void SheetDim::drop()
{
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = nullptr;
    delete m_cover.data();
}

bool SheetDim::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_sheet) {
        if (event->type() == QEvent::Show)
            showOver();
        else if (event->type() == QEvent::Hide)
            drop();
    } else if (watched == m_window && m_cover) {
        if (event->type() == QEvent::Resize)
            m_cover->setGeometry(m_window->rect());
        else if (event->type() == QEvent::ChildAdded)
            m_cover->raise(); // a page swapped in behind stays under the dim
    }
    return QObject::eventFilter(watched, event);
}
