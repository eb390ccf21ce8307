// The scope under what no engine should send: thousands of own aircraft at snapshot rate,
// absurd numbers, endless callsigns and notices.

#include "ScopeFixture.h"

#include "protocol/ShownText.h"
#include "panels/TrafficItem.h"
#include "panels/TrafficPanel.h"
#include "panels/TrafficStrip.h"

#include <QAbstractItemModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSignalSpy>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>
#include <limits>

namespace {

QList<AircraftState> ownTraffic(int count, double altFt)
{
    QList<AircraftState> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        AircraftState a = ownedBy(QStringLiteral("TST%1").arg(i), QStringLiteral("SCT1"));
        a.type = QStringLiteral("B738");
        a.altFt = altFt + i;
        out.append(a);
    }
    return out;
}

} // namespace

class TestScopeOversize : public QObject
{
    Q_OBJECT
private slots:
    // Snapshot after snapshot of 5,000 own aircraft: the strips are kept per aircraft and
    // change in place, no widget is made or destroyed per snapshot, and they show the newest
    // snapshot.
    void snapshotsUpdateRowsWithoutNewWidgets()
    {
        ScopeFixture f;
        f.work(ownTraffic(5000, 10000));
        ScopeScreen &s = f.make();
        s.setShowTraffic(true);
        auto *panel = s.findChild<TrafficPanel *>(QStringLiteral("trafficPanel"));
        QVERIFY(panel);
        QCOMPARE(panel->strips().size(), 5000);

        const qsizetype widgets = panel->findChildren<QWidget *>().size();
        int made = 0;
        for (int snapshot = 1; snapshot <= 8; ++snapshot) {
            const QList<QObject *> before = panel->findChildren<QObject *>();
            f.session->setAircraft(ownTraffic(5000, 10000 + snapshot * 100));
            QCoreApplication::processEvents();
            for (QObject *o : panel->findChildren<QObject *>())
                made += before.contains(o) ? 0 : 1;
        }
        QCOMPARE(made, 0);
        QCOMPARE(panel->findChildren<QWidget *>().size(), widgets);
        QCOMPARE(panel->strips().first()->item().ac.callsign, QStringLiteral("TST0"));
        QCOMPARE(TrafficItem::altitudeText(panel->strips().first()->item().ac), QStringLiteral("108"));
        QCOMPARE(TrafficItem::altitudeText(panel->strips().last()->item().ac), QStringLiteral("158"));

        // A click selects through the strip's aircraft, and the strips follow the selection.
        f.session->setAircraft(ownTraffic(3, 5000));
        QCOMPARE(panel->strips().size(), 3);
        QTest::mouseClick(panel->strips().at(1), Qt::LeftButton);
        QCOMPARE(s.selectedId(), std::optional<QString>(QStringLiteral("TST1")));
        s.setSelectedId(QStringLiteral("TST2"));
        QVERIFY(panel->strips().at(2)->selected());
        QVERIFY(!panel->strips().at(1)->selected());
    }

    // Numbers no aircraft could have read as unknown, never as a wrapped-around integer.
    void rowText_data()
    {
        QTest::addColumn<double>("altFt");
        QTest::addColumn<QString>("text");
        QTest::newRow("cruise") << 35000.0 << "350";
        QTest::newRow("low") << 440.0 << "004";
        QTest::newRow("below the field") << -120.0 << "-01";
        QTest::newRow("highest level") << 99'940.0 << "999";
        QTest::newRow("1e308") << 1e308 << "—";
        QTest::newRow("-1e308") << -1e308 << "—";
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "—";
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "—";
        QTest::newRow("just past the highest level") << 100'000.0 << "—";
    }
    void rowText()
    {
        QFETCH(double, altFt);
        QFETCH(QString, text);
        AircraftState a = aircraftNamed(QStringLiteral("AAL1"));
        a.type = QStringLiteral("A321");
        a.altFt = altFt;
        QCOMPARE(TrafficItem::altitudeText(a), text);
    }

    // A callsign as long as a snapshot lets through stays within its strip: the board doesn't
    // widen, and the strips keep one height.
    void longCallsignIsElidedInItsRow()
    {
        ScopeFixture f;
        QList<AircraftState> traffic = ownTraffic(3, 10000);
        traffic[0].callsign = QString(WorldSnapshot::kMaxTextLength, u'W');
        f.work(traffic);
        ScopeScreen &s = f.make();
        s.setShowTraffic(true);
        auto *panel = s.findChild<TrafficPanel *>(QStringLiteral("trafficPanel"));
        QVERIFY(panel);
        QCoreApplication::processEvents();
        auto *scroll = panel->findChild<QScrollArea *>(QStringLiteral("trafficStrips"));
        const QRect first = panel->strips().at(0)->geometry();
        const QRect second = panel->strips().at(1)->geometry();
        QVERIFY(first.right() <= scroll->viewport()->width());
        QCOMPARE(first.height(), second.height());
        QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
        QVERIFY(panel->width() <= s.panelWidth() + 1);
    }

    // A megabyte-long line from the engine reaches the scope's notice cut to what a line can
    // show, whichever message carried it.
    void hugeEngineTextIsCutBeforeTheNotice_data()
    {
        QTest::addColumn<QString>("member");
        QTest::newRow("notice") << "notice";
        QTest::newRow("failed command") << "commandResult";
        QTest::newRow("seat refusal") << "seat";
    }
    void hugeEngineTextIsCutBeforeTheNotice()
    {
        QFETCH(QString, member);
        ScopeFixture f;
        f.work(ownTraffic(2, 10000));
        ScopeScreen &s = f.make();
        const QString huge = QStringLiteral("Unable ") + QString(4 * 1024 * 1024, u'x');
        QJsonObject body;
        if (member == u"notice")
            body = {{"kind", "info"}, {"text", huge}};
        else if (member == u"commandResult")
            body = {{"seq", 1}, {"ok", false}, {"reason", huge}};
        else
            body = {{"sectorIds", QJsonArray{"SCT1"}}, {"error", huge}};
        QSignalSpy handled(f.session.get(), &EngineSession::serverMessageHandled);
        f.session->receiveServerJSON(QString::fromUtf8(QJsonDocument(QJsonObject{{member, body}}).toJson(QJsonDocument::Compact)));
        QVERIFY(handled.wait(10000));
        auto *notice = s.findChild<QLabel *>(QStringLiteral("scopeNotice"));
        QVERIFY(notice);
        QTRY_VERIFY(notice->isVisible());
        QCOMPARE(notice->text().size(), ShownText::kLimit);
        QVERIFY(notice->text().startsWith(QStringLiteral("Unable xxx")));
        QVERIFY(notice->text().endsWith(u'…'));
    }
};

QTEST_MAIN(TestScopeOversize)
#include "tst_scopeoversize.moc"
