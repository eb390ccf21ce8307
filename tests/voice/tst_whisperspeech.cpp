#include "voice/WhisperSpeech.h"

#include <QtTest>

class TestWhisperSpeech : public QObject
{
    Q_OBJECT
private slots:
    void clean_data()
    {
        QTest::addColumn<QString>("heard");
        QTest::addColumn<QString>("kept");
        for (const char *stock : {"Thank you.", "thanks for watching", "You", "Bye.", "okay", "No.", "yes", "...",
                                  "air traffic control tower", "AIR TRAFFIC CONTROL", "Active aircraft: 12"})
            QTest::newRow(stock) << QString::fromUtf8(stock) << QString();
        QTest::newRow("controller stays") << "Air traffic controller" << "Air traffic controller";
        QTest::newRow("filler") << "Um, hmm..." << QString();
        QTest::newRow("mhm") << "Mhm." << QString();
        QTest::newRow("filler before words") << "Um, climb and maintain 5000" << "Um, climb and maintain 5000";
        QTest::newRow("only a tag") << "[BLANK_AUDIO]" << QString();
        QTest::newRow("only parentheses") << "(static)" << QString();
        QTest::newRow("tag before words") << "(wind noise) United 5 heavy" << "United 5 heavy";
        QTest::newRow("asterisks and spaces") << "*cough*  turn\tleft " << "turn left";
        QTest::newRow("hyphen thousands") << "descend and maintain 1-3000" << "descend and maintain 13000";
        QTest::newRow("comma thousands") << "1, 3000" << "13000";
        QTest::newRow("slash thousands") << "12/5000" << "125000";
        QTest::newRow("spelled after word") << "runwayAlpha" << "runway Alpha";
        QTest::newRow("x-ray after digit") << "5X-ray" << "5 X-ray";
        QTest::newRow("upper case word") << "ALPHA" << "ALPHA";
        QTest::newRow("longer word") << "Alphabet" << "Alphabet";
        QTest::newRow("capitals before digit") << "BRAVO5" << "BRAVO5";
    }
    void clean()
    {
        QFETCH(QString, heard);
        QFETCH(QString, kept);
        QCOMPARE(WhisperSpeech::clean(heard), kept);
    }

    void duration_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<bool>("transcribed");
        QTest::newRow("599 ms") << qint64(599) << false;
        QTest::newRow("600 ms") << qint64(600) << true;
    }
    void duration()
    {
        QFETCH(qint64, ms);
        QFETCH(bool, transcribed);
        QCOMPARE(WhisperSpeech::longEnough(ms), transcribed);
    }

    void promptTokens()
    {
        QString seen;
        // 300 text tokens with special ones among them.
        const auto encode = [&](const QString &text) {
            seen = text;
            QList<int> ids;
            for (int i = 0; i < 300; ++i) {
                ids.append(i);
                if (i % 50 == 0)
                    ids.append(50257 + i);
            }
            return ids;
        };
        const QList<int> tokens = WhisperSpeech::promptTokens(QStringLiteral("SoCal Approach."), encode, 50257);
        QCOMPARE(seen, QStringLiteral(" SoCal Approach."));
        QCOMPARE(tokens.size(), 220);
        QCOMPARE(tokens.first(), 0);
        QCOMPARE(tokens.last(), 219);
    }
};

QTEST_APPLESS_MAIN(TestWhisperSpeech)
#include "tst_whisperspeech.moc"
