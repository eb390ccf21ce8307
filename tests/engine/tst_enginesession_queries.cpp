/*
 * Checks the questions a session answers from what it already holds: sector labels, ownership, the
 * seat and its fields, candidate lists, the need to sign in, and the wind and weather texts. Tests
 * fill a fresh session through its setters, or a weather record directly, and compare what comes
 * back. Several answers join positions, the catalog and the held sector ids, so some tests ask
 * both before and after one of these is set. In the tables an empty string often stands for "no
 * value", which the bodies turn into value_or() comparisons.
 */
#include "SeatFixture.h"

#include "engine/Account.h"

#include <QTest>

namespace {

using seat::position;

// Leaves the second argument of seat::sector empty, as the label tests look only at ids and
// labels.
SectorInfo sector(const QString &id, const QString &label)
{
    return seat::sector(id, {}, label);
}

// The type is fixed so that the landline test can compare a whole JSON object. Phase and
// destination may be left out, and an empty phase counts as airborne in the candidate lists.
AircraftState plane(const QString &callsign, const QString &owner, const QString &rules = {},
                    const QString &phase = {}, const QString &destination = {})
{
    AircraftState a = aircraftNamed(callsign);
    a.ownerSectorId = owner;
    a.flightRules = rules;
    a.phase = phase;
    a.destination = destination;
    a.type = QStringLiteral("B738");
    return a;
}

// Each entry isolates one case: LAX_T is a tower that lists no field, LAX_T2 one that lists two,
// SCT_A has fields but is no tower or ground seat, and ZLA_1 has none at all.
Catalog catalog()
{
    Catalog c;
    using seat::facts;
    c.sectors.insert("LAX_T", facts("tower", {}));
    c.sectors.insert("LAX_T2", facts("tower", {"KLAX", "KSMO"}));
    c.sectors.insert("LAX_G", facts("ground", {"KLAX"}));
    c.sectors.insert("SCT_A", facts("approach", {"KLAX", "KHHR"}));
    c.sectors.insert("ZLA_1", facts("center", {}));
    return c;
}

// The using declaration makes setToken callable from the test, so an account can be signed in
// without any exchange with a server.
class SignedInAccount : public Account
{
public:
    using Account::Account;
    using Account::setToken;
};

} // namespace

