/*
 * Follows an update check from the web answer to the dialog, with no network in use.
 * AppUpdater::read() turns an answer and the running version into an Outcome, which the first test
 * checks alone, row by row. The second runs a whole check over a fake transport and catches the
 * Outcome handed to the present callback. The third builds the dialog straight from an Outcome.
 */
#include "career/AppUpdater.h"
#include "career/UpdateDialog.h"

#include "common/FakeTransport.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using Kind = AppUpdater::Outcome::Kind;

class TestAppUpdater : public QObject
{
    Q_OBJECT

private slots:
    void feeds_data();
    void feeds();
    void canCheckFollowsTheCheck();
    void dialog();
};

void TestAppUpdater::feeds_data()
{
    QTest::addColumn<WebAnswer>("answer");
    QTest::addColumn<int>("kind");
    // Version and url are pasted in as raw JSON, so they bring their own quotes. That lets a row
    // pass 2 as a number, which must fail where the text "2" might be read.
    const auto feed = [](const QByteArray &version, const QByteArray &url = "\"https://example.com/dl\"") {
        return FakeTransport::json(200, R"({"version":)" + version + R"(,"notes":"<b>Faster</b>","url":)" + url + "}");
    };
    QTest::newRow("newer") << feed("\"1.3.0\"") << int(Kind::newer);
    // Parts are compared as numbers: 10 is above 3, though as text "1.2.10" would sort before
    // "1.2.3".
    QTest::newRow("newer patch") << feed("\"1.2.10\"") << int(Kind::newer);
    QTest::newRow("equal") << feed("\"1.2.3\"") << int(Kind::current);
    // Two parts against three: the second decides, 0 being below 2.
    QTest::newRow("older") << feed("\"1.0\"") << int(Kind::current);
    QTest::newRow("unreadable version") << feed("\"soon\"") << int(Kind::failed);
    QTest::newRow("version with a tail") << feed("\"2.0-beta\"") << int(Kind::failed);
    QTest::newRow("version not text") << feed("2") << int(Kind::failed);
    // 9.0 is newer than 1.2.3, so this row and the next fail because of the address and not the
    // version.
    QTest::newRow("http download page") << feed("\"9.0\"", "\"http://example.com/dl\"") << int(Kind::failed);
    QTest::newRow("file download page") << feed("\"9.0\"", "\"file:///tmp/x\"") << int(Kind::failed);
    QTest::newRow("not JSON") << FakeTransport::json(200, "<html>") << int(Kind::failed);
    QTest::newRow("404") << FakeTransport::json(404, R"({"version":"9.0"})") << int(Kind::failed);
    QTest::newRow("dropped") << FakeTransport::unreachable() << int(Kind::failed);
}

void TestAppUpdater::feeds()
{
    QFETCH(WebAnswer, answer);
    QFETCH(int, kind);
    const AppUpdater::Outcome outcome = AppUpdater::read(answer, "1.2.3");
    QCOMPARE(int(outcome.kind), kind);
    if (kind == int(Kind::newer))
        QCOMPARE(outcome.url, std::optional<QUrl>(QUrl("https://example.com/dl")));
}

void TestAppUpdater::canCheckFollowsTheCheck()
{
    FakeTransport transport;
    QList<AppUpdater::Outcome> shown;
    AppUpdater::Parts parts;
    parts.transport = transport.send();
    parts.base = [] { return QUrl("http://127.0.0.1:1"); };
    parts.present = [&shown](const AppUpdater::Outcome &o) { shown.append(o); };
    AppUpdater updater(parts);
    QSignalSpy changes(&updater, &AppUpdater::canCheckChanged);
    QVERIFY(updater.canCheck());
    // Set before the check, as the version goes into the request header and is what the feed's
    // version is compared with.
    QCoreApplication::setApplicationVersion("1.2.3");
    updater.checkForUpdates();
    QVERIFY(!updater.canCheck());
    updater.checkForUpdates(); // no second check while one runs
    QCOMPARE(transport.waiting(), 1);
    const WebRequest &request = transport.requests()[0];
    QCOMPARE(request.url, QUrl("http://127.0.0.1:1/api/updates"));
    QCOMPARE(request.header("X-Quillfield-Client"), QByteArray("mac/1.2.3"));
    QVERIFY(request.header("Authorization").isEmpty()); // no token
    transport.answer(200, R"({"version":"1.2.3","notes":"","url":"https://example.com"})");
    QVERIFY(updater.canCheck());
    // One change when the check starts and one when the answer arrives; the refused second call
    // adds none.
    QCOMPARE(changes.count(), 2);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(AppUpdater::text(shown[0]), QString("You have the newest version of Quillfield."));
}

void TestAppUpdater::dialog()
{
    QList<QUrl> opened;
    const AppUpdater::Outcome newer{Kind::newer, "2.0", "<b>Faster</b> scopes", QUrl("https://example.com/dl")};
    // The callback records the address, so the click opens no browser.
    UpdateDialog offer(newer, nullptr, [&opened](const QUrl &u) { opened.append(u); });
    QCOMPARE(offer.titleLabel()->text(), QString("Quillfield 2.0 is available."));
    QCOMPARE(offer.notesLabel()->text(), QString("<b>Faster</b> scopes"));
    // The notes come from the feed, so they are shown as typed: the tags appear as characters and
    // are not taken as formatting.
    QCOMPARE(offer.notesLabel()->textFormat(), Qt::PlainText);
    QVERIFY(offer.downloadButton());
    offer.downloadButton()->click();
    QCOMPARE(opened, QList<QUrl>{QUrl("https://example.com/dl")});
    const QString dir = qEnvironmentVariable("QF_PICTURES");
    if (!dir.isEmpty())
        offer.grab().save(dir + "/update-newer.png");

    // A default Outcome counts as a failed check, so the dialog has a message but neither notes
    // nor a download button.
    UpdateDialog broken(AppUpdater::Outcome{}, nullptr);
    QCOMPARE(broken.titleLabel()->text(), QString("Couldn't check for updates. Try again later."));
    QVERIFY(!broken.downloadButton());
    QVERIFY(!broken.notesLabel());
}

QTEST_MAIN(TestAppUpdater)
#include "tst_appupdater.moc"
