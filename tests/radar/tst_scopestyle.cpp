/*
 * Checks the scope's display style from its stored JSON form up to the panel that edits it.
 * ScopeStyleModel loads a style from a SettingsStore, saves each edit and emits styleChanged,
 * while ScopeStylePanel turns slider moves and button clicks into model edits and follows model
 * changes in return. The tests cover the static load and save first, then the signals, then the
 * widgets on top. Edits take effect within the call that makes them, so results are checked on the
 * next line without waiting for events.
 */
#include "engine/SettingsStore.h"
#include "common/TestPaths.h"
#include "radar/ScopeStyleModel.h"
#include "radar/ScopeStylePanel.h"

#include "radar/RadarFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

// The widget tests create a real panel, so this class needs a widget application. The temporary
// stores also supply a place for the rendered picture.
class TstScopeStyle : public QObject
{
    Q_OBJECT

    RadarFixture::TempStores m_stores;
    std::unique_ptr<SettingsStore> freshStore() { return m_stores.fresh(); }

    // A complete style whose values all equal the standard one: full strength everywhere and the
    // cyan palette.
    static QByteArray standardJson()
    {
        return R"({"map":1,"mine":1,"other":1,"charts":1,"history":1,"palette":"cyan"})";
    }

private slots:
    // Qt Test runs this once before the first test. It registers the fonts from the source tree so
    // that the panel is drawn with them, and does nothing if the folder holds no ttf files.
    void initTestCase()
    {
        const QDir fonts((qfSourceDir() + QStringLiteral("/resources/fonts")));
        for (const QString &f : fonts.entryList({QStringLiteral("*.ttf")}))
            QFontDatabase::addApplicationFont(fonts.filePath(f));
    }

