/*
 * Checks that ShownText::cut returns text of up to kLimit UTF-16 units unchanged and shortens
 * longer text to end in an ellipsis, within the limit.
 */
#include "protocol/ShownText.h"

#include <QtTest>

class TestShownText : public QObject
{
    Q_OBJECT

private slots:
    void cutsOnlyWhatNoLineCanShow_data();
    void cutsOnlyWhatNoLineCanShow();
};

void TestShownText::cutsOnlyWhatNoLineCanShow_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    const qsizetype limit = ShownText::kLimit;
    const QString full(limit, u'x');
    QTest::newRow("short") << "Unable, traffic" << "Unable, traffic";
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("exactly the limit") << full << full;
    // The ellipsis takes one unit itself, so limit + 1 units become limit - 1 kept units plus the
    // mark, exactly limit long.
    QTest::newRow("one over") << full + u'y' << QString(limit - 1, u'x') + u'…';
    QTest::newRow("4 MiB") << QString(4 * 1024 * 1024, u'z') << QString(limit - 1, u'z') + u'…';
    // A character outside the basic plane is never split into half a pair.
    const QString pair = QStringLiteral("\U0001F600");
    // Keeping limit - 1 units would end on the pair's first half, so the whole pair goes and the
    // result is one unit under the limit.
    QTest::newRow("pair at the cut") << QString(limit - 2, u'x') + pair + u'y' << QString(limit - 2, u'x') + u'…';
}

void TestShownText::cutsOnlyWhatNoLineCanShow()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    const QString cut = ShownText::cut(text);
    QCOMPARE(cut, shown);
    QVERIFY(cut.size() <= ShownText::kLimit);
}

QTEST_GUILESS_MAIN(TestShownText)
#include "tst_showntext.moc"
