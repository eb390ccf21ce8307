/*
 * Checks the small widgets the mission cards are put together from: the star row by the pixels it
 * paints, the others by their text, height and position. Each test makes its own widgets and
 * shares nothing with the rest. The text checks use strings with tags in them, because these
 * labels must show such text literally.
 */
#include "missions/MChips.h"
#include "missions/MFact.h"
#include "missions/MKicker.h"
#include "missions/MissionButtons.h"
#include "missions/MissionStars.h"
#include "theme/ScopeTheme.h"

#include <QImage>
#include <QPushButton>
#include <QtTest>

namespace {

// How many of the three stars are drawn filled amber (looked at in the middle of each).
int amberStars(MissionStars &stars)
{
    // The widget is never shown, so no layout sizes it. The sample points below count on its
    // preferred size.
    stars.resize(stars.sizeHint());
    QImage image(stars.size(), QImage::Format_ARGB32);
    // A black ground can't pass as amber, so a star left unpainted isn't counted.
    image.fill(Qt::black);
    stars.render(&image);
    int filled = 0;
    for (int i = 0; i < 3; ++i) {
        // Stars are 1.15 star sizes apart and are read at their middle: with a size of 20 that is
        // about x = 10, 33 and 56.
        const QColor c = image.pixelColor(int(stars.starSize() * (1.15 * i + 0.5)), image.height() / 2 + 1);
        // Strong red, fair green and little blue count as amber; the bool adds 0 or 1.
        filled += c.red() > 200 && c.green() > 150 && c.blue() < 120;
    }
    return filled;
}

} // namespace

class TestMissionStyles : public QObject
{
    Q_OBJECT

private slots:
    void stars_data();
    void stars();
    void kickerIsUpperCasePlainText();
    void buttonHeights();
    void chipsStackInOrder();
    void factIsPlainText();
};

// Drawing is limited to 0 to 3 stars, but the spoken name gives the count as it came: 7 paints
// three and still says "7 of 3 stars".
void TestMissionStyles::stars_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<int>("filled");
    QTest::addColumn<QString>("spoken");
    QTest::newRow("0") << qint64(0) << 0 << "0 of 3 stars";
    QTest::newRow("2") << qint64(2) << 2 << "2 of 3 stars";
    QTest::newRow("3") << qint64(3) << 3 << "3 of 3 stars";
    QTest::newRow("-1 draws none") << qint64(-1) << 0 << "-1 of 3 stars";
    QTest::newRow("7 draws three") << qint64(7) << 3 << "7 of 3 stars";
}

void TestMissionStyles::stars()
{
    QFETCH(qint64, count);
    QFETCH(int, filled);
    QFETCH(QString, spoken);
    MissionStars stars(count, 20);
    QCOMPARE(amberStars(stars), filled);
    QCOMPARE(stars.accessibleName(), spoken);
}

void TestMissionStyles::kickerIsUpperCasePlainText()
{
    MKicker kicker("What's graded <b>now</b>");
    // Even the tags are in capitals, as they are ordinary characters here.
    QCOMPARE(kicker.text(), QString("WHAT'S GRADED <B>NOW</B>"));
    QCOMPARE(kicker.textFormat(), Qt::PlainText);
}

void TestMissionStyles::buttonHeights()
{
    // Made without a parent, so the test owns the buttons. The third argument of the second one
    // picks the lower height, 34 instead of 44.
    std::unique_ptr<QPushButton> full(MissionButtons::primary("Start mission"));
    std::unique_ptr<QPushButton> small(MissionButtons::primary("Try", nullptr, true));
    std::unique_ptr<QPushButton> ghost(MissionButtons::ghost("Free play instead"));
    // Exactly: as tall at least and at most.
    for (auto [button, height] : {std::pair{full.get(), 44}, {small.get(), 34}, {ghost.get(), 44}}) {
        QCOMPARE(button->minimumHeight(), height);
        QCOMPARE(button->maximumHeight(), height);
    }
}

void TestMissionStyles::chipsStackInOrder()
{
    MChips none({}, ScopeTheme::warning);
    QVERIFY(none.findChildren<QLabel *>().isEmpty());
    // With no items the widget takes up no height, so it leaves no gap in a card.
    QCOMPARE(none.sizeHint().height(), 0);

    MChips chips({"Separation lost × 2", "<b>late</b> × 1"}, ScopeTheme::warning);
    // Showing it runs the layout; before that the chips have no useful positions to compare.
    chips.show();
    const QList<QLabel *> labels = chips.findChildren<QLabel *>("chip");
    QCOMPARE(labels.size(), 2);
    QCOMPARE(labels.at(1)->text(), QString("<b>late</b> × 1"));
    QCOMPARE(labels.at(1)->textFormat(), Qt::PlainText);
    // One under the other, never side by side.
    QVERIFY(labels.at(1)->geometry().top() > labels.at(0)->geometry().bottom());
    QCOMPARE(labels.at(0)->x(), labels.at(1)->x());
    // The same items again keep the same chips.
    chips.setItems({"Separation lost × 2", "<b>late</b> × 1"}, ScopeTheme::warning);
    // Compares pointers: chips rebuilt with the same text would fail here.
    QCOMPARE(chips.findChildren<QLabel *>("chip").first(), labels.first());
}

void TestMissionStyles::factIsPlainText()
{
    MFact fact("<i>8</i> min");
    // The tags stay visible as typed.
    QCOMPARE(fact.textFormat(), Qt::PlainText);
    QCOMPARE(fact.text(), QString("<i>8</i> min"));
}

QTEST_MAIN(TestMissionStyles)
#include "tst_missionstyles.moc"