class TestEngineSessionQueries : public QObject
{
    Q_OBJECT
private slots:
    void labelForSector_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("label");
        // S1 is listed by both positions and also has a label of its own, "Sector one". The first
        // position in the list wins over the second and over the sector, even though S1 is only
        // its second entry.
        QTest::newRow("first of two positions") << "S1" << "First";
        QTest::newRow("only in sectors") << "S9" << "Sector nine";
        // An id that nothing knows is returned as its own label.
        QTest::newRow("nowhere") << "S0" << "S0";
    }

    void labelForSector()
    {
        QFETCH(QString, id);
        QFETCH(QString, label);
        SessionEnv env;
        auto session = env.makeSession();
        QCOMPARE(session->labelForSector(id), id); // nothing known yet
        session->setPositions({position("P1", "First", {"S2", "S1"}), position("P2", "Second", {"S1"})});
        session->setSectors({sector("S1", "Sector one"), sector("S9", "Sector nine")});
        QCOMPARE(session->labelForSector(id), label);
    }

    void isMine_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("rules");
        QTest::addColumn<bool>("vfr");
        QTest::addColumn<bool>("mine");
        // A VFR aircraft in a held sector is the player's only while VFR traffic is switched on;
        // the other flight rules ignore the switch.
        QTest::newRow("VFR, switch off") << "S1" << "VFR" << false << false;
        QTest::newRow("VFR, switch on") << "S1" << "VFR" << true << true;
        QTest::newRow("IFR, switch off") << "S1" << "IFR" << false << true;
        QTest::newRow("no rules, switch off") << "S1" << "" << false << true;
        QTest::newRow("lower-case vfr is not VFR") << "S1" << "vfr" << false << true;
        // The switch only takes aircraft away. Turning it on never adds one from a sector that
        // isn't held.
        QTest::newRow("someone else's") << "S2" << "IFR" << true << false;
    }

    void isMine()
    {
        QFETCH(QString, owner);
        QFETCH(QString, rules);
        QFETCH(bool, vfr);
        QFETCH(bool, mine);
        SessionEnv env;
        auto session = env.makeSession();
        session->setVfrTrafficField(vfr);
        QVERIFY(!session->isMine(plane("A1", owner, rules))); // no seat: nothing is mine
        // S1 comes second on purpose, so that looking only at the first held sector would fail.
        session->setMySectorIds({"S0", "S1"});
        QCOMPARE(session->isMine(plane("A1", owner, rules)), mine);
    }

    void seatAndFields_data()
    {
        QTest::addColumn<QStringList>("sectorIds");
        QTest::addColumn<QString>("field"); // empty: none
        QTest::addColumn<QStringList>("fields");
        // LAX_T lists no field, so the search moves on to LAX_T2 and takes KLAX, the first of its
        // two. The set of fields still gathers both.
        QTest::newRow("tower: first field of the first sector listing one")
            << QStringList{"LAX_T", "LAX_T2"} << "KLAX" << QStringList{"KLAX", "KSMO"};
        QTest::newRow("ground") << QStringList{"LAX_G"} << "KLAX" << QStringList{"KLAX"};
        // An approach covers fields without sitting at one, so the seat field is empty while the
        // set is not. The expected names are in sorted order, as the body sorts them.
        QTest::newRow("approach") << QStringList{"SCT_A"} << "" << QStringList{"KHHR", "KLAX"};
        QTest::newRow("center") << QStringList{"ZLA_1"} << "" << QStringList{};
        QTest::newRow("tower without fields") << QStringList{"LAX_T"} << "" << QStringList{};
        QTest::newRow("unknown sector") << QStringList{"NOPE"} << "" << QStringList{};
    }

    void seatAndFields()
    {
        QFETCH(QStringList, sectorIds);
        QFETCH(QString, field);
        QFETCH(QStringList, fields);
        SessionEnv env;
        auto session = env.makeSession();
        // The position that isn't held comes first, so simply taking the first position would
        // fail.
        session->setPositions({position("OTHER", "Other", {"X"}), position("MINE", "Mine", sectorIds)});
        session->setMySectorIds(sectorIds);
        // The positions and held sectors are known by now, but the kind of a sector and its fields
        // come from the catalog.
        QVERIFY(!session->seatField()); // no catalogue yet
        session->setCatalog(catalog());

        QCOMPARE(session->myPosition().value_or(OpenPosition{}).id, QStringLiteral("MINE"));
        const auto seat = session->seatField();
        QCOMPARE(seat ? seat->first : QString(), field);
        QStringList mine = session->myFields().values();
        // Sorted so that the comparison doesn't depend on the order in which the set hands out its
        // values.
        mine.sort();
        QCOMPARE(mine, fields);

        session->setMySectorIds({});
        // Giving up the sectors empties both answers, although the positions and the catalog are
        // still there.
        QVERIFY(!session->myPosition() && !session->seatField());
    }

    // The selection first, then the player's aircraft, then every airborne one; each once.
    void candidates()
    {
        SessionEnv env;
        auto session = env.makeSession();
        session->setCatalog(catalog());
        session->setMySectorIds({"SCT_A"});
        session->setVfrTrafficField(false);
        // GND1 is taxiing in another sector, so it qualifies nowhere. MINE1 is taxiing too, but is
        // in a held sector. VFR1 is in the held sector as well, yet with VFR traffic off it is not
        // the player's and comes in only as an airborne aircraft.
        session->setAircraft({
            plane("GND1", "LAX_G", "IFR", "taxi", "KLAX"),
            plane("AIR1", "ZLA_1", "IFR", "", "KSFO"),
            plane("MINE1", "SCT_A", "IFR", "taxi", "KLAX"),
            plane("VFR1", "SCT_A", "VFR", "", "KHHR"),
            plane("MINE2", "SCT_A", "IFR", "", "KLAS"),
        });

        QStringList order;
        // AIR1 is both the selection and an airborne entry in the list, so it must lead and not
        // turn up a second time.
        for (const AircraftState &a : session->talkCandidates(plane("AIR1", "ZLA_1")))
            order.append(a.callsign);
        QCOMPARE(order, (QStringList{"AIR1", "MINE1", "MINE2", "VFR1"}));

        order.clear();
        for (const AircraftState &a : session->talkCandidates(std::nullopt))
            order.append(a.callsign);
        // Within each group the order of the aircraft list is kept: MINE1 before MINE2, then AIR1
        // before VFR1.
        QCOMPARE(order, (QStringList{"MINE1", "MINE2", "AIR1", "VFR1"}));

        const QList<QJsonObject> lines = session->landlineCandidates(std::nullopt);
        QCOMPARE(lines.size(), 4);
        // MINE1 is bound for KLAX, one of the fields of SCT_A, which makes it an arrival. MINE2 is
        // bound for KLAS, which is not.
        QCOMPARE(lines[0], (QJsonObject{{"callsign", "MINE1"}, {"type", "B738"}, {"isArrival", true}}));
        QCOMPARE(lines[1].value("isArrival"), QJsonValue(false));
        QCOMPARE(lines[3].value("isArrival"), QJsonValue(true)); // KHHR is a field of SCT_A

        // Without a held sector there are no fields to arrive at, so no aircraft is an arrival,
        // whatever its destination.
        session->setMySectorIds({});
        for (const QJsonObject &o : session->landlineCandidates(std::nullopt))
            QCOMPARE(o.value("isArrival"), QJsonValue(false));
    }

    void needsSignIn_data()
    {
        QTest::addColumn<int>("endpoint");
        QTest::addColumn<bool>("token");
        QTest::addColumn<QString>("engineURL");
        QTest::addColumn<bool>("needs");
        // Qt Test requires the streamed type to match the declared column, so the enumerators are
        // converted to int here and back in the test body.
        const int online = EngineEndpoint::online;
        QTest::newRow("this computer") << int(EngineEndpoint::thisMac) << false << "" << false;
        QTest::newRow("in the app") << int(EngineEndpoint::onDevice) << false << "" << false;
        QTest::newRow("online, signed out") << online << false << "" << true;
        QTest::newRow("online, signed in") << online << true << "" << false;
        // An accepted override replaces the hosted address, and then no sign-in is needed. A
        // refused one, such as the http row below, leaves the hosted address in use and the need
        // stays.
        QTest::newRow("online, wss override") << online << false << "wss://example.org" << false;
        QTest::newRow("online, loopback ws override") << online << false << "ws://127.0.0.1:8080" << false;
        QTest::newRow("online, http is no override") << online << false << "http://example.org" << true;
        QTest::newRow("online, WSS in capitals is no override") << online << false << "WSS://example.org" << true;
    }

    void needsSignIn()
    {
        QFETCH(int, endpoint);
        QFETCH(bool, token);
        QFETCH(QString, engineURL);
        QFETCH(bool, needs);
        SessionEnv env;
        SessionParts parts = env.parts();
        // Filled in when the session calls the factory during its construction. The factory has to
        // be put into the parts before that, and the pointer may be used only afterwards.
        SignedInAccount *account = nullptr;
        parts.account = [&account](const QUrl &url) {
            account = new SignedInAccount(url, Account::Purpose::online);
            return account;
        };
        EngineSession session(env.core, parts);
        if (token)
            account->setToken(QStringLiteral("t0ken"));
        session.setEndpoint(EngineEndpoint::Value(endpoint));
        // Read afresh on every call.
        env.store.setValue(QStringLiteral("engineURL"), engineURL);
        QCOMPARE(session.needsSignIn(), needs);
    }

    // The wind in magnetic tens of degrees and whole knots, as the toolbar and the frequency
    // list show it.
    void windText_data()
    {
        QTest::addColumn<bool>("hasWind");
        QTest::addColumn<double>("fromDeg");
        QTest::addColumn<double>("kts");
        QTest::addColumn<double>("gust");
        QTest::addColumn<double>("magvar");
        QTest::addColumn<QString>("text");
        const double nan = qQNaN();
        const double inf = qInf();
        QTest::newRow("no wind") << false << 0.0 << 0.0 << 0.0 << 12.0 << "calm";
        // The speed is rounded before it is judged: 2.4 becomes 2 and is calm, while 2.5 becomes 3
        // and is shown. In that next row the direction is 282 true less 12 of variation, which
        // gives 270.
        QTest::newRow("2.4 knots is calm") << true << 270.0 << 2.4 << 0.0 << 12.0 << "calm";
        QTest::newRow("2.5 knots rounds up to 3") << true << 282.0 << 2.5 << 0.0 << 12.0 << "270@03";
        // 12 less 12 is 0, which is written as 360.
        QTest::newRow("north is 360, never 000") << true << 12.0 << 10.0 << 0.0 << 12.0 << "360@10";
        // 5 less 12 is -7, which wraps to 353 and rounds to 350.
        QTest::newRow("just west of north") << true << 5.0 << 10.0 << 0.0 << 12.0 << "350@10";
        QTest::newRow("easterly") << true << 102.0 << 15.0 << 0.0 << 12.0 << "090@15";
        QTest::newRow("gusts") << true << 282.0 << 12.0 << 19.0 << 12.0 << "270@12G19";
        // The gust is appended only when it is above the wind speed.
        QTest::newRow("gust equal to the wind") << true << 282.0 << 12.0 << 12.0 << 12.0 << "270@12";
        QTest::newRow("a hundred knots in full") << true << 282.0 << 100.0 << 0.0 << 12.0 << "270@100";
        // Westerly variation is negative, so it adds: 350 plus 15 is 365, which wraps to 5, and
        // the half ten rounds up to 010.
        QTest::newRow("westerly variation") << true << 350.0 << 8.0 << 0.0 << -15.0 << "010@08";
        // An unusable speed or direction gives an empty text and not "calm", which would be a
        // claim about the weather.
        QTest::newRow("speed not a number") << true << 282.0 << nan << 0.0 << 12.0 << "";
        // 1e300 is finite, so a check for infinity alone would let it through to an integer
        // conversion that is undefined in C++.
        QTest::newRow("speed beyond any integer") << true << 282.0 << 1e300 << 0.0 << 12.0 << "";
        QTest::newRow("direction infinite") << true << inf << 12.0 << 0.0 << 12.0 << "";
        // A bad gust costs only the gust; the wind itself is still shown.
        QTest::newRow("gust not a number") << true << 282.0 << 12.0 << nan << 12.0 << "270@12";
    }

    void windText()
    {
        QFETCH(bool, hasWind);
        QFETCH(double, fromDeg);
        QFETCH(double, kts);
        QFETCH(double, gust);
        QFETCH(double, magvar);
        QFETCH(QString, text);
        AirportWeather w;
        // Without this the optional wind stays unset, which is what "no wind" means, as opposed to
        // a wind of zero knots.
        if (hasWind)
            w.wind = WindState{fromDeg, kts};
        w.gustKts = gust;
        QCOMPARE(EngineSession::windText(w, magvar), text);
    }

    void fieldWeatherLine_data()
    {
        QTest::addColumn<QString>("icao");
        QTest::addColumn<bool>("held");
        QTest::addColumn<bool>("entry");
        QTest::addColumn<QString>("runways");
        QTest::addColumn<double>("altimeter");
        QTest::addColumn<QString>("line"); // empty: none
        // The leading K is dropped, 282 less the default 12 degrees gives 270, and 29.92 is
        // written in hundredths as A2992.
        QTest::newRow("San Diego") << "KSAN" << true << true << "27" << 29.92 << "SAN 270@12G19 · 27 · A2992";
        QTest::newRow("no runways") << "KSAN" << true << true << "" << 29.92 << "SAN 270@12G19 · A2992";
        // An altimeter of zero counts as not reported. Its part goes together with the separator
        // in front of it, and an infinite value is treated the same way.
        QTest::newRow("no altimeter") << "KSAN" << true << true << "27" << 0.0 << "SAN 270@12G19 · 27";
        // 30.005 is 3000.5 hundredths, which rounds up to 3001.
        QTest::newRow("altimeter rounds half away") << "KSAN" << true << true << "27" << 30.005 << "SAN 270@12G19 · 27 · A3001";
        QTest::newRow("altimeter infinite") << "KSAN" << true << true << "27" << qInf() << "SAN 270@12G19 · 27";
        // Only a four-letter code that starts with K is shortened. MMTJ has the length but not the
        // K, and KXY has the K but not the length.
        QTest::newRow("MMTJ stays whole") << "MMTJ" << true << true << "27" << 29.92 << "MMTJ 270@12G19 · 27 · A2992";
        QTest::newRow("three letters stay whole") << "KXY" << true << true << "27" << 29.92 << "KXY 270@12G19 · 27 · A2992";
        QTest::newRow("no weather entry") << "KSAN" << true << false << "27" << 29.92 << "";
        QTest::newRow("no position held") << "KSAN" << false << true << "27" << 29.92 << "";
    }

    void fieldWeatherLine()
    {
        QFETCH(QString, icao);
        QFETCH(bool, held);
        QFETCH(bool, entry);
        QFETCH(QString, runways);
        QFETCH(double, altimeter);
        QFETCH(QString, line);
        SessionEnv env;
        auto session = env.makeSession();
        Catalog c;
        // The field under test is listed first and KOTHER second, so the line has to follow the
        // order in the catalog.
        c.sectors.insert("APP", seat::facts("approach", {icao, "KOTHER"}));
        session->setCatalog(c);
        session->setPositions({position("P_APP", "Approach", {"APP"})});
        session->setMySectorIds(held ? QStringList{"APP"} : QStringList{});
        AirportWeather w;
        w.icao = icao;
        w.wind = WindState{282, 12};
        w.gustKts = 19;
        w.runwaysInUse = runways;
        w.altimeterInhg = altimeter;
        // KOTHER gets an empty record of its own, so picking the wrong field would give a
        // different line and not just a missing one.
        if (entry)
            session->setAirportWx({{icao, w}, {"KOTHER", AirportWeather{}}});
        // The position's field depends only on holding the position, so it is present even in the
        // row without weather. Unlike the seat field, it exists for an approach too.
        QCOMPARE(session->positionField().value_or(QString()), held ? icao : QString());
        QCOMPARE(session->fieldWeatherLine().value_or(QString()), line);
    }

    // The map's variation for the field wins over the default of 12 degrees.
    void fieldWeatherUsesTheMapsVariation()
    {
        SessionEnv env;
        auto session = env.makeSession();
        seat::take(*session, "TWR");
        AirportWeather w;
        w.wind = WindState{282, 12};
        session->setAirportWx({{"KSAN", w}});
        // No map has been set yet, so the default applies: 282 less 12 is 270.
        QCOMPARE(session->fieldWeatherLine().value_or(QString()), QStringLiteral("SAN 270@12"));
        auto map = std::make_shared<MapGeometry>();
        // With a variation of 2 the same wind reads 282 less 2, which is 280. The value is put in
        // before the map is handed over to the session.
        map->magvarByField.insert("KSAN", 2);
        session->setMap(map);
        QCOMPARE(session->fieldWeatherLine().value_or(QString()), QStringLiteral("SAN 280@12"));
    }
};

QTEST_GUILESS_MAIN(TestEngineSessionQueries)
#include "tst_enginesession_queries.moc"
