#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {
struct ProbeRun {
    int exitCode = -1;
    QString log;
    QStringList records;  // lines the stub library wrote; empty when it was not loaded
};

ProbeRun runProbe(const QString& librarySearchPath)
{
    QTemporaryDir dir;
    const QString recordFile = dir.filePath("records.txt");
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LD_LIBRARY_PATH", librarySearchPath);
    env.insert("NIMBRA_EVENT_LOG_FILE", recordFile);
    probe.setProcessEnvironment(env);
    probe.start(qEnvironmentVariable("EVENTLOG_PROBE"), {});
    ProbeRun run;
    if (!probe.waitForFinished(30000))
        return run;
    run.exitCode = probe.exitCode();
    run.log = QString::fromUtf8(probe.readAllStandardError());
    QFile file(recordFile);
    if (file.open(QIODevice::ReadOnly))
        run.records = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    return run;
}
}  // namespace

class TestEventLog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void recordReachesLibrary();
    void withoutLibrary();
    void libraryWithoutInitialize();
};

void TestEventLog::recordReachesLibrary()
{
    const ProbeRun run = runProbe(qEnvironmentVariable("RA_FAKES_LIB_DIR"));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.records, (QStringList{
                              "Initialize velmo-remote-assistance true",
                              R"(WriteEventLog {"mode":1,"tid":1000000003,"version":"6.0.18"})",
                          }));
    QVERIFY2(run.log.contains("Initializing event log with appName: velmo-remote-assistance"), qPrintable(run.log));
    QVERIFY2(!run.log.contains("Failed to resolve"), qPrintable(run.log));
}

void TestEventLog::withoutLibrary()
{
    QTemporaryDir empty;
    const ProbeRun run = runProbe(empty.path());
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.records.isEmpty());
    QVERIFY2(run.log.contains("Failed to resolve Initialize function"), qPrintable(run.log));
    QVERIFY2(run.log.contains("WriteEventLog function not available"), qPrintable(run.log));
}

void TestEventLog::libraryWithoutInitialize()
{
    const ProbeRun run = runProbe(qEnvironmentVariable("EVENTLOG_WRITEONLY_DIR"));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.records, QStringList{R"(WriteEventLog {"mode":1,"tid":1000000003,"version":"6.0.18"})"});
    QVERIFY2(run.log.contains("Failed to resolve Initialize function"), qPrintable(run.log));
    QVERIFY2(!run.log.contains("WriteEventLog function not available"), qPrintable(run.log));
}

QTEST_GUILESS_MAIN(TestEventLog)
#include "tst_eventlog.moc"
