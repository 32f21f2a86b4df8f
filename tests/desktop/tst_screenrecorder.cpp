#include "common/settings.h"
#include "dbusConnect/dbusconnectinfo.h"
#include "fakedesktopservices.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

namespace {
const QString kPidKey = QStringLiteral("Server/ProcessPid");
const QString kIndicator = QStringLiteral("com.nimbra.remoteRecord.time");
}  // namespace

// Recordings on the test display with the real ffmpeg, the indicator played by the stand-in.
class TestScreenRecorder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void recordArguments_data();
    void recordArguments();
    void recordsTheScreen();
    void recordsThePrimaryMonitorInPlace();
    void indicatorStopsTheRecording();
    void stopWhileIdle();
    void ffmpegMissing();
    void ffmpegEndsByItself();
    void moveFails();

private:
    QStringList notifications() const;
    QString waitForNotification(const QString& prefix, int timeoutMs = 60000);

    FakeDesktopServices m_fake;
    QString m_desktop;
    QString m_temp;
};

void TestScreenRecorder::initTestCase()
{
    m_temp = QDir::home().filePath("tmp");
    QVERIFY(QDir().mkpath(m_temp));
    qputenv("TMPDIR", m_temp.toUtf8());
    m_desktop = QDir::home().filePath("Desktop");
    QVERIFY(QFileInfo(m_desktop).isDir());
    QVERIFY(m_fake.start());
    DbusConnectInfo::instance().initRemoteRecord();
}

void TestScreenRecorder::cleanup()
{
    DbusConnectInfo::instance().stopScreenRecord();
    QTRY_VERIFY_WITH_TIMEOUT(Settings::instance()->value(kPidKey).toString().isEmpty(), 60000);
    m_fake.clearCalls();
}

QStringList TestScreenRecorder::notifications() const
{
    QStringList texts;
    for (const QJsonValue& call : m_fake.callsTo("Notify"))
        texts << call.toObject()["args"].toArray().at(4).toString();
    return texts;
}

QString TestScreenRecorder::waitForNotification(const QString& prefix, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        for (const QString& text : notifications())
            if (text.startsWith(prefix))
                return text;
        QTest::qWait(50);
    }
    return QString();
}

void TestScreenRecorder::recordArguments_data()
{
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("sessionType");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("input");
    QTest::newRow("x11") << QRect(0, 0, 1920, 1080) << 1.0 << ":0" << "x11" << "1920*1080" << ":0+0,0";
    QTest::newRow("scaled") << QRect(0, 0, 1536, 864) << 1.25 << ":0" << "x11" << "1920*1080" << ":0+0,0";
    QTest::newRow("right of another") << QRect(1920, 0, 1280, 1024) << 1.0 << ":0" << "" << "1280*1024"
                                      << ":0+1920,0";
    QTest::newRow("wayland") << QRect(100, 0, 800, 600) << 1.0 << ":1" << "wayland" << "800*600" << ":1.0";
    QTest::newRow("Wayland is not wayland") << QRect(0, 0, 800, 600) << 1.0 << ":1" << "Wayland" << "800*600"
                                            << ":1+0,0";
    QTest::newRow("no display") << QRect(0, 0, 640, 480) << 1.0 << "" << "x11" << "640*480" << "+0,0";
}

void TestScreenRecorder::recordArguments()
{
    QFETCH(QRect, geometry);
    QFETCH(qreal, ratio);
    QFETCH(QString, display);
    QFETCH(QString, sessionType);
    QFETCH(QString, size);
    QFETCH(QString, input);
    const QStringList expected{"-video_size", size, "-framerate", "24", "-probesize", "24M",
                               "-thread_queue_size", "64", "-f", "x11grab", "-i", input, "-c:v", "libx264",
                               "-pix_fmt", "yuv420p", "-crf", "23", "-preset", "ultrafast", "-vsync",
                               "passthrough", "-vf", "scale=trunc(iw/2)*2:trunc(ih/2)*2", "/tmp/out.mp4"};
    QCOMPARE(DbusConnectInfo::recordArguments(geometry, ratio, display, sessionType, "/tmp/out.mp4"), expected);
}

