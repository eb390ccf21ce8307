/*
 * Checks the charts panel from the core's answer to the pixels it draws. A canned JSON list is set
 * as the core's reply, refreshPanels() fetches it into the session's ChartsModel, and the panel
 * builds its headings and rows from there. Ticks live in the model as a set of chart ids, so
 * clicks, ticks made elsewhere and new lists all meet in it. The helpers turn the widget tree into
 * plain strings, or find a row by its chart id, so that tests needn't know the layout.
 */
#include "PanelFixture.h"
#include "common/TestPaths.h"

#include "engine/ChartsModel.h"
#include "panels/ChartsPanel.h"
#include "radar/ChartColor.h"
#include "theme/Theme.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstdlib>

namespace {

// The initialiser is positional, so the arguments must stay in the order of ChartItem's fields.
ChartItem chart(const QString &id, const QString &kind, const QString &icao, const QString &name)
{
    return {id, kind, icao, name};
}

// The core's chart list for the held airfields.
const QString kList = QStringLiteral(
    R"({"colors":{"STAR":"#E0B23C","SID":"#4FA3E0"},"charts":[)"
    R"({"id":"a1","kind":"APP","icao":"KLAX","name":"ILS 24R"},)"
    R"({"id":"s1","kind":"STAR","icao":"KLAX","name":"ANJLL4 ANJLL"},)"
    R"({"id":"o1","kind":"ODP","icao":"KLAX","name":"LAX ODP"},)"
    R"({"id":"d1","kind":"SID","icao":"KSMO","name":"<b>LAXX1</b>"},)"
    R"({"id":"s2","kind":"STAR","icao":"KSMO","name":"SADDE8"}]})");

struct Charts : PanelFixture
{
    explicit Charts(const QString &list = kList)
    {
        // The answer has to be in place before refreshPanels() asks for it; settle() then lets the
        // reply arrive before a test builds its panel.
        env.core.answer(CoreCall::charts, list);
        session->refreshPanels();
        settle();
    }
    ChartsModel &model() const { return session->charts(); }
};

// What the panel shows top to bottom: headings as "# TEXT", rows as "field name", the empty
// message as it reads.
QStringList shown(const ChartsPanel &panel)
{
    QStringList out;
    // findChildren() walks the tree in child order, so the result matches the screen as long as
    // the panel creates its headings and rows from top to bottom.
    for (QWidget *w : panel.findChildren<QWidget *>(Qt::FindChildrenRecursively)) {
        // isHidden() reads the widget's own state, so this also works for a panel that was never
        // shown, where isVisible() would be false throughout.
        if (w->isHidden())
            continue;
        if (w->objectName() == QLatin1String("chartGroup"))
            out.append(QStringLiteral("# ") + static_cast<QLabel *>(w)->text());
        else if (w->objectName() == QLatin1String("noCharts"))
            out.append(static_cast<QLabel *>(w)->text());
        else if (w->objectName() == QLatin1String("chartRow"))
            out.append(w->property("field").toString() + QLatin1Char(' ') + w->accessibleName());
    }
    return out;
}

// Returns null when the chart has no row. Callers look the row up afresh for each use, because a
// new list replaces the row widgets.
QAbstractButton *row(const ChartsPanel &panel, const QString &id)
{
    for (QWidget *w : panel.rows())
        if (w->property("chartId").toString() == id)
            return static_cast<QAbstractButton *>(w);
    return nullptr;
}

} // namespace

class TstChartsPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Theme::registerFonts((qfSourceDir() + QStringLiteral("/resources/fonts"))); }

    void filtered_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("empty: all") << "" << QStringList{"1", "2", "3", "4"};
        // Charts 1 and 4 match through their field KLAX; chart 2 belongs to KSMO and matches
        // through its name LAXX1.
        QTest::newRow("field or name, any case") << "lax" << QStringList{"1", "2", "4"};
        QTest::newRow("a name part") << "sadde" << QStringList{"3"};
        QTest::newRow("nothing") << "zzz" << QStringList{};
    }
    void filtered()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, ids);
        const QList<ChartItem> list{chart("1", "STAR", "KLAX", "ANJLL4"), chart("2", "SID", "KSMO", "LAXX1"),
                                    chart("3", "STAR", "KSMO", "SADDE8"), chart("4", "APP", "KLAX", "ILS 24R")};
        QStringList got;
        for (const ChartItem &c : ChartsPanel::filtered(list, filter))
            got.append(c.id);
        QCOMPARE(got, ids);
    }

    void shownField_data()
    {
        QTest::addColumn<QString>("icao");
        QTest::addColumn<QString>("field");
        QTest::newRow("one K dropped") << "KLAX" << "LAX";
        // Just the first K goes: KKIC becomes KIC, not IC.
        QTest::newRow("only one") << "KKIC" << "KIC";
        QTest::newRow("not a K field") << "PHNL" << "PHNL";
        QTest::newRow("K inside stays") << "SKBO" << "SKBO";
    }
    void shownField()
    {
        QFETCH(QString, icao);
        QFETCH(QString, field);
        QCOMPARE(ChartsPanel::shownField(icao), field);
    }

    // Groups in their fixed order, charts in list order within them, unknown kinds never.
    void listsTheThreeKinds()
    {
        Charts f;
        ChartsPanel panel(*f.session, {});
        // The core's list starts with the approach, so the arrivals come first by the panel's own
        // order. The ODP chart has no group and is left out, and the markup in a name is shown as
        // typed.
        QCOMPARE(shown(panel), (QStringList{"# ARRIVALS (STARS)", "LAX ANJLL4 ANJLL", "SMO SADDE8", "# DEPARTURES (SIDS)",
                                            "SMO <b>LAXX1</b>", "# APPROACHES", "LAX ILS 24R"}));
        // Headings in their kind's colour; a kind the table lacks is grey.
        const QList<QLabel *> headings = panel.findChildren<QLabel *>(QStringLiteral("chartGroup"));
        QCOMPARE(headings.size(), 3);
        QCOMPARE(headings[0]->palette().color(QPalette::WindowText), chartColor("#E0B23C"));
        // The colour table in kList has entries for STAR and SID but none for APP.
        QCOMPARE(headings[2]->palette().color(QPalette::WindowText), QColor(154, 168, 187));
        QCOMPARE(headings[1]->textFormat(), Qt::PlainText);

        panel.searchField()->setText(QStringLiteral("lax"));
        // SADDE8 at KSMO matches in neither field nor name and goes; LAXX1, also at KSMO, stays
        // because of its name.
        QCOMPARE(shown(panel), (QStringList{"# ARRIVALS (STARS)", "LAX ANJLL4 ANJLL", "# DEPARTURES (SIDS)",
                                            "SMO <b>LAXX1</b>", "# APPROACHES", "LAX ILS 24R"}));
        panel.searchField()->setText(QStringLiteral("nothing like it"));
        // Groups left without a row lose their heading too, and the empty message stays away
        // because the list itself still has charts.
        QCOMPARE(shown(panel), QStringList{});
    }

    // The empty message belongs to an empty list only, not to a list of charts none of which show.
    void noChartsMessage_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty list") << R"({"colors":{},"charts":[]})" << QStringList{"No charts for this position."};
        QTest::newRow("only unknown kinds")
            << R"({"colors":{},"charts":[{"id":"o1","kind":"ODP","icao":"KLAX","name":"LAX ODP"}]})" << QStringList{};
    }
    void noChartsMessage()
    {
        QFETCH(QString, list);
        QFETCH(QStringList, expected);
        Charts f(list);
        ChartsPanel panel(*f.session, {});
        QCOMPARE(shown(panel), expected);
    }

    void ticksAndClears()
    {
        Charts f;
        bool closed = false;
        ChartsPanel panel(*f.session, [&closed] { closed = true; });
        panel.resize(360, 640);
        panel.show();
        // The clicks below go to positions inside the rows, so the panel must be laid out on
        // screen first.
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QVERIFY(panel.clearButton()->isHidden());
        for (const char *id : {"s1", "d1", "a1"})
            QTest::mouseClick(row(panel, id), Qt::LeftButton);
        QCOMPARE(f.model().on(), (QSet<QString>{"s1", "d1", "a1"}));
        QVERIFY(row(panel, "s1")->isChecked());
        QVERIFY(!panel.clearButton()->isHidden());
        QCOMPARE(panel.clearButton()->text(), QStringLiteral("Clear 3"));

        // Unticking one, then a tick made elsewhere, show in the rows.
        QTest::mouseClick(row(panel, "d1"), Qt::LeftButton);
        QCOMPARE(f.model().on(), (QSet<QString>{"s1", "a1"}));
        QVERIFY(!row(panel, "d1")->isChecked());
        // This goes past the panel straight to the model. The count drops from 3 to 2 with d1 and
        // is back at 3 with s2.
        f.model().toggle(QStringLiteral("s2"));
        QVERIFY(row(panel, "s2")->isChecked());
        QCOMPARE(panel.clearButton()->text(), QStringLiteral("Clear 3"));

        QTest::mouseClick(panel.clearButton(), Qt::LeftButton);
        QVERIFY(f.model().on().isEmpty());
        QVERIFY(panel.clearButton()->isHidden());
        for (QWidget *w : panel.rows())
            QVERIFY(!static_cast<QAbstractButton *>(w)->isChecked());

        QTest::mouseClick(panel.findChild<QAbstractButton *>(QStringLiteral("close")), Qt::LeftButton);
        QVERIFY(closed);
    }

    // A new list arriving while the panel shows replaces its rows, ticks kept.
    void followsTheList()
    {
        Charts f;
        ChartsPanel panel(*f.session, {});
        f.model().toggle(QStringLiteral("s2"));
        // The new answer is set before the second refreshPanels(), which would otherwise read the
        // old list again. The tick on s2 was made before that and survives because the model keeps
        // it by id.
        f.env.core.answer(CoreCall::charts, QStringLiteral(R"({"colors":{},"charts":[)"
                                                           R"({"id":"s2","kind":"STAR","icao":"KSMO","name":"SADDE8"}]})"));
        AircraftState a = PanelFixture::aircraft(QStringLiteral("AAL1"));
        a.destination = QStringLiteral("KSAN");
        f.session->setAircraft({a});
        f.session->refreshPanels();
        settle();
        QCOMPARE(shown(panel), (QStringList{"# ARRIVALS (STARS)", "SMO SADDE8"}));
        QVERIFY(row(panel, "s2")->isChecked());
    }

    // A ticked row draws its tick box in its kind's colour over a wash of it; an unticked row
    // has neither, whatever its kind.
    void tickedRowsDrawTheirKindsColour()
    {
        Charts f;
        ChartsPanel panel(*f.session, {});
        QTest::mouseClick(row(panel, "s1"), Qt::LeftButton);
        QTest::mouseClick(row(panel, "d1"), Qt::LeftButton);
        // Besides saving a picture, grabTo() gives the panel its size and ink background and waits
        // until it is exposed; the pixel positions below depend on that.
        QVERIFY(grabTo(panel, QStringLiteral("chartspanel")));
        const QColor star = chartColor(QStringLiteral("#E0B23C"));
        const QColor sid = chartColor(QStringLiteral("#4FA3E0"));
        const QImage image = panel.grab().toImage();
        const qreal dpr = image.devicePixelRatio();
        // Widget coordinates are logical while the image holds device pixels: at a ratio of 2 the
        // point (10, 20) is read from pixel (20, 40).
        const auto at = [&](QWidget *w, int x, int y) {
            const QPoint p = w->mapTo(&panel, QPoint(x, y));
            return image.pixelColor(int(p.x() * dpr), int(p.y() * dpr));
        };
        // Pixels of the row's tick box (8 px in, centred) within a few levels of `c`.
        const auto boxPixels = [&](QWidget *w, const QColor &c) {
            // The window is 16 by 16, so 256 samples. #E0B23C is (224, 178, 60), and a sample of
            // (219, 180, 60) still counts because each channel is within 6.
            const int mid = w->height() / 2;
            int n = 0;
            for (int y = mid - 8; y < mid + 8; ++y)
                for (int x = 8; x < 24; ++x) {
                    const QColor p = at(w, x, y);
                    if (std::abs(p.red() - c.red()) <= 6 && std::abs(p.green() - c.green()) <= 6 && std::abs(p.blue() - c.blue()) <= 6)
                        ++n;
                }
            return n;
        };
        // 20 of 256 samples are enough, since the box needn't be filled with its colour
        // throughout.
        QVERIFY(boxPixels(row(panel, "s1"), star) >= 20);
        QVERIFY(boxPixels(row(panel, "d1"), sid) >= 20);
        QCOMPARE(boxPixels(row(panel, "s2"), star), 0); // the same kind, not ticked
        QCOMPARE(boxPixels(row(panel, "s1"), sid), 0);
        // The wash: a ticked row's blank right end leans to its colour, an unticked one's doesn't.
        const auto blank = [&](QWidget *w) { return at(w, w->width() - 4, w->height() / 2); };
        const QColor washed = blank(row(panel, "s1"));
        const QColor plain = blank(row(panel, "s2"));
        // The star colour is strong in red and green over a dark background, so those two channels
        // must rise; the margins of 4 and 2 keep a rounding difference from passing as a wash.
        QVERIFY2(washed.red() > plain.red() + 4 && washed.green() > plain.green() + 2,
                 qPrintable(washed.name() + QStringLiteral(" over ") + plain.name()));
        // An unticked approach and an unticked arrival share exactly the same background, so the
        // kind alone tints nothing.
        QCOMPARE(blank(row(panel, "a1")), plain);
    }
};

QTEST_MAIN(TstChartsPanel)
#include "tst_chartspanel.moc"
