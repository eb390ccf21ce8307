// The field's frequency list: which positions and sectors are listed and in which order, their
// short labels and badges, and the stored open flag that every list follows.
#include "PanelFixture.h"

#include "panels/FrequencyList.h"
#include "panels/TrafficPanel.h"
#include "theme/Eyebrow.h"
#include "theme/Theme.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>

namespace {

// Each row becomes one string, "id|label|freq|workedBy", so a failed comparison shows the whole
// row, and the order of the rows is compared as well.
QStringList describe(const QList<SeatFrequency> &rows)
{
    QStringList out;
    for (const SeatFrequency &r : rows)
        out.append(QStringList{r.id, r.label, r.freq, r.workedBy}.join(u'|'));
    return out;
}

OpenPosition position(const QString &id, const QString &label, const QStringList &sectors, const QString &workedBy,
                      const QString &freq)
{
    OpenPosition p = seat::position(id, label, sectors);
    p.workedBy = workedBy;
    p.freq = freq;
    return p;
}

// The frequency is made from the id: "GND" gives "1gn" and "CTR" gives "1ct". No position in
// rows() uses such a value, so it shows that a row took its data from the sector itself.
SectorInfo sector(const QString &id, const QString &label, const QString &workedBy = QStringLiteral("computer"))
{
    SectorInfo s = seat::sector(id, QString(), label);
    s.freq = QStringLiteral("1") + id.left(2).toLower();
    s.workedBy = workedBy;
    return s;
}

} // namespace

class TestFrequencyList : public QObject
{
    Q_OBJECT
private slots:
    void rows_data();
    void rows();
    void shortLabel_data();
    void shortLabel();
    void badge_data();
    void badge();
    void storedFlag_data();
    void storedFlag();
    void everyOpenListFollows();
    void absentWithoutRows();
    void rowsRebuiltWhileShown_data();
    void rowsRebuiltWhileShown();
};

// KSAN's tower held ("TWR"); its ground "GND", departure "NB", a second tower "TW2", a center
// sector "CTR" and one of another kind "OTH" serve the field too; "ME" serves KLAX only.
void TestFrequencyList::rows_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("rows");
    // rows() adds the departure before the ground, so the ground comes first by sorting and not by
    // the order of arrival.
    QTest::newRow("computer positions, ground first")
        << "plain" << QStringList{"P_GND|San Diego Ground|121.9|computer", "P_NB|San Diego Departure|124.5|human"};
    // The tower position also covers GND here. Holding TWR makes that whole position the player's,
    // so the ground gets no row.
    QTest::newRow("a position combining the player's sector is the player's")
        << "combined with mine" << QStringList{"P_NB|San Diego Departure|124.5|human"};
    // P_BOTH covers both NB and GND, which would give the same row twice if the list went by
    // sector alone.
    QTest::newRow("one row for a position over two field sectors")
        << "one position, two sectors" << QStringList{"P_BOTH|San Diego Radar|125.0|kestrel"};
    // Without a position for GND the row falls back to the sector's own id, label, frequency and
    // worker.
    QTest::newRow("a sector no position covers")
        << "uncovered" << QStringList{"GND|San Diego Ground South|1gn|stand-in", "P_NB|San Diego Departure|124.5|human"};
    // CTR and OTH have no position either, so they appear with their sector data. OTH precedes CTR
    // in the session's sectors, yet the center is listed first.
    QTest::newRow("center and other kinds last")
        << "kinds" << QStringList{"P_GND|San Diego Ground|121.9|computer", "P_NB|San Diego Departure|124.5|human",
                                  "CTR|Los Angeles Center 20|1ct|computer", "OTH|Special Use|1ot|computer"};
    QTest::newRow("no catalogue") << "no catalogue" << QStringList();
    QTest::newRow("no position held") << "not held" << QStringList();
}

