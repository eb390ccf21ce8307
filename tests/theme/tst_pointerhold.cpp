// A list held still under the pointer: its new order waits while the pointer is over it, shows
// once the pointer rests (also when it came to rest before the order changed), and is never
// handed to an owner that is being torn down under the pointer.

#include "theme/PointerHold.h"

#include <QApplication>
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

QTEST_MAIN(TestPointerHold)
#include "tst_pointerhold.moc"
