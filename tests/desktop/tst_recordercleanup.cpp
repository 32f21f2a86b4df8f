#include "common/settings.h"
#include "dbusConnect/dbusconnectinfo.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

namespace {
const QString kPidKey = QStringLiteral("Server/ProcessPid");
}

// The start-up clean-up of a recorder left over from an earlier run, with real processes.
class TestRecorderCleanup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void recognisesOwnRecorder();
    void leavesOtherProgramsAlone_data();
    void leavesOtherProgramsAlone();
    void killsOwnLeftOverRecorder();

private:
    // Runs the probe with `stored` in the settings; true when the LAN-server signal came.
    bool probe(const QString& stored, int waitMs, qint64* elapsedMs = nullptr);
    QString pidOf(const QProcess& p) const { return QString::number(p.processId()); }

    QString m_temp;
    QProcess m_recorder;   // ffmpeg grabbing the display into a recording file of ours
    QProcess m_impostor;   // a copy of sleep named ffmpeg
    QProcess m_foreign;    // ffmpeg grabbing the display into some other file
};

void TestRecorderCleanup::initTestCase()
{
    m_temp = QDir::home().filePath("tmp");
    QVERIFY(QDir().mkpath(m_temp));
    qputenv("TMPDIR", m_temp.toUtf8());

    const QStringList args = DbusConnectInfo::recordArguments(QRect(0, 0, 320, 240), 1.0, qEnvironmentVariable("DISPLAY"),
                                                              "x11", QDir(m_temp).filePath("20260101120000123.mp4"));
    m_recorder.start("ffmpeg", args);
    QStringList foreign = args;
    foreign.last() = QDir(m_temp).filePath("holiday.mp4");
    m_foreign.start("ffmpeg", foreign);

    const QString bin = QDir::home().filePath("bin");
    QVERIFY(QDir().mkpath(bin));
    QVERIFY(QFile::copy("/bin/sleep", bin + "/ffmpeg"));
    m_impostor.start(bin + "/ffmpeg", {"60"});
    for (QProcess* p : {&m_recorder, &m_foreign, &m_impostor})
        QVERIFY(p->waitForStarted(5000));
    QTest::qWait(500);
    for (QProcess* p : {&m_recorder, &m_foreign, &m_impostor})
        QCOMPARE(p->state(), QProcess::Running);

    // pidof sees all three under the name ffmpeg, so only the extra check tells them apart.
    QProcess pidof;
    pidof.start("pidof", {"ffmpeg"});
    QVERIFY(pidof.waitForFinished(5000));
    const QStringList seen = QString::fromUtf8(pidof.readAllStandardOutput()).simplified().split(' ');
    for (QProcess* p : {&m_recorder, &m_foreign, &m_impostor})
        QVERIFY(seen.contains(pidOf(*p)));
}

void TestRecorderCleanup::cleanupTestCase()
{
    for (QProcess* p : {&m_recorder, &m_foreign, &m_impostor}) {
        p->kill();
        p->waitForFinished(5000);
    }
}

bool TestRecorderCleanup::probe(const QString& stored, int waitMs, qint64* elapsedMs)
{
    Settings::instance()->setSettings(kPidKey, stored);
    DbusConnectInfo& info = DbusConnectInfo::instance();
    QSignalSpy spy(&info, &DbusConnectInfo::signalNoticeToinitServerSocket);
    QElapsedTimer clock;
    clock.start();
    info.checkFFmpegProcess();
    const bool signalled = spy.wait(waitMs);
    if (elapsedMs)
        *elapsedMs = clock.elapsed();
    QTest::qWait(300);  // lets the probe process end before the next one starts
    return signalled;
}

void TestRecorderCleanup::recognisesOwnRecorder()
{
    QVERIFY(DbusConnectInfo::isOwnRecorder(m_recorder.processId()));
    QVERIFY(!DbusConnectInfo::isOwnRecorder(m_foreign.processId()));
    QVERIFY(!DbusConnectInfo::isOwnRecorder(m_impostor.processId()));
    QVERIFY(!DbusConnectInfo::isOwnRecorder(QCoreApplication::applicationPid()));
}

void TestRecorderCleanup::leavesOtherProgramsAlone_data()
{
    QTest::addColumn<QString>("which");
    QTest::newRow("copy of sleep named ffmpeg") << "impostor";
    QTest::newRow("ffmpeg writing another file") << "foreign";
    QTest::newRow("not among the running ffmpeg") << "999999";
    QTest::newRow("zero") << "0";
    QTest::newRow("empty") << "";
}

void TestRecorderCleanup::leavesOtherProgramsAlone()
{
    QFETCH(QString, which);
    const QString stored = which == "impostor" ? pidOf(m_impostor) : which == "foreign" ? pidOf(m_foreign) : which;
    QVERIFY(!probe(stored, 1500));
    QCOMPARE(m_impostor.state(), QProcess::Running);
    QCOMPARE(m_foreign.state(), QProcess::Running);
    QCOMPARE(m_recorder.state(), QProcess::Running);
    QCOMPARE(Settings::instance()->value(kPidKey).toString(), stored);
}

void TestRecorderCleanup::killsOwnLeftOverRecorder()
{
    const QString stored = pidOf(m_recorder);
    qint64 elapsed = 0;
    QVERIFY(probe(stored, 5000, &elapsed));
    QVERIFY2(elapsed >= 20, qPrintable(QString::number(elapsed)));  // the signal follows 20 ms after the kill
    QTRY_COMPARE_WITH_TIMEOUT(m_recorder.state(), QProcess::NotRunning, 5000);
    QCOMPARE(m_recorder.exitStatus(), QProcess::CrashExit);
    QCOMPARE(m_impostor.state(), QProcess::Running);
    QCOMPARE(m_foreign.state(), QProcess::Running);
    QCOMPARE(Settings::instance()->value(kPidKey).toString(), stored);  // left as it was
}

QTEST_MAIN(TestRecorderCleanup)
#include "tst_recordercleanup.moc"
