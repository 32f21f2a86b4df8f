#include "desktopcollect/desktopvideosink.h"
#include "media/logcapture.h"

#include <QtTest>

#include <thread>

#include "common_video/include/video_frame_buffer_pool.h"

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
    void framesWaitingForTheGuiThreadLeaveOnlyTheNewest();
    void frameWaitingWhenTheSinkGoesIsDropped();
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

// Frames decoded before the GUI thread runs: only the newest reaches it, valid after the decoder
// dropped it, and the older ones' buffers are free again at once (the decoder's pool would keep a
// buffer for each). A frame decoded after that delivery is delivered on its own.
void TestDesktopVideoSink::framesWaitingForTheGuiThreadLeaveOnlyTheNewest()
{
    DesktopVideoSink sink(nullptr);
    Receiver receiver;
    connect(&sink, &DesktopVideoSink::sinkframe, &receiver, &Receiver::take);
    // A pool of one, as the decoder's: it hands out its buffer again only once nobody holds it.
    webrtc::VideoFrameBufferPool pool(false, 1);
    std::thread decoder([&sink, &pool] {
        rtc::scoped_refptr<webrtc::I420Buffer> pooled = pool.CreateI420Buffer(64, 48);
        webrtc::I420Buffer::SetBlack(pooled.get());
        sink.OnFrame(webrtc::VideoFrame::Builder().set_video_frame_buffer(pooled).build());
        for (uint8_t luma : {80, 120})
            sink.OnFrame(frameOf(64, 48, luma)); // the decoder's reference ends here
    });
    decoder.join();
    QVERIFY(receiver.lumas.empty());               // nothing has reached the GUI thread yet
    QVERIFY(pool.CreateI420Buffer(64, 48) != nullptr); // the replaced frame is no longer held
    QTRY_COMPARE(receiver.lumas, std::vector<int>({120}));
    QTest::qWait(50);
    QCOMPARE(receiver.lumas.size(), size_t(1));
    QCOMPARE(receiver.buffers[0]->width(), 64);

    std::thread later([&sink] { sink.OnFrame(frameOf(64, 48, 160)); });
    later.join();
    QTRY_COMPARE(receiver.lumas, std::vector<int>({120, 160}));
    QVERIFY(receiver.buffers[0] != receiver.buffers[1]);
}

// A frame still waiting when the sink is deleted goes with it: nothing is delivered and its
// buffer is released.
void TestDesktopVideoSink::frameWaitingWhenTheSinkGoesIsDropped()
{
    auto *sink = new DesktopVideoSink(nullptr);
    Receiver receiver;
    connect(sink, &DesktopVideoSink::sinkframe, &receiver, &Receiver::take);
    webrtc::VideoFrameBufferPool pool(false, 1);
    std::thread decoder([sink, &pool] {
        rtc::scoped_refptr<webrtc::I420Buffer> pooled = pool.CreateI420Buffer(64, 48);
        webrtc::I420Buffer::SetBlack(pooled.get());
        sink->OnFrame(webrtc::VideoFrame::Builder().set_video_frame_buffer(pooled).build());
    });
    decoder.join();
    QVERIFY(pool.CreateI420Buffer(64, 48) == nullptr); // the waiting frame holds it
    delete sink;
    QVERIFY(pool.CreateI420Buffer(64, 48) != nullptr);
    QTest::qWait(50);
    QVERIFY(receiver.lumas.empty());
}

QTEST_GUILESS_MAIN(TestDesktopVideoSink)
#include "tst_desktopvideosink.moc"