void TestFrequencyList::rows()
{
    QFETCH(QString, setup);
    QFETCH(QStringList, rows);
    PanelFixture f(QStringLiteral("TWR"));
    Catalog c = seat::catalog();
    c.sectors.insert(QStringLiteral("CTR"), seat::facts(QStringLiteral("center"), {QStringLiteral("KSAN")}));
    c.sectors.insert(QStringLiteral("OTH"), seat::facts(QStringLiteral("tracon"), {QStringLiteral("KSAN")}));
    // The order is mixed on purpose of the sorting checks, and ZZ has no catalogue entry, so it
    // must not turn up in any setup.
    QList<SectorInfo> sectors{sector("ME", "Coast"), sector("OTH", "Special Use"), sector("CTR", "Los Angeles Center 20"),
                              sector("NB", "San Diego Departure"), sector("TWR", "San Diego Tower"),
                              sector("GND", "San Diego Ground South", QStringLiteral("stand-in")),
                              sector("ZZ", "Not in the catalogue")};
    QList<OpenPosition> positions{position("P_ME", "SoCal Approach Coast", {"ME"}, "computer", "124.3"),
                                  position("P_TWR", "San Diego Tower", {"TWR"}, "human", "118.3")};
    const OpenPosition ground = position("P_GND", "San Diego Ground", {"GND"}, "computer", "121.9");
    const OpenPosition departure = position("P_NB", "San Diego Departure", {"NB"}, "human", "124.5");
    if (setup == u"plain" || setup == u"kinds") {
        positions += {departure, ground};
    } else if (setup == u"combined with mine") {
        // Index 1 is P_TWR in the list above; a position inserted before it would give the ground
        // to the wrong one.
        positions[1].sectorIds = {"TWR", "GND"};
        positions += departure;
    } else if (setup == u"one position, two sectors") {
        positions += position("P_BOTH", "San Diego Radar", {"NB", "GND"}, "kestrel", "125.0");
    } else if (setup == u"uncovered") {
        positions += departure;
    }
    // The sectors stay in the session's list and leave just the catalogue, which is enough to keep
    // them out of the rows, as with ZZ.
    if (setup != u"kinds") {
        c.sectors.remove(QStringLiteral("CTR"));
        c.sectors.remove(QStringLiteral("OTH"));
    }
    f.session->setSectors(sectors);
    f.session->setPositions(positions);
    f.session->setCatalog(setup == u"no catalogue" ? std::nullopt : std::optional(c));
    // The fixture already took the tower, so the seat is given back once the new data is in.
    if (setup == u"not held")
        f.session->setMySectorIds({});
    QCOMPARE(describe(f.session->frequencyRows()), rows);

    FrequencyList list(*f.session);
    // A window that was never shown counts as hidden in Qt, so this holds only if the list sets
    // its own visibility while it is built.
    QCOMPARE(!list.isHidden(), !rows.isEmpty());
    if (!rows.isEmpty())
        QCOMPARE(list.findChild<Eyebrow *>()->text(), QStringLiteral("FREQUENCIES · %1").arg(rows.size()));
}

void TestFrequencyList::shortLabel_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("shown");
    QTest::newRow("SoCal") << "SoCal Approach" << "Approach";
    // A center loses the place name altogether, while the tower in the next row keeps it as "LA".
    QTest::newRow("center") << "Los Angeles Center 20" << "Center 20";
    QTest::newRow("LA") << "Los Angeles Tower" << "LA Tower";
    QTest::newRow("San Diego") << "San Diego Ground" << "SAN Ground";
    // The steps work on each other's result: dropping "SoCal" leaves "San Diego Feeder", whose
    // start then becomes "SAN".
    QTest::newRow("one prefix per step") << "SoCal San Diego Feeder" << "SAN Feeder";
    // A place name is shortened at the start of a label and left alone further in.
    QTest::newRow("not at the start") << "North Los Angeles Tower" << "North Los Angeles Tower";
    QTest::newRow("untouched") << "Burbank Tower" << "Burbank Tower";
}

void TestFrequencyList::shortLabel()
{
    QFETCH(QString, label);
    QFETCH(QString, shown);
    QCOMPARE(FrequencyList::shortLabel(label), shown);
}

void TestFrequencyList::badge_data()
{
    QTest::addColumn<QString>("workedBy");
    QTest::addColumn<QString>("badge");
    QTest::newRow("a person") << "human" << "LIVE";
    QTest::newRow("the persona") << "kestrel" << "KESTREL";
    QTest::newRow("computer") << "computer" << "AUTO";
    // An unset worker reads the same as the computer.
    QTest::newRow("empty") << "" << "AUTO";
}

void TestFrequencyList::badge()
{
    QFETCH(QString, workedBy);
    QFETCH(QString, badge);
    QCOMPARE(FrequencyList::badge(workedBy), badge);
}

void TestFrequencyList::storedFlag_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("open");
    QTest::newRow("absent") << QVariant() << true;
    QTest::newRow("false") << QVariant(false) << false;
    QTest::newRow("true") << QVariant(true) << true;
    // Qt converts the text "false" and the number 0 to false, so a plain toBool() would close the
    // list for these two rows. Just a stored bool may close it; anything else opens it like an
    // absent key.
    QTest::newRow("a text") << QVariant(QStringLiteral("false")) << true;
    QTest::newRow("a number") << QVariant(0) << true;
}

void TestFrequencyList::storedFlag()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, open);
    PanelFixture f(QStringLiteral("TWR"));
    // An invalid variant stands for the absent key, so nothing is written and the list meets a
    // store without the entry.
    if (stored.isValid())
        f.env.store.setValue(FrequencyList::kOpenKey, stored);
    FrequencyList list(*f.session);
    QCOMPARE(list.open(), open);
    QCOMPARE(list.findChild<QScrollArea *>()->isVisibleTo(&list), open);
}

