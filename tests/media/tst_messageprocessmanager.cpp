#include "desktopcollect/messageprocessmanager.h"
#include "desktopcollect/webrtcadapter.h"
#include "media/logcapture.h"

#include <QElapsedTimer>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

class TestMessageProcessManager : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void startTwiceKeepsRunningAndLogs();
    void postFromOtherThreadRunsPromptly();
    void delayedTasksRunWhenDueWithoutATick();
    void stoppedPumpRunsNothing();

private:
    rtc::Thread *gui() { return rtc::Thread::Current(); }
};

void TestMessageProcessManager::startTwiceKeepsRunningAndLogs()
{
    LogCapture log;
    auto &pump = MessageProcessManager::instance();
    QVERIFY(gui() != nullptr);
    pump.start(10);
    QVERIFY(pump.isRunning());
    QCOMPARE(log.count("MessageProcessManager::start called with interval: 10 seconds"), 1);
    QCOMPARE(log.count("Restarting process thread"), 1);
    QCOMPARE(log.count("Started process timer with interval: 10 seconds"), 1);
    log.clear();
    pump.start(50);
    QCOMPARE(log.lines(), QStringList({"MessageProcessManager::start called with interval: 50 seconds",
                                       "Process timer already active, skipping"}));
    QVERIFY(pump.isRunning());
    pump.stop();
    QVERIFY(!pump.isRunning());
    QCOMPARE(log.count("MessageProcessManager::stop called"), 1);
}

// A post from another thread wakes the event loop instead of waiting for the next tick: with a
// tick that never comes while the test runs, only the wake-up can run the posted task.
void TestMessageProcessManager::postFromOtherThreadRunsPromptly()
{
    auto &pump = MessageProcessManager::instance();
    pump.start(3600 * 1000);
    rtc::Thread *thread = gui();
    std::vector<double> latenciesMs;
    for (int i = 0; i < 10; ++i) {
        // A real event loop: QTest::qWait sleeps in 10 ms steps and would hide the wake-up.
        QEventLoop loop;
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        std::atomic<bool> ran{false};
        QElapsedTimer clock;
        qint64 ranAtNs = 0;
        std::thread poster([&] {
            clock.start();
            thread->PostTask([&] {
                ranAtNs = clock.nsecsElapsed();
                ran = true;
                loop.quit();
            });
        });
        loop.exec();
        poster.join();
        QVERIFY(ran.load());
        latenciesMs.push_back(ranAtNs / 1e6);
    }
    pump.stop();
    std::sort(latenciesMs.begin(), latenciesMs.end());
    qInfo("post-to-run latency: median %.3f ms, max %.3f ms", latenciesMs[latenciesMs.size() / 2],
          latenciesMs.back());
}

// The pump has no tick of its own: a delayed task runs because the pump arms itself for the
// queue's next one, also when a sooner task is posted after a later one. Neither runs early.
void TestMessageProcessManager::delayedTasksRunWhenDueWithoutATick()
{
    auto &pump = MessageProcessManager::instance();
    pump.start(3600 * 1000);
    rtc::Thread *thread = gui();
    QElapsedTimer clock;
    clock.start();
    qint64 laterAtMs = -1, soonerAtMs = -1;
    thread->PostDelayedTask([&] { laterAtMs = clock.elapsed(); }, webrtc::TimeDelta::Millis(300));
    thread->PostDelayedTask([&] { soonerAtMs = clock.elapsed(); }, webrtc::TimeDelta::Millis(40));
    QTRY_VERIFY_WITH_TIMEOUT(laterAtMs >= 0, 10000);
    pump.stop();
    QVERIFY(soonerAtMs >= 0);
    QVERIFY2(soonerAtMs >= 39 && soonerAtMs < laterAtMs, qPrintable(QString::number(soonerAtMs)));
    QVERIFY2(laterAtMs >= 299, qPrintable(QString::number(laterAtMs)));
}

void TestMessageProcessManager::stoppedPumpRunsNothing()
{
    auto &pump = MessageProcessManager::instance();
    rtc::Thread *thread = gui();
    pump.start(10);
    std::atomic<int> queuedBefore{0}, postedWhileStopped{0}, postedAfter{0};
    // Due after the stop: stays queued until the pump starts again.
    thread->PostDelayedTask([&] { ++queuedBefore; }, webrtc::TimeDelta::Millis(20));
    pump.stop();
    std::thread([&] { thread->PostTask([&] { ++postedWhileStopped; }); }).join();
    thread->PostTask([&] { ++postedWhileStopped; });
    QTest::qWait(80);
    QCOMPARE(queuedBefore.load(), 0);
    QCOMPARE(postedWhileStopped.load(), 0);

    pump.start(10);
    thread->PostTask([&] { ++postedAfter; });
    QTRY_COMPARE(queuedBefore.load(), 1);
    QTRY_COMPARE(postedAfter.load(), 1);
    QTest::qWait(50);
    QCOMPARE(postedWhileStopped.load(), 0); // discarded, not delayed
    pump.stop();
}

QTEST_MAIN(TestMessageProcessManager)
#include "tst_messageprocessmanager.moc"
