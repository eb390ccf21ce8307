// A list held still under the pointer: its new order waits while the pointer is over it, shows
// once the pointer rests (also when it came to rest before the order changed), and is never
// handed to an owner that is being torn down under the pointer.

#include "theme/PointerHold.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QWidget>

#include <memory>

namespace {

// Holds its list like a panel does: the released order is applied to members that are gone
// once its destructor has run.
class Owner : public QWidget
{
public:
    explicit Owner(QWidget *parent, std::shared_ptr<QStringList> log)
        : QWidget(parent)
        , m_log(std::move(log))
    {
        m_hold = new PointerHold(this, [this] { m_log->append(m_alive ? QStringLiteral("applied") : QStringLiteral("applied after teardown")); });
        m_hold->watch(this);
    }
    ~Owner() override { m_alive = false; }

    PointerHold *hold() const { return m_hold; }

private:
    std::shared_ptr<QStringList> m_log;
    PointerHold *m_hold = nullptr;
    bool m_alive = true;
};

// An owner on the left half of a shown window, the pointer resting on it.
struct UnderThePointer
{
    std::shared_ptr<QStringList> log = std::make_shared<QStringList>();
    QWidget window;
    Owner *owner = new Owner(&window, log);

    bool show()
    {
        window.resize(400, 300);
        owner->setGeometry(0, 0, 200, 300);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        QTest::mouseMove(&window, QPoint(100, 150));
        return QTest::qWaitFor([this] { return owner->underMouse(); });
    }
};

} // namespace

class TestPointerHold : public QObject
{
    Q_OBJECT
private slots:
    void orderShowsAfterARestBegunBeforeIt();
    void ownerTornDownUnderThePointerGetsNothing();
    void menuClosedOverTheListHoldsIt();
};

void TestPointerHold::orderShowsAfterARestBegunBeforeIt()
{
    UnderThePointer f;
    QVERIFY(f.show());
    Owner *owner = f.owner;
    const auto &log = f.log;

    // The pointer has rested longer than a rest when the order changes.
    QTest::qWait(PointerHold::kRestMs + 200);
    QVERIFY(owner->hold()->holding());
    owner->hold()->hold();
    QVERIFY(owner->hold()->pending());
    QVERIFY(log->isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!owner->hold()->pending(), 20000);
    QCOMPARE(*log, QStringList{QStringLiteral("applied")});

    // Leaving hands a held order over too.
    owner->hold()->hold();
    QTest::mouseMove(&f.window, QPoint(300, 150));
    QTRY_VERIFY(!owner->hold()->pending());
    QCOMPARE(log->size(), 2);
}

void TestPointerHold::ownerTornDownUnderThePointerGetsNothing()
{
    UnderThePointer f;
    QVERIFY(f.show());
    f.owner->hold()->hold();

    // A visible widget under the pointer sends itself a leave as it is destroyed.
    delete f.owner;
    QTest::qWait(50);
    QCOMPARE(*f.log, QStringList());
}

// A menu opened from elsewhere drops down over the list (a start time, a traffic level), and
// its item is clicked there: the pointer is over the list as the menu goes, and the new order
// its choice brings waits for it as for any pointer on the list.
void TestPointerHold::menuClosedOverTheListHoldsIt()
{
    QCursor::setPos(5000, 5000); // nowhere near the window shown next
    UnderThePointer f;
    f.window.resize(400, 300);
    f.owner->setGeometry(0, 0, 200, 300);
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QTest::mouseMove(&f.window, QPoint(310, 40)); // on the button beside the list
    QVERIFY(!f.owner->hold()->holding());
    QMenu menu(&f.window);
    QAction *choice = menu.addAction(QStringLiteral("07:00  Morning push"));
    menu.popup(f.window.mapToGlobal(QPoint(40, 100)));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    const QRect item = menu.actionGeometry(choice);
    QTest::mouseMove(&menu, item.center());
    QTest::mouseClick(&menu, Qt::LeftButton, {}, item.center());
    QTRY_VERIFY(!menu.isVisible());
    QVERIFY(f.owner->rect().contains(f.owner->mapFromGlobal(menu.mapToGlobal(item.center()))));

    f.owner->hold()->hold();
    QVERIFY(f.owner->hold()->holding());
    QVERIFY(f.owner->hold()->pending());
    QVERIFY(f.log->isEmpty());
    // Leaving shows it.
    QTest::mouseMove(&f.window, QPoint(300, 150));
    QTRY_COMPARE(*f.log, QStringList{QStringLiteral("applied")});
}

QTEST_MAIN(TestPointerHold)
#include "tst_pointerhold.moc"
