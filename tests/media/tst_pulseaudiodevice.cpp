// The audio device over the test PulseAudio server (null sink, 440 Hz sine source), and the
// silent fallback when no server answers.
#include "desktopcollect/pulseaudiodevice.h"
#include "media/logcapture.h"

#include <QtTest>

#include <cstdlib>

namespace {
int peakOf(const rtc::BufferT<int16_t> &block)
{
    int peak = 0;
    for (int16_t s : block)
        peak = std::max(peak, std::abs(int(s)));
    return peak;
}

// Pulls 10 ms blocks for about `ms` milliseconds, as the audio module's thread does.
int capturePeak(PulseAudioCapturer &capturer, int ms, size_t *blockSize = nullptr)
{
    int peak = 0;
    rtc::BufferT<int16_t> block;
    for (int i = 0; i < ms / 10; ++i) {
        capturer.Capture(&block);
        if (blockSize)
            *blockSize = block.size();
        peak = std::max(peak, peakOf(block));
        QThread::msleep(10);
    }
    return peak;
}
} // namespace

class TestPulseAudioDevice : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void capturesTheDefaultSourceInTenMsBlocks();
    void playsWithoutBlocking();
    void unreachableServerGivesSilence();
};

void TestPulseAudioDevice::capturesTheDefaultSourceInTenMsBlocks()
{
    QVERIFY2(qEnvironmentVariableIsSet("PULSE_SERVER"), "runs with the pulse fixture");
    PulseAudioCapturer capturer;
    QCOMPARE(capturer.SamplingFrequency(), 48000);
    QCOMPARE(capturer.NumChannels(), 1);
    // No voice call: silence, and the source stays closed.
    webrtcadapter::setVoiceCaptureEnabled(false);
    QCOMPARE(capturePeak(capturer, 300), 0);
    webrtcadapter::setVoiceCaptureEnabled(true);
    // The source opens asynchronously, later on a busy machine: the sine must come within a
    // generous bound, not within a fixed second.
    size_t blockSize = 0;
    int peak = 0;
    QElapsedTimer clock;
    clock.start();
    while (peak <= 10000 && clock.elapsed() < 10000)
        peak = std::max(peak, capturePeak(capturer, 100, &blockSize));
    QCOMPARE(blockSize, size_t(480));
    QVERIFY2(peak > 10000, qPrintable(QString("peak %1").arg(peak))); // the sine, not silence
}

void TestPulseAudioDevice::playsWithoutBlocking()
{
    PulseAudioRenderer renderer;
    std::vector<int16_t> tone(480);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t(8000 * std::sin(2 * M_PI * 440 * i / 48000.0));
    QElapsedTimer clock;
    clock.start();
    // Far more than the sink takes in this time: the surplus is dropped, never waited for.
    for (int i = 0; i < 500; ++i)
        QVERIFY(renderer.Render(tone));
    // Had any call waited for the sink, the 5 s of sound would have taken the sink's 5 s.
    QVERIFY2(clock.elapsed() < 500 * 10, qPrintable(QString::number(clock.elapsed())));
}

void TestPulseAudioDevice::unreachableServerGivesSilence()
{
    LogCapture log;
    const QByteArray saved = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/pulse/native");
    webrtcadapter::setVoiceCaptureEnabled(true);
    {
        PulseAudioCapturer capturer;
        PulseAudioRenderer renderer;
        QCOMPARE(capturePeak(capturer, 300), 0);
        std::vector<int16_t> block(480, 1000);
        QVERIFY(renderer.Render(block));
        QTRY_VERIFY(log.contains("PulseAudio server not reachable, audio capture stays silent"));
        QTRY_VERIFY(log.contains("PulseAudio server not reachable, audio playback stays silent"));
    }
    qputenv("PULSE_SERVER", saved);
}

QTEST_GUILESS_MAIN(TestPulseAudioDevice)
#include "tst_pulseaudiodevice.moc"
