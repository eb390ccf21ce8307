// Hold to Talk on the scope: a talk button in the command bar and in each dock, and the bubble
// floating 8 pt above whichever of the two is up.
#include "ScopeFixture.h"

#include "instructions/CommandBar.h"
#include "instructions/Dock.h"
#include "voice/TalkBubble.h"
#include "voice/TalkButton.h"

#include <QDir>
#include <QPointer>
#include <QtTest>

class TestScopeTalk : public QObject
{
    Q_OBJECT
private slots:
    void bubbleFloatsAboveTheBar()
    {
        ScopeFixture f;
        f.work({ownedBy(QStringLiteral("AAL1"), QStringLiteral("SCT1"))});
        ScopeScreen &s = f.make();
        QVERIFY(s.commandBar()->findChild<TalkButton *>());
        TalkBubble *bubble = s.talkBubble();
        QVERIFY(!bubble->isVisible()); // nothing heard yet
        f.session->ptt().setKeyed(true);
        f.talk().setState(PushToTalk::State::listening);
        f.talk().setLevel(0.8f);
        f.talk().setLiveText(QStringLiteral("american one turn left heading one eight zero"));
        QTRY_VERIFY(bubble->isVisible());
        QVERIFY(bubble->height() > 30);
        const QRect bar = s.commandBar()->geometry();
        QCOMPARE(bubble->geometry().bottom() + 1, bar.top() - 8);
        QCOMPARE(bubble->x(), bar.x());
        QCOMPARE(s.commandBar()->findChild<TalkButton *>()->label(), QStringLiteral("Release to send"));
        if (const QString folder = qEnvironmentVariable("QF_PICTURES"); !folder.isEmpty())
            s.grab().save(QDir(folder).filePath(QStringLiteral("scope-talk-bar.png")));
    }

    // The dock stands in for the bar while its aircraft takes instructions: its own button,
    // its own bubble; the bar's stays away.
    void dockCarriesItsOwn()
    {
        ScopeFixture f;
        f.work({ownedBy(QStringLiteral("AAL1"), QStringLiteral("SCT1"))});
        ScopeScreen &s = f.make();
        s.setSelectedId(QStringLiteral("AAL1"));
        auto *dock = s.findChild<Dock *>();
        QVERIFY(dock && dock->isVisible());
        QVERIFY(s.commandBar()->isHidden());
        QVERIFY(dock->findChild<TalkButton *>());
        f.session->ptt().setKeyed(true);
        f.talk().setLiveText(QStringLiteral("american one descend"));
        QVERIFY(!s.talkBubble()->isVisible());
        TalkBubble *docked = nullptr;
        for (TalkBubble *b : s.findChildren<TalkBubble *>())
            if (b != s.talkBubble())
                docked = b;
        QVERIFY(docked);
        QTRY_VERIFY(docked->isVisible());
        QVERIFY(docked->height() > 30);
        QCOMPARE(docked->geometry().bottom() + 1, dock->geometry().top() - 8);
        QCOMPARE(docked->x(), dock->x());
        if (const QString folder = qEnvironmentVariable("QF_PICTURES"); !folder.isEmpty())
            s.grab().save(QDir(folder).filePath(QStringLiteral("scope-talk-dock.png")));

        // The bubble goes with its dock: closed and opened again, only the new dock's stays,
        // not one more floating over the radar for every dock that was open.
        const QPointer<TalkBubble> old(docked);
        for (int i = 0; i < 2; ++i) {
            s.setSelectedId(std::nullopt);
            QTRY_VERIFY(!old || !old->isVisible());
            s.setSelectedId(QStringLiteral("AAL1"));
        }
        QTRY_VERIFY(!old);
        QList<TalkBubble *> bubbles = s.findChildren<TalkBubble *>();
        bubbles.removeAll(s.talkBubble());
        QCOMPARE(bubbles.size(), 1);
        s.setSelectedId(std::nullopt);
        QTRY_VERIFY(s.findChildren<TalkBubble *>() == QList<TalkBubble *>{s.talkBubble()});
        QVERIFY(s.talkBubble()->isVisible()); // the bar is back, and with it its bubble
    }
};

QTEST_MAIN(TestScopeTalk)
#include "tst_scopetalk.moc"