void TestScreenRecorder::recordsTheScreen()
{
    DbusConnectInfo& info = DbusConnectInfo::instance();
    QSignalSpy stopped(&info, &DbusConnectInfo::SignalNotifyButtontoTool);
    info.startScreenRecord();
    QVERIFY(info.isRecording());
    const QString pid = Settings::instance()->value(kPidKey).toString();
    QVERIFY2(pid.toLongLong() > 0, qPrintable(pid));
    // Another program on the same bus tells the indicator too, as every main window does at its
    // start: that call is not this recording's.
    {
        QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "other-program");
        const QDBusMessage reply = other.call(QDBusMessage::createMethodCall(
            kIndicator, "/com/nimbra/remoteRecord/time", kIndicator, "onStop"));
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QDBusConnection::disconnectFromBus("other-program");
    }

    // Starting again while recording: the running recording stays; at most one notice a second.
    for (int i = 0; i < 5; ++i)
        info.startScreenRecord();
    QCOMPARE(Settings::instance()->value(kPidKey).toString(), pid);
    const int notices = int(notifications().count("The recording is in process already"));
    QVERIFY2(notices >= 1 && notices <= 2, qPrintable(QString::number(notices)));

    QTest::qWait(3000);
    info.stopScreenRecord();
    QVERIFY(!info.isRecording());
    QCOMPARE(stopped.count(), 1);

    const QString saved = waitForNotification("Saved to ");
    QVERIFY2(!saved.isEmpty(), qPrintable(notifications().join(" | ")));
    const QStringList files = QDir(m_desktop).entryList({"*.mp4"}, QDir::Files);
    QCOMPARE(files.size(), 1);
    QVERIFY(QRegularExpression("^\\d{17}\\.mp4$").match(files.first()).hasMatch());
    const QString file = QDir(m_desktop).filePath(files.first());
    QCOMPARE(saved, "Saved to " + file);
    QVERIFY(QDir(m_temp).entryList({"*.mp4"}, QDir::Files).isEmpty());

    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                            "stream=codec_name,width,height", "-of", "csv=p=0", file});
    QVERIFY(probe.waitForFinished(20000));
    const QSize screen = QGuiApplication::primaryScreen()->size() * QGuiApplication::primaryScreen()->devicePixelRatio();
    QCOMPARE(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(),
             QString("h264,%1,%2").arg(screen.width()).arg(screen.height()));

    QStringList indicator;
    for (const QJsonValue& call : m_fake.calls())
        if (call.toObject()["service"].toString() == kIndicator)
            indicator << call.toObject()["member"].toString();
    QCOMPARE(indicator, (QStringList{"onStart", "onStop"}));
    QCOMPARE(Settings::instance()->value(kPidKey).toString(), QString());
}

void TestScreenRecorder::recordsThePrimaryMonitorInPlace()
{
    // The X server's own account of its monitors, in its pixels ("0: name W/MMxH/MM+X+Y  OUTPUT"):
    // the primary one holds the server's output.
    QProcess monitors;
    monitors.start("xrandr", {"--listmonitors"});
    QVERIFY(monitors.waitForFinished(10000));
    QRect monitor, root;
    const QRegularExpression line("^\\s*\\d+: [+*]*\\S+ (\\d+)/\\d+x(\\d+)/\\d+\\+(\\d+)\\+(\\d+)\\s+(\\S*)\\s*$",
                                  QRegularExpression::MultilineOption);
    for (const QRegularExpressionMatch& m : line.globalMatch(QString::fromUtf8(monitors.readAllStandardOutput()))) {
        const QRect rect(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(1).toInt(), m.captured(2).toInt());
        root |= rect;
        if (m.captured(5) == "screen")
            monitor = rect;
    }
    QVERIFY2(!monitor.isEmpty(), "no primary monitor");

    // The primary monitor in one colour with a mark in its top-left corner, the rest in another,
    // painted on the root window.
    QImage painted(root.size(), QImage::Format_RGB32);
    painted.fill(QColor("#c06040"));
    {
        QPainter painter(&painted);
        painter.fillRect(monitor, QColor("#4080c0"));
        painter.fillRect(QRect(monitor.topLeft(), QSize(64, 64)), QColor("#f0f040"));
    }
    const QString png = QDir(m_temp).filePath("root.png");
    QVERIFY(painted.save(png));
    QProcess display;
    display.start("display", {"-window", "root", png});
    QVERIFY(display.waitForFinished(20000));

    DbusConnectInfo& info = DbusConnectInfo::instance();
    info.startScreenRecord();
    QTest::qWait(2500);
    info.stopScreenRecord();
    QVERIFY(!waitForNotification("Saved to ").isEmpty());
    const QStringList files = QDir(m_desktop).entryList({"*.mp4"}, QDir::Files, QDir::Time);
    QVERIFY(!files.isEmpty());
    const QString frame = QDir(m_temp).filePath("frame.png");
    QProcess extract;
    // The recording's last frame: on a busy machine the first may come before the X server has
    // drawn the new root picture over what the test before left.
    extract.start("ffmpeg", {"-v", "error", "-y", "-sseof", "-0.5", "-i", QDir(m_desktop).filePath(files.first()),
                             "-frames:v", "1", frame});
    QVERIFY(extract.waitForFinished(20000));
    const QImage recorded(frame);
    QCOMPARE(recorded.size(), monitor.size());
    const auto near = [](QColor a, const char* b) {
        const QColor c(b);
        return std::abs(a.red() - c.red()) < 24 && std::abs(a.green() - c.green()) < 24 && std::abs(a.blue() - c.blue()) < 24;
    };
    QVERIFY2(near(recorded.pixelColor(20, 20), "#f0f040"), qPrintable(recorded.pixelColor(20, 20).name()));
    QVERIFY2(near(recorded.pixelColor(100, 20), "#4080c0"), qPrintable(recorded.pixelColor(100, 20).name()));
    const QPoint far(recorded.width() - 20, recorded.height() - 20);
    QVERIFY2(near(recorded.pixelColor(far), "#4080c0"), qPrintable(recorded.pixelColor(far).name()));
    QVERIFY(QFile::remove(QDir(m_desktop).filePath(files.first())));
}

