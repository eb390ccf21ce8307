/*
 * Runs TrafficPanel::inbound against one mixed airspace and checks which aircraft it lists and in
 * what order. Each data row names the held sector, whether VFR traffic shows and the callsigns
 * expected. The test takes that seat on a fresh session, loads the same thirteen aircraft for each
 * row and compares callsigns alone, so the input order and the skipped aircraft are as much a part
 * of the test as the listed ones.
 */
#include "engine/SeatFixture.h"
#include "panels/TrafficPanel.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// The defaults alone describe a listed neighbour: owned by NB, bound for ME, 10 nm out. Designated
// initializers must name fields in declaration order, so a new field's place here matters to the
// rows below.
struct Spec
{
    QString callsign;
    QString owner = u"NB"_s;
    QString next = u"ME"_s;
    double nextInNm = 10;
    QString phase = {};
    QString pointOutTo = {};
    QString handoffState = {};
    QString handoffTo = {};
    QString rules = {};
};

AircraftState make(const Spec &s)
{
    AircraftState a = aircraftNamed(s.callsign);
    a.ownerSectorId = s.owner;
    a.nextSectorId = s.next;
    a.nextInNm = s.nextInNm;
    a.phase = s.phase;
    a.pointOutTo = s.pointOutTo;
    a.handoffState = s.handoffState;
    a.handoffTo = s.handoffTo;
    a.flightRules = s.rules;
    return a;
}

QStringList callsigns(const QList<AircraftState> &list)
{
    QStringList out;
    for (const AircraftState &a : list)
        out.append(a.callsign);
    return out;
}

} // namespace

class TestTrafficInbound : public QObject
{
    Q_OBJECT
private slots:
    // One airspace with every kind of neighbour: which are listed, and in which order.
    void selectsAndOrders_data()
    {
        QTest::addColumn<QString>("held");
        QTest::addColumn<bool>("vfr");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("approach, VFR shown")
            << u"ME"_s << true
            << QStringList{u"PNT1"_s, u"PNT2"_s, u"NEAR"_s, u"TIE1"_s, u"TIE2"_s, u"ELSE"_s, u"VFR1"_s, u"FAR"_s, u"NAN"_s};
        QTest::newRow("approach, VFR hidden")
            << u"ME"_s << false
            << QStringList{u"PNT1"_s, u"PNT2"_s, u"NEAR"_s, u"TIE1"_s, u"TIE2"_s, u"ELSE"_s, u"FAR"_s, u"NAN"_s};
        QTest::newRow("no seat") << QString() << true << QStringList{};
    }
    void selectsAndOrders()
    {
        QFETCH(QString, held);
        QFETCH(bool, vfr);
        QFETCH(QStringList, expected);
        SessionEnv env;
        auto session = env.makeSession();
        seat::take(*session, held);
        session->setVfrTrafficField(vfr);
        // Point-outs lead even at 30 and 99 nm, then distance decides: 0.4, 12, 12, 13, 20, 40,
        // with NaN last. TIE1 and TIE2 keep their input order. MINE is held already, TAXI is on
        // the ground, OFFR is on offer to ME and AWAY is bound for TWR, so none of them is listed;
        // ELSE stays, being offered to another sector.
        session->setAircraft({
            make({.callsign = u"FAR"_s, .nextInNm = 40}),
            make({.callsign = u"TIE1"_s, .nextInNm = 12}),
            make({.callsign = u"MINE"_s, .owner = u"ME"_s, .next = u"NB"_s}),
            make({.callsign = u"NAN"_s, .nextInNm = std::numeric_limits<double>::quiet_NaN()}),
            make({.callsign = u"TAXI"_s, .phase = u"taxi"_s}),
            make({.callsign = u"PNT1"_s, .next = u"TWR"_s, .nextInNm = 30, .pointOutTo = u"ME"_s}),
            make({.callsign = u"OFFR"_s, .nextInNm = 1, .handoffState = u"offered"_s, .handoffTo = u"ME"_s}),
            make({.callsign = u"ELSE"_s, .nextInNm = 13, .handoffState = u"offered"_s, .handoffTo = u"TWR"_s}),
            make({.callsign = u"TIE2"_s, .nextInNm = 12}),
            make({.callsign = u"AWAY"_s, .next = u"TWR"_s, .nextInNm = 2}),
            make({.callsign = u"VFR1"_s, .nextInNm = 20, .rules = u"VFR"_s}),
            make({.callsign = u"NEAR"_s, .nextInNm = 0.4}),
            make({.callsign = u"PNT2"_s, .next = {}, .nextInNm = 99, .pointOutTo = u"ME"_s}),
        });
        QCOMPARE(callsigns(TrafficPanel::inbound(*session)), expected);
    }
};

QTEST_GUILESS_MAIN(TestTrafficInbound)
#include "tst_trafficinbound.moc"