void TestFrequencyList::everyOpenListFollows()
{
    // Both panels share one session and one store but have a list each, so a click in one shows
    // whether the other follows.
    PanelFixture f(QStringLiteral("TWR"));
    TrafficPanel a(*f.session, {}, {});
    TrafficPanel b(*f.session, {}, {});
    a.show();
    b.show();
    QVERIFY(a.frequencyList()->isVisible());
    QCOMPARE(a.frequencyList()->rows().size(), 2);
    QVERIFY(grabTo(a, QStringLiteral("frequency-list-open"), QSize(360, 420)));
    a.frequencyList()->header()->click();
    // The click writes a real bool, the type that storedFlag() shows is needed for the list to
    // stay closed.
    QCOMPARE(f.env.store.value(FrequencyList::kOpenKey), QVariant(false));
    QVERIFY(!a.frequencyList()->open());
    QVERIFY(!b.frequencyList()->open());
    QVERIFY(!b.frequencyList()->findChild<QScrollArea *>()->isVisible());
    QVERIFY(grabTo(b, QStringLiteral("frequency-list-closed"), QSize(360, 420)));
    // The header outlives the closed list, and opening from the second panel shows that the flag
    // travels in both directions.
    b.frequencyList()->header()->click();
    QVERIFY(a.frequencyList()->open());
}

void TestFrequencyList::absentWithoutRows()
{
    PanelFixture f(QStringLiteral("TWR"));
    FrequencyList list(*f.session);
    list.show();
    QVERIFY(list.isVisible());
    // Giving the seat back leaves nobody to list: the list goes, header and all.
    f.session->setMySectorIds({});
    // No events are processed between the change and this check, so the list has to hide as part
    // of the call itself.
    QVERIFY(!list.isVisible());
    f.session->setMySectorIds({QStringLiteral("TWR")});
    // The list comes back without another show(), so its visibility follows the rows.
    QVERIFY(list.isVisible());
}

// Each row the list shows: "label|badge|frequency", and whether every one of them is on screen
// with a height of its own inside the visible part of the list.
struct ShownRows
{
    QStringList texts;
    // Starts true and is only ever and-ed, so one bad row settles it for the whole list.
    bool laidOut = true;
};

ShownRows shownRows(const FrequencyList &list)
{
    ShownRows out;
    auto *scroll = list.findChild<QScrollArea *>();
    const QList<QWidget *> rows = scroll->widget()->findChildren<QWidget *>(QStringLiteral("frequencyRow"));
    for (QWidget *row : rows) {
        // The labels are found by object name and used without a null check, so each row must
        // carry all three.
        const auto text = [row](const char *name) { return row->findChild<QLabel *>(QString::fromLatin1(name))->text(); };
        out.texts.append(QStringList{text("frequencyLabel"), text("frequencyBadge"), text("frequencyValue")}.join(u'|'));
        auto *label = row->findChild<QLabel *>(QStringLiteral("frequencyLabel"));
        // The rectangle is in the coordinates of the scrolled content, so the containment test
        // below doesn't depend on the scroll position.
        const QRect inList(row->mapTo(scroll->widget(), QPoint(0, 0)), row->size());
        out.laidOut = out.laidOut && row->isVisible() && label->isVisible()
            && row->height() >= label->fontMetrics().height() && scroll->height() >= row->height()
            && scroll->widget()->rect().contains(inList);
    }
    // Up to the list's limit every row shows without scrolling.
    const int wanted = std::min(scroll->widget()->sizeHint().height(), FrequencyList::kMaxListHeight);
    out.laidOut = out.laidOut && scroll->viewport()->height() >= wanted;
    return out;
}

void TestFrequencyList::rowsRebuiltWhileShown_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("rows");
    // With the ground held instead of the tower, the two swap: the tower gets a row and the ground
    // loses its own.
    QTest::newRow("seat change") << "seat" << QStringList{"SAN Tower|AUTO|124.500", "SAN Departure|AUTO|124.500"};
    QTest::newRow("a LIVE badge") << "live" << QStringList{"SAN Ground|AUTO|124.500", "SAN Departure|LIVE|124.500"};
    // No position covers the new sector, so its row shows the sector's own frequency, 132.0, after
    // the two positions.
    QTest::newRow("a new row") << "new row"
                               << QStringList{"SAN Ground|AUTO|124.500", "SAN Departure|AUTO|124.500", "Center 20|AUTO|132.0"};
    QTest::newRow("after a reconnect") << "reconnect" << QStringList{"SAN Ground|KESTREL|124.500", "SAN Departure|AUTO|124.500"};
    QTest::newRow("after a reconnect that lost the seat")
        << "seat lost" << QStringList{"SAN Ground|AUTO|124.500", "SAN Departure|AUTO|124.500"};
    QTest::newRow("rows grown taller on screen (a larger font)")
        << "taller" << QStringList{"SAN Ground|AUTO|124.500", "SAN Departure|AUTO|124.500"};
    QTest::newRow("rebuilt while closed, then opened")
        << "closed" << QStringList{"SAN Ground|AUTO|124.500", "SAN Departure|LIVE|124.500"};
}

