// The X-Plane probe: which process names count, and a scan over a stand-in /proc.

#include "engine/XPlaneProbe.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

void addProcess(const QString &root, const QString &pid, const QByteArray &comm)
{
    QDir().mkpath(root + "/" + pid);
    QFile f(root + "/" + pid + "/comm");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(comm);
}

} // namespace

class TestXPlaneProbe : public QObject
{
    Q_OBJECT
private slots:
    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("xplane");
        QTest::newRow("plain") << "X-Plane" << true;
        // The line break at the end of a comm file must not keep the name from matching.
        QTest::newRow("linux build") << "X-Plane-x86_64\n" << true;
        QTest::newRow("cut by comm") << "X-Plane-x86_6" << true;
        QTest::newRow("other") << "node" << false;
        QTest::newRow("lower case") << "x-plane" << false;
        // A letter straight after "X-Plane" makes it another name, while the suffix starting with
        // a dash above is accepted.
        QTest::newRow("prefix only") << "X-Planer" << false;
    }
    void names()
    {
        QFETCH(QString, name);
        QFETCH(bool, xplane);
        QCOMPARE(XPlaneProbe::isXPlaneName(name), xplane);
    }

    void scansOnceASecond()
    {
        QTemporaryDir proc;
        addProcess(proc.path(), "1", "init\n");
        addProcess(proc.path(), "self", "X-Plane\n"); // not a process id
        XPlaneProbe probe(proc.path(), nullptr);
        QVERIFY(!probe.isRunning());
        addProcess(proc.path(), "4242", "X-Plane-x86_64\n");
        QVERIFY(!probe.isRunning()); // the last scan still holds
        // The static scan reads the directory at once, which shows that the false just above came
        // from the held result and not from a missed process.
        QVERIFY(XPlaneProbe::scan(proc.path()));
        QTRY_VERIFY_WITH_TIMEOUT(probe.isRunning(), 3000);
    }
};

QTEST_GUILESS_MAIN(TestXPlaneProbe)
#include "tst_xplaneprobe.moc"