    // A style is accepted whole or not at all. The row without history has a valid map of 0.5, yet
    // the expected result is the full standard look, not a mix of stored and default fields.
    // Palette words are case-sensitive, so "Amber" is unknown while "amber" loads.
    void loadFallsBackToTheStandardLook_data()
    {
        QTest::addColumn<QVariant>("stored"); // invalid: nothing stored
        QTest::addColumn<bool>("standard");
        QTest::newRow("nothing stored") << QVariant() << true;
        QTest::newRow("a stored style") << QVariant(QByteArray(R"({"map":0.5,"mine":0.25,"other":1,"charts":0.75,"history":0.2,"palette":"amber"})")) << false;
        QTest::newRow("not JSON") << QVariant(QByteArray("map=0.5")) << true;
        QTest::newRow("without history") << QVariant(QByteArray(R"({"map":0.5,"mine":1,"other":1,"charts":1,"palette":"green"})")) << true;
        QTest::newRow("unknown palette") << QVariant(QByteArray(R"({"map":0.5,"mine":1,"other":1,"charts":1,"history":1,"palette":"Amber"})")) << true;
        QTest::newRow("number as text") << QVariant(QByteArray(R"({"map":"0.5","mine":1,"other":1,"charts":1,"history":1,"palette":"green"})")) << true;
        QTest::newRow("stored as a string value") << QVariant(QString::fromLatin1(standardJson())) << true;
        QTest::newRow("a JSON list") << QVariant(QByteArray("[1,2]")) << true;
    }
    void loadFallsBackToTheStandardLook()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, standard);
        auto store = freshStore();
        // An invalid QVariant marks the row that must leave the key absent, so it is not written.
        if (stored.isValid())
            store->setValue(ScopeStyleModel::kKey, stored);
        const ScopeStyle s = ScopeStyleModel::load(*store);
        QCOMPARE(s == ScopeStyle::standard(), standard);
        // Only one row expects something other than the standard look, so the literal values below
        // belong to that row.
        if (!standard) {
            QCOMPARE(s.map, 0.5);
            QCOMPARE(s.mine, 0.25);
            QCOMPARE(s.charts, 0.75);
            QCOMPARE(s.history, 0.2);
            QCOMPARE(s.palette, ScopeStyle::Palette::Amber);
        }
        QCOMPARE(store->value(ScopeStyleModel::kKey), stored); // a bad value is left as it is
    }

    void roundTripThroughTheStore()
    {
        auto store = freshStore();
        ScopeStyle s;
        s.map = 0.5;
        s.other = 0.3;
        s.palette = ScopeStyle::Palette::Green;
        ScopeStyleModel::save(*store, s);
        const QJsonObject o = QJsonDocument::fromJson(store->bytesValue(ScopeStyleModel::kKey)).object();
        // QJsonObject returns its keys in alphabetical order, hence this list. All six fields are
        // written, including the three left at their defaults.
        QCOMPARE(o.keys(), (QStringList{"charts", "history", "map", "mine", "other", "palette"}));
        QCOMPARE(o.value("palette").toString(), QStringLiteral("green"));
        store->sync();
        SettingsStore reopened(store->filePath());
        // Comparing whole styles also covers the fields that were not set above. The store has to
        // be synced first because the second one works from the file path.
        QCOMPARE(ScopeStyleModel::load(reopened), s);
    }

    void unwritableStyleStoresNothing()
    {
        auto store = freshStore();
        ScopeStyleModel::save(*store, ScopeStyle{});
        ScopeStyle bad;
        // JSON has no way to write NaN, so a style that contains one cannot be stored.
        bad.map = std::numeric_limits<double>::quiet_NaN();
        ScopeStyleModel::save(*store, bad);
        QCOMPARE(ScopeStyleModel::load(*store), ScopeStyle::standard()); // the earlier value stays
        QVERIFY(!(bad == bad)); // NaN is never equal
    }

    // Setting a whole style compares it with the current one and stays silent if they are equal,
    // while setting one field announces without comparing. The spy's count is a running total, so
    // each expected number includes the earlier steps.
    void modelNotifyRules()
    {
        auto store = freshStore();
        ScopeStyleModel model(*store);
        QSignalSpy spy(&model, &ScopeStyleModel::styleChanged);

        model.setStyle(ScopeStyle::standard()); // equal whole value: saved, nobody told
        QCOMPARE(spy.count(), 0);
        QVERIFY(store->contains(ScopeStyleModel::kKey));

        model.setMap(1.0); // one-field writes always announce
        QCOMPARE(spy.count(), 1);
        model.setMap(0.5);
        QCOMPARE(spy.count(), 2);
        // Reading the stored bytes directly shows that a single-field edit saves the complete
        // style: map is the new 0.5 and mine is still 1.0.
        const auto saved = ScopeStyle::fromJson(store->bytesValue(ScopeStyleModel::kKey));
        QVERIFY(saved);
        QCOMPARE(saved->map, 0.5);
        QCOMPARE(saved->mine, 1.0);

        model.setPalette(ScopeStyle::Palette::Amber);
        QCOMPARE(spy.count(), 3);
        QCOMPARE(model.style().tint(), QColor(255, 193, 77));

        // The style differs from the standard one at this point, so the reset is a real change. It
        // is both announced and saved.
        model.reset();
        QCOMPARE(spy.count(), 4);
        QCOMPARE(model.style(), ScopeStyle::standard());
        QCOMPARE(ScopeStyleModel::load(*store), ScopeStyle::standard());

        ScopeStyleModel restarted(*store);
        QCOMPARE(restarted.style(), ScopeStyle::standard());
    }

    // The raw words are what the store holds and must map back to the same palette, so renaming
    // one would make saved styles fall back to the standard look. Display names are separate and
    // can differ from them.
    void palettes()
    {
        QStringList raw, names;
        for (auto p : ScopeStyle::allPalettes) {
            raw << ScopeStyle::rawValue(p);
            names << ScopeStyle::displayName(p);
            QCOMPARE(ScopeStyle::paletteFromRaw(ScopeStyle::rawValue(p)), std::optional(p));
        }
        QCOMPARE(raw, (QStringList{"cyan", "white", "green", "amber"}));
        QCOMPARE(names, (QStringList{"Cyan", "White", "Green", "Amber"}));
        QCOMPARE(ScopeStyle::tint(ScopeStyle::Palette::Cyan), QColor(94, 230, 255));
        QCOMPARE(ScopeStyle::tint(ScopeStyle::Palette::White), QColor(238, 243, 248));
        QCOMPARE(ScopeStyle::tint(ScopeStyle::Palette::Green), QColor(76, 217, 100));
    }

    // The value times 100 is rounded to a whole number, with halves going away from zero: 0.625
    // gives 62.5 and then 63, and -0.125 gives -12.5 and then -13. Both are exact in binary, so
    // they really are halves. Nothing is clamped to 100, and a value that is not finite or is far
    // too large shows a dash.
    void percentLabel_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("full") << 1.0 << "100%";
        QTest::newRow("lowest") << 0.2 << "20%";
        QTest::newRow("half up") << 0.625 << "63%";
        QTest::newRow("just below half") << 0.624 << "62%";
        QTest::newRow("negative half away from zero") << -0.125 << "-13%";
        QTest::newRow("stored above range") << 3.0 << "300%";
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << "–%";
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "–%";
        QTest::newRow("huge") << 1e300 << "–%";
    }
    void percentLabel()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(ScopeStyle::percentText(value), text);
    }

    // Follows one panel through a whole session, so every step relies on the style the previous
    // one left behind.
    void panelEditsTheModel()
    {
        auto store = freshStore();
        ScopeStyleModel model(*store);
        // The panel's callback refers to this counter, so it is declared before the panel and is
        // destroyed after it. The same order keeps the model and the store alive for as long as
        // the panel.
        int closed = 0;
        ScopeStylePanel panel(model, [&closed] { ++closed; });
        panel.resize(340, 620);
        panel.show();

        auto *reset = panel.findChild<QPushButton *>("reset");
        auto *map = panel.findChild<QSlider *>("slider0");
        auto *mapPct = panel.findChild<QLabel *>("percent0");
        // findChild gives null for an unknown name or type, so the pointers are checked before any
        // of them is used. The object names are thus part of what the panel must keep.
        QVERIFY(reset && map && mapPct);
        QVERIFY(!reset->isEnabled()); // first start: the standard look
        QCOMPARE(mapPct->text(), QStringLiteral("100%"));
        QCOMPARE(map->value(), 1000);

        // The slider counts in thousandths, so 500 stands for 0.5. Setting it from code sends the
        // same signal as a drag, which carries the value to the model, the label, the reset button
        // and the store.
        map->setValue(500);
        QCOMPARE(model.style().map, 0.5);
        QCOMPARE(mapPct->text(), QStringLiteral("50%"));
        QVERIFY(reset->isEnabled());
        QCOMPARE(ScopeStyleModel::load(*store).map, 0.5);

        panel.findChild<QAbstractButton *>("palette-amber")->click();
        QCOMPARE(model.style().palette, ScopeStyle::Palette::Amber);
        // The slider's style sheet carries the palette tint, here amber at full opacity, so a
        // palette change must restyle the sliders too.
        QVERIFY(map->styleSheet().contains("rgba(255,193,77,255)"));
        panel.grab().save(m_stores.filePath("display-amber.png"));
        // When this variable is set, its value is used as the folder for a lasting copy of the
        // picture.
        if (qEnvironmentVariableIsSet("QF_SAVE_GRABS"))
            panel.grab().save(qEnvironmentVariable("QF_SAVE_GRABS") + "/display-amber.png");

        // A model change from elsewhere shows at once and is not written back by the sliders.
        ScopeStyle s = model.style();
        // Only history changes in this copy. The map value of 0.5 and the amber palette stay, so
        // the style is still not the standard one and the reset button remains usable.
        s.history = 0.3;
        model.setStyle(s);
        // Index 3 is the history row, so the panel's rows do not follow the field order of the
        // JSON text, where charts come fourth.
        QCOMPARE(panel.findChild<QLabel *>("percent3")->text(), QStringLiteral("30%"));

        // A disabled button ignores click(), so this step depends on the earlier edits having
        // enabled it.
        reset->click();
        QCOMPARE(model.style(), ScopeStyle::standard());
        QVERIFY(!reset->isEnabled());
        QCOMPARE(map->value(), 1000);

        panel.findChild<QAbstractButton *>("close")->click();
        QCOMPARE(closed, 1);
        QCOMPARE(model.style(), ScopeStyle::standard()); // closing changes nothing
    }

    // Opening the panel must not alter a stored style. QSlider pulls a position outside its range
    // to the nearest end, and if that position went back to the model, just showing the panel
    // would change the map value.
    void storedValueOutsideTheRangeIsNotWrittenBack()
    {
        auto store = freshStore();
        store->setValue(ScopeStyleModel::kKey,
                        QByteArray(R"({"map":0.05,"mine":1,"other":1,"charts":1,"history":1,"palette":"white"})"));
        ScopeStyleModel model(*store);
        // The spy is connected before the panel is built, so a signal sent while its sliders are
        // being set up would be counted.
        QSignalSpy spy(&model, &ScopeStyleModel::styleChanged);
        ScopeStylePanel panel(model, {});
        QCOMPARE(model.style().map, 0.05); // used as stored
        // The label is worked out from the model's 0.05 and not from the slider, which stands at
        // its lowest position.
        QCOMPARE(panel.findChild<QLabel *>("percent0")->text(), QStringLiteral("5%"));
        QCOMPARE(panel.findChild<QSlider *>("slider0")->value(), ScopeStylePanel::kSliderMin);
        QCOMPARE(spy.count(), 0);
        if (qEnvironmentVariableIsSet("QF_SAVE_GRABS")) {
            panel.resize(340, 620);
            panel.grab().save(qEnvironmentVariable("QF_SAVE_GRABS") + "/display-white.png");
        }
    }
};

// Widgets and application fonts need a QApplication, which this macro creates before the tests
// run.
QTEST_MAIN(TstScopeStyle)
#include "tst_scopestyle.moc"
