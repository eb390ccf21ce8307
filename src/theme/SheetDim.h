#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Dims the window a sheet was opened over, for as long as the sheet is on screen: the page
// behind (the lobby, the scope, the Settings page inside the lobby) reads as out of reach
// while the sheet asks for something. Follows the window's size; goes with the sheet.
class SheetDim : public QObject
{
    Q_OBJECT
public:
    // Starts following `sheet` (once; the dim is the sheet's child): each time it is shown,
    // the top-level window of its parent is dimmed; hidden or deleted, the dim goes.
    static SheetDim *follow(QWidget *sheet);
    // The dim shown over `window` now, if any.
    static QWidget *over(const QWidget *window);

    static constexpr double opacity = 0.45;

    ~SheetDim() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit SheetDim(QWidget *sheet);
    void showOver();
    void drop();

    QPointer<QWidget> m_sheet;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_cover;
};
