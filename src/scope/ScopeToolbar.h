#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <optional>

class FaceButton;
class ScopeMoreMenu;
class ScopeScreen;

// The 60-pt strip across the top of the radar: who the player is, the clock and the field's
// weather, the speed, the 3D tower and X-Plane, the extra windows, the panel buttons, the VFR
// switch and the "More" menu. It keeps three rows, full, compact and tight, and shows the
// first whose ideal width fits, measured again on a resize or when a row's content changes,
// never while painting. Items are found by object name.
class ScopeToolbar : public QWidget
{
    Q_OBJECT
public:
    enum class Layout { full, compact, tight };

    explicit ScopeToolbar(ScopeScreen &screen, QWidget *parent = nullptr);
    ~ScopeToolbar() override;

    static constexpr int kHeight = 60;
    QSize sizeHint() const override { return {0, kHeight}; }

    Layout layout() const { return m_layout; }
    // The row's width with every item at its ideal size, its 12-pt margins included.
    int idealWidth(Layout layout) const;
    QWidget *row(Layout layout) const;
    // The item of the shown row with that object name.
    template<typename T = QWidget>
    T *item(const QString &objectName) const
    {
        return row(m_layout)->findChild<T *>(objectName);
    }

    // The messages badge: "9+" from 10 unread, "!" when only requests wait, else the count;
    // none when nothing is unread and nothing waits.
    struct Badge
    {
        QString text;
        bool amber = false; // a request waits
        friend bool operator==(const Badge &, const Badge &) = default;
    };
    static std::optional<Badge> messagesBadge(qint64 unread, bool waiting);

    // "Give back …?"; "Give it back" then releases the position it named, if it is still held.
    void askGiveBack();
    QWidget *confirmation() const { return m_confirmation; }
    // The X-Plane failure alert while one shows.
    QMessageBox *xplaneAlert() const { return m_alert; }
    void startXPlane();

signals:
    void layoutChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Row;
    void buildRow(Row &row, bool compact, bool tight);
    void refresh();
    void refreshClock();
    void refreshXPlane();
    void placeBadge();
    void chooseLayout();

    ScopeScreen &m_screen;
    std::array<Row *, 3> m_rows{};
    Layout m_layout = Layout::full;
    QPointer<QWidget> m_confirmation;
    QPointer<QMessageBox> m_alert;
    QPointer<QObject> m_watched3d; // the 3D controller whose camera the row shows
};