void TestScreenRecorder::indicatorStopsTheRecording()
{
    DbusConnectInfo& info = DbusConnectInfo::instance();
    QSignalSpy stopped(&info, &DbusConnectInfo::SignalNotifyButtontoTool);
    info.startScreenRecord();
    QVERIFY(info.isRecording());
    QTest::qWait(1000);
    m_fake.emitCloseRecord();
    QVERIFY(stopped.wait(5000));
    QVERIFY(!info.isRecording());
    QVERIFY(!waitForNotification("Saved to ").isEmpty());
}

void TestScreenRecorder::stopWhileIdle()
{
    DbusConnectInfo& info = DbusConnectInfo::instance();
    QSignalSpy stopped(&info, &DbusConnectInfo::SignalNotifyButtontoTool);
    info.stopScreenRecord();
    QTest::qWait(200);
    QCOMPARE(stopped.count(), 0);
    QVERIFY(m_fake.calls().isEmpty());
}

void TestScreenRecorder::ffmpegMissing()
{
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", m_temp.toUtf8());  // no ffmpeg in there
    DbusConnectInfo& info = DbusConnectInfo::instance();
    QSignalSpy stopped(&info, &DbusConnectInfo::SignalNotifyButtontoTool);
    info.startScreenRecord();
    QTRY_VERIFY(!info.isRecording());
    qputenv("PATH", path);
    QVERIFY(!waitForNotification("The screen recording could not be started", 5000).isEmpty());
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(Settings::instance()->value(kPidKey).toString(), QString());
}

void TestScreenRecorder::ffmpegEndsByItself()
{
    const QByteArray display = qgetenv("DISPLAY");
    qputenv("DISPLAY", ":4711");  // ffmpeg cannot open it
    DbusConnectInfo& info = DbusConnectInfo::instance();
    QSignalSpy stopped(&info, &DbusConnectInfo::SignalNotifyButtontoTool);
    info.startScreenRecord();
    qputenv("DISPLAY", display);
    QVERIFY(stopped.wait(20000));
    QVERIFY(!info.isRecording());
    QVERIFY(!waitForNotification("The screen recording could not be started", 5000).isEmpty());
    QTRY_COMPARE(Settings::instance()->value(kPidKey).toString(), QString());
    QVERIFY(notifications().filter("Saved to").isEmpty());
}

void TestScreenRecorder::moveFails()
{
    // The desktop folder is a plain file now: the move cannot succeed.
    QVERIFY(QDir(m_desktop).removeRecursively());
    QFile blocker(m_desktop);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    DbusConnectInfo& info = DbusConnectInfo::instance();
    info.startScreenRecord();
    QTest::qWait(1000);
    info.stopScreenRecord();
    const QString told = waitForNotification("The recording could not be moved");
    QVERIFY2(!told.isEmpty(), qPrintable(notifications().join(" | ")));
    QVERIFY(notifications().filter("Saved to").isEmpty());
    const QStringList left = QDir(m_temp).entryList({"*.mp4"}, QDir::Files);
    QCOMPARE(left.size(), 1);
    QVERIFY(told.endsWith(QDir(m_temp).filePath(left.first())));

    QVERIFY(QFile::remove(m_desktop));
    QVERIFY(QDir().mkpath(m_desktop));
}

QTEST_MAIN(TestScreenRecorder)
#include "tst_screenrecorder.moc"
