// A stop asked for by the system (SIGTERM, SIGINT, SIGHUP) ends the game by its own quit.

#include "app/QuitSignals.h"

#include <QtTest>

#include <csignal>

class TestQuitSignals : public QObject
{
    Q_OBJECT
private slots:
    void aSignalQuitsOnTheEventLoop_data()
    {
        QTest::addColumn<int>("number");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void aSignalQuitsOnTheEventLoop()
    {
        QFETCH(int, number);
        int quits = 0;
        struct sigaction before = {};
        ::sigaction(number, nullptr, &before);
        {
            QuitSignals caught([&quits] { ++quits; });
            QVERIFY(caught.installed());
            QVERIFY(!QuitSignals([] {}).installed()); // one at a time
            ::raise(number);
            QCOMPARE(quits, 0); // not in the handler: on the loop
            QTRY_COMPARE(quits, 1);
        }
        // Gone, it leaves the signal as it found it.
        struct sigaction now = {};
        ::sigaction(number, nullptr, &now);
        QVERIFY(now.sa_handler == before.sa_handler);
    }
};

QTEST_GUILESS_MAIN(TestQuitSignals)
#include "tst_quitsignals.moc"
