#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

// The platform choice happens before the application object exists, so each case runs the
// probe as its own process.
class TestPlatform : public QObject
{
    Q_OBJECT
private:
    // Starts a probe that must become the first instance for `key`.
    static void startFirst(QProcess &probe, const QString &key)
    {
        probe.start(qEnvironmentVariable("QUOR_PROBE"), {"instance", key});
        QVERIFY(probe.waitForReadyRead(20000));
        QCOMPARE(probe.readLine().trimmed(), QByteArray("first"));
    }

private Q_SLOTS:
    void xcbTest_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("override");
        QTest::addColumn<QString>("expected");
        QTest::newRow("toolkit plugin maps to xcb") << "quorxcb" << "" << "xcb 1";
        QTest::newRow("plain xcb") << "xcb" << "" << "xcb 1";
        QTest::newRow("offscreen") << "offscreen" << "" << "offscreen 0";
        QTest::newRow("override off on xcb") << "xcb" << "0" << "xcb 0";
        QTest::newRow("override on offscreen") << "offscreen" << "1" << "offscreen 1";
    }
    void xcbTest()
    {
        QFETCH(QString, platform);
        QFETCH(QString, override);
        QFETCH(QString, expected);
        QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "needs the display fixture");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", platform);
        if (override.isEmpty())
            env.remove("QUOR_XCB_PLATFORM");
        else
            env.insert("QUOR_XCB_PLATFORM", override);
        QProcess probe;
        probe.setProcessEnvironment(env);
        probe.start(qEnvironmentVariable("QUOR_PROBE"), {"platform"});
        QVERIFY(probe.waitForFinished(20000));
        QCOMPARE(probe.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(), expected);
    }

    // A second process with the same key is refused and the first hears of it with the
    // second's ID and arguments; a different key is its own instance.
    void singleInstance()
    {
        const QString probePath = qEnvironmentVariable("QUOR_PROBE");
        QProcess first;
        startFirst(first, "quor-test");

        QProcess second;
        second.start(probePath, {"instance", "quor-test", "--extra"});
        QVERIFY(second.waitForStarted());
        const qint64 secondPid = second.processId();
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitCode(), 3);
        QCOMPARE(second.readAllStandardOutput().trimmed(), QByteArray("second"));

        QTRY_VERIFY_WITH_TIMEOUT(first.canReadLine(), 10000);
        QCOMPARE(QString::fromUtf8(first.readLine()).trimmed(),
                 QStringLiteral("new %1 instance quor-test --extra").arg(secondPid));

        QProcess other;
        startFirst(other, "quor-other");
        other.kill();
        other.waitForFinished();

        // After the first ends, the key is free again, also when it was killed.
        first.kill();
        QVERIFY(first.waitForFinished(5000));
        QProcess third;
        startFirst(third, "quor-test");
        third.kill();
        third.waitForFinished();
    }

    // A line logged while the program quits, as its statics (the log's own, Qt's) go, is
    // written or lost, never a crash.
    void logWhileQuitting()
    {
        const QString file = QDir::homePath() + "/.cache/nimbra/app/quitting.log";
        for (int run = 0; run < 10; ++run) {
            QProcess probe;
            probe.start(qEnvironmentVariable("QUOR_PROBE"), {"log-at-exit", file});
            QVERIFY(probe.waitForFinished(20000));
            QVERIFY2(probe.exitStatus() == QProcess::NormalExit,
                     qPrintable(QString("run %1 ended by signal %2").arg(run).arg(probe.exitCode())));
            QCOMPARE(probe.exitCode(), 0);
        }
        QFile::remove(file);
        QFile::remove(file + ".1");
    }

    // Each line names level, function signature and source file, on the console and in the
    // file, whose folder is created (debug lines asked for).
    void logLines()
    {
        const QString file = QDir::homePath() + "/.cache/nimbra/app/app.log";
        QProcess probe;
        probe.start(qEnvironmentVariable("QUOR_PROBE"), {"log", file, "debug"});
        QVERIFY(probe.waitForFinished(20000));
        QCOMPARE(probe.exitCode(), 0);
        const QStringList console = QString::fromUtf8(probe.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList written = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(written, console);
        QCOMPARE(written.size(), 3);
        const QRegularExpression pattern(R"(^\d{4}-\d\d-\d\d, \d\d:\d\d:\d\d\.\d{3} \[(\w+) *\] )"
                                         R"(\[int main\(int, char\*\*\) quorprobe\.cpp:\d+\] (.*)$)");
        const QStringList levels{"Debug", "Info", "Warning"};
        const QStringList texts{"debug line 1", "info line", "warning line"};
        for (int i = 0; i < 3; ++i) {
            const auto m = pattern.match(written.at(i));
            QVERIFY2(m.hasMatch(), qPrintable(written.at(i)));
            QCOMPARE(m.captured(1), levels.at(i));
            QCOMPARE(m.captured(2), texts.at(i));
        }
    }
};

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