void TestFrequencyList::rowsRebuiltWhileShown()
{
    // Rows built after the list came on screen are shown and laid out like the first ones:
    // none may sit hidden at no height under the header.
    QFETCH(QString, change);
    QFETCH(QStringList, rows);
    PanelFixture f(QStringLiteral("TWR"));
    TrafficPanel panel(*f.session, {}, {});
    panel.resize(360, 480);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    FrequencyList &list = *panel.frequencyList();
    // The first rows must be laid out before anything changes, or the change would land in the
    // initial layout and prove nothing about rows built later.
    QTRY_VERIFY(shownRows(list).laidOut);
    QCOMPARE(shownRows(list).texts.size(), 2);

    // This is a copy, so an edit reaches the session only through setPositions(). In the fixture's
    // order index 1 is the departure and index 3 the ground, as the expected rows show.
    QList<OpenPosition> positions = f.session->positions();
    if (change == u"seat") {
        f.session->setMySectorIds({QStringLiteral("GND")});
    } else if (change == u"live" || change == u"closed") {
        // Closing comes before the change, so the rows are rebuilt while their scroll area is
        // hidden and have to be laid out when it opens again.
        if (change == u"closed")
            list.header()->click();
        positions[1].workedBy = QStringLiteral("human");
        f.session->setPositions(positions);
        if (change == u"closed") {
            QVERIFY(!list.findChild<QScrollArea *>()->isVisible());
            list.header()->click();
        }
    } else if (change == u"new row") {
        Catalog c = *f.session->catalog();
        c.sectors.insert(QStringLiteral("CTR"), seat::facts(QStringLiteral("center"), {QStringLiteral("KSAN")}));
        QList<SectorInfo> sectors = f.session->sectors();
        SectorInfo center = seat::sector(QStringLiteral("CTR"), QStringLiteral("center"), QStringLiteral("Los Angeles Center 20"));
        center.freq = QStringLiteral("132.0");
        sectors.append(center);
        // The new row needs both the sector with its label and frequency and the catalogue entry
        // tying it to KSAN; setting the sectors first means they are there when the catalogue
        // arrives.
        f.session->setSectors(sectors);
        f.session->setCatalog(c);
    } else if (change == u"reconnect") {
        // The engine came back with the seat taken back (kept meanwhile): its list of the
        // open positions arrives anew, the persona at work on the ground.
        f.session->setReclaiming(QStringLiteral("P_TWR"));
        // The worker changes while the reclaim is still marked, and the seat itself is never given
        // up, unlike in "seat lost".
        positions[3].workedBy = QStringLiteral("kestrel");
        f.session->setPositions(positions);
        f.session->setReclaiming(std::nullopt);
    } else if (change == u"taller") {
        // Nothing rebuilt: the rows themselves need more room than when they were built.
        for (QLabel *label : list.findChildren<QLabel *>(QStringLiteral("frequencyLabel")))
            label->setFont(Theme::font(26));
    } else if (change == u"seat lost") {
        // The engine went and came back without the seat: everything emptied, then sent again.
        f.session->setMySectorIds({});
        f.session->setPositions({});
        f.session->setSectors({});
        // With seat, positions and sectors gone the list must be hidden, so the rows after
        // seat::take() have to bring it back as well as fill it.
        QVERIFY(list.isHidden());
        seat::take(*f.session, QStringLiteral("TWR"));
    }
    QVERIFY(list.isVisible());
    // Layout of new rows can take a few turns of the event loop, so the check is repeated until it
    // holds or times out.
    QTRY_VERIFY(shownRows(list).laidOut);
    QCOMPARE(shownRows(list).texts, rows);
    QCOMPARE(list.findChild<Eyebrow *>()->text(), QStringLiteral("FREQUENCIES · %1").arg(rows.size()));
    // Spaces become hyphens for the file name: "new row" is saved as
    // "frequency-list-rebuilt-new-row".
    QVERIFY(grabTo(panel, QStringLiteral("frequency-list-rebuilt-") + QString(change).replace(u' ', u'-'), QSize(360, 480)));
}

QTEST_MAIN(TestFrequencyList)
#include "tst_frequencylist.moc"
