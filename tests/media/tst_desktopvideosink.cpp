#include "desktopcollect/desktopvideosink.h"
#include "media/logcapture.h"

#include <QtTest>

#include <thread>

namespace {
webrtc::VideoFrame frameOf(int width, int height, uint8_t luma)
{
    rtc::scoped_refptr<webrtc::I420Buffer> buffer = webrtc::I420Buffer::Create(width, height);
    webrtc::I420Buffer::SetBlack(buffer.get());
    memset(buffer->MutableDataY(), luma, buffer->StrideY() * height);
    return webrtc::VideoFrame::Builder().set_video_frame_buffer(buffer).build();
}

// Receives on the GUI thread, as the window proxy does.
class Receiver : public QObject
{
public:
    void take(I420BufferRef buffer)
    {
        QCOMPARE(QThread::currentThread(), QCoreApplication::instance()->thread());
        lumas.push_back(buffer->DataY()[0]);
        buffers.push_back(buffer);
    }
    std::vector<int> lumas;
    std::vector<I420BufferRef> buffers;
};
} // namespace

class TestDesktopVideoSink : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void nullTrackNeverEmits();
    void framesFromDecoderThreadArriveInOrderWithOwnBuffers();
};

void TestDesktopVideoSink::nullTrackNeverEmits()
{
    LogCapture log;
    auto *sink = new DesktopVideoSink(nullptr);
    QSignalSpy spy(sink, &DesktopVideoSink::sinkframe);
    QTest::qWait(50);
    QCOMPARE(spy.count(), 0);
    delete sink;
    QCOMPARE(log.lines(), QStringList({"DesktopVideoSink constructor", "DesktopVideoSink destructor start"}));
}

// Frames decoded before the GUI thread runs stay separate, keep their order and stay valid after
// the decoder dropped them, even when the sink is deleted before they are delivered.
void TestDesktopVideoSink::framesFromDecoderThreadArriveInOrderWithOwnBuffers()
{
    auto *sink = new DesktopVideoSink(nullptr);
    Receiver receiver;
    connect(sink, &DesktopVideoSink::sinkframe, &receiver, &Receiver::take);
    std::thread decoder([sink] {
        for (uint8_t luma : {40, 80, 120})
            sink->OnFrame(frameOf(64, 48, luma)); // the decoder's reference ends here
    });
    decoder.join();
    QVERIFY(receiver.lumas.empty()); // nothing has reached the GUI thread yet
    delete sink;
    QTRY_COMPARE(receiver.lumas, std::vector<int>({40, 80, 120}));
    QVERIFY(receiver.buffers[0] != receiver.buffers[1] && receiver.buffers[1] != receiver.buffers[2]);
    for (const auto &b : receiver.buffers)
        QCOMPARE(b->width(), 64);
}

QTEST_GUILESS_MAIN(TestDesktopVideoSink)
#include "tst_desktopvideosink.moc"
