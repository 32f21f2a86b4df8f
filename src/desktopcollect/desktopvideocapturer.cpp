#include "desktopcollect/desktopvideocapturer.h"

#include "dbusConnect/loginaccountstatus.h"
#include "desktopcollect/screendamagewatcher.h"
#include "desktopcollect/shmscreencapturer.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QTimer>
#include <QScreen>

#include <algorithm>

namespace {
constexpr int kCaptureDelayMs = 100;
// With the server's damage reports a tick that saw no drawing is not captured; one in this long
// asks the server for its damage anyway, in case a report ever goes astray.
constexpr int64_t kUnreportedCheckMs = 1000;
// Buffers the encoder may still hold at once; beyond that a fresh one is allocated.
constexpr size_t kPooledBuffers = 4;

// Truncates to a multiple of 8 for the encoder; a result of 0 becomes 1.
int roundDownTo8(int value)
{
    const int rounded = value / 8 * 8;
    return rounded > 0 ? rounded : 1;
}
// How long an unused screen capturer is kept for the next session.
constexpr int kSpareCapturerMs = 60000;
} // namespace

// A screen capturer outlives its session for a while: making one allocates and first touches its
// shared memory and frame buffers (tens of megabytes for a large screen), which took a few hundred
// milliseconds of every session's set-up. A capturer can be started only once, so it calls back
// through the slot's forwarder, which hands each result to the session capturer that holds the
// slot. Its damage watcher (null without the damage or fixes extension) goes with it. GUI thread
// only.
struct ScreenCapturerSlot final : webrtc::DesktopCapturer::Callback {
    void OnCaptureResult(webrtc::DesktopCapturer::Result result,
                         std::unique_ptr<webrtc::DesktopFrame> frame) override
    {
        if (target)
            target->OnCaptureResult(result, std::move(frame));
    }

    webrtc::DesktopCapturer::Callback *target = nullptr;
    std::unique_ptr<webrtc::DesktopCapturer> capturer;
    // The same capturer when it is our own, whose image can go while it is kept.
    ShmScreenCapturer *shm = nullptr;
    std::unique_ptr<ScreenDamageWatcher> damage;
};

namespace {
std::unique_ptr<ScreenCapturerSlot> g_spareSlot;
int g_spareGeneration = 0;

// The spare capturer, or a new one started on its slot (null when none can be made).
std::unique_ptr<ScreenCapturerSlot> takeScreenCapturer()
{
    if (g_spareSlot)
        return std::move(g_spareSlot);
    auto slot = std::make_unique<ScreenCapturerSlot>();
    std::unique_ptr<ShmScreenCapturer> shm = ShmScreenCapturer::create();
    slot->shm = shm.get();
    slot->capturer = std::move(shm);
    if (!slot->capturer) {
        // The library's capturer converts other pixel formats. Our damage watcher says when and
        // where the screen changed: its own damage handling would only add round trips and copies.
        qDebug() << "Screen read by the library's capturer";
        webrtc::DesktopCaptureOptions options = webrtc::DesktopCaptureOptions::CreateDefault();
        options.set_use_update_notifications(false);
        slot->capturer = webrtc::DesktopCapturer::CreateScreenCapturer(options);
    }
    if (!slot->capturer)
        return nullptr;
    slot->capturer->Start(slot.get());
    slot->damage = ScreenDamageWatcher::create();
    if (!slot->damage)
        qWarning() << "No damage reports from the X server: every tick captures the screen";
    return slot;
}

// Keeps `slot` for the next session, and drops it when none came for a while. What it saves a
// next session is its connection and watcher: its image, made again at the first capture, costs
// a few milliseconds then, and the size of the screen held while no one captures.
void keepScreenCapturer(std::unique_ptr<ScreenCapturerSlot> slot)
{
    slot->target = nullptr;
    if (slot->shm)
        slot->shm->releaseImage();
    g_spareSlot = std::move(slot);
    const int generation = ++g_spareGeneration;
    if (QCoreApplication *app = QCoreApplication::instance()) {
        QTimer::singleShot(kSpareCapturerMs, app, [generation] {
            if (generation == g_spareGeneration)
                g_spareSlot.reset();
        });
    }
}
} // namespace

DesktopVideoCapturer::DesktopVideoCapturer() : m_bufferPool(false, kPooledBuffers)
{
    qDebug() << "DesktopVideoCapturer constructor";
}

DesktopVideoCapturer::~DesktopVideoCapturer()
{
    qDebug() << "DesktopVideoCapturer destructor start";
    destroy();
    m_i420Buffer = nullptr;
}

DesktopVideoCapturer *DesktopVideoCapturer::create()
{
    qDebug() << "DesktopVideoCapturer::create start";
    auto *capturer = new DesktopVideoCapturer;
    if (!capturer->init()) {
        qWarning() << "Failed to initialize DesktopVideoCapturer";
        delete capturer;
        return nullptr;
    }
    qDebug() << "DesktopVideoCapturer::create end";
    return capturer;
}

bool DesktopVideoCapturer::init()
{
    qDebug() << "DesktopVideoCapturer::init start";
    m_slot = takeScreenCapturer();
    if (!m_slot) {
        qWarning() << "Screen capturer creation failed";
        return false;
    }
    qDebug() << "Screen capturer created successfully";
    m_capturer = m_slot->capturer.get();
    m_slot->target = this;
    if (m_slot->damage) {
        m_damageConnection = QObject::connect(m_slot->damage.get(), &ScreenDamageWatcher::damaged,
                                              [this] { onScreenDamaged(); });
    }

    webrtc::DesktopCapturer::SourceList sources;
    if (!m_capturer->GetSourceList(&sources) || sources.empty()) {
        m_capturer = nullptr;
        m_slot.reset(); // not worth keeping
        qWarning() << "No capture sources found";
        return false;
    }
    // With RandR monitors the list holds one source per monitor; the whole X screen is asked for
    // explicitly, since the cut to the selected screen happens after capture.
    const webrtc::DesktopCapturer::SourceId source = webrtc::kFullDesktopScreenId;
    m_capturer->SelectSource(source);
    qDebug() << "Selected source with ID:" << source;
    m_thread = rtc::Thread::Current();
    captureFrame();
    qDebug() << "DesktopVideoCapturer::init end";
    return true;
}

void DesktopVideoCapturer::captureFrame()
{
    if (m_capturer) {
        m_capturing = true;
        const int64_t now = rtc::TimeMillis();
        const bool check = now - m_lastCheckMs >= kUnreportedCheckMs;
        // Clears the damage before the capture reads the screen: what is drawn meanwhile is
        // reported again and captured at the next tick. What a failed capture missed stays.
        ScreenDamageWatcher *damage = m_slot->damage.get();
        if (damage)
            m_drawn |= damage->takeDamage(check);
        if (check || !m_drawn.isEmpty())
            m_lastCheckMs = now;
        // Drawing on another monitor only is not worth a capture: the selected screen is unchanged.
        if (!damage || m_drawn.intersects(m_lastCrop) || !m_i420Buffer
            || currentCrop(m_lastFrameSize) != m_lastCrop) {
            qDebug() << "Initiating frame capture";
            webrtcadapter::trace("capture-start");
            m_capturer->CaptureFrame();
        } else {
            m_drawn = QRect();
            deliver(std::nullopt);
        }
        m_capturing = false;
    }
    webrtcadapter::postDelayedTask(m_thread, m_safety, [this] { captureFrame(); }, kCaptureDelayMs);
}

void DesktopVideoCapturer::onScreenDamaged()
{
    // After a still spell the next tick may be up to a period away. The first drawing is captured
    // at once and the ticks go on from there, as long as neither this capturer's last change nor
    // any change an encoder took is less than a period old: the partner's changes stay a period
    // apart, and a moving screen keeps the ticks' cadence. A repeat that refines the still picture
    // does not hold the drawing back.
    // Like every capture it runs from the WebRTC queue, only while the pump runs.
    if (!m_capturer || m_capturing || !m_i420Buffer)
        return;
    const int64_t now = rtc::TimeMillis();
    if (now - m_lastChangeMs < kCaptureDelayMs || webrtcadapter::msSinceScreenChangeEncode() < kCaptureDelayMs)
        return;
    qDebug() << "Drawing after a still spell: capturing at once";
    m_safety.cancel();
    webrtcadapter::postDelayedTask(m_thread, m_safety, [this] { captureFrame(); }, 0);
}

void DesktopVideoCapturer::destroy()
{
    qDebug() << "DesktopVideoCapturer::destroy start";
    m_safety.cancel();
    m_capturer = nullptr;
    QObject::disconnect(m_damageConnection);
    if (m_slot)
        keepScreenCapturer(std::move(m_slot));
}

QRect DesktopVideoCapturer::currentCrop(const QSize &frameSize) const
{
    LoginAccountStatus &status = LoginAccountStatus::instance();
    const QRect screenRect = status.getScreenRect(status.getScreenIndex());
    const QPoint origin = screenRect.isNull() ? QPoint(0, 0) : screenRect.topLeft();

    const int index = status.getScreenIndex();
    const QList<QScreen *> screens = QGuiApplication::screens();
    QScreen *screen = nullptr;
    if (index >= 0 && index <= 3 && index < screens.size())
        screen = screens.at(index);
    else if (!screens.isEmpty())
        screen = screens.first();
    return cropRect(frameSize, origin, screen ? screen->geometry().size() : QSize(),
                    screen ? screen->devicePixelRatio() : 1.0);
}

QRect DesktopVideoCapturer::cropRect(const QSize &frameSize, const QPoint &origin,
                                     const QSize &screenSize, qreal devicePixelRatio)
{
    int width = frameSize.width();
    int height = frameSize.height();
    qreal ratio = 1.0;
    if (screenSize.isValid()) {
        width = std::min(width, screenSize.width());
        height = std::min(height, screenSize.height());
        ratio = devicePixelRatio;
    }
    width = roundDownTo8(static_cast<int>(width * ratio));
    height = roundDownTo8(static_cast<int>(height * ratio));

    // Never read outside the frame: keep the origin inside it and shorten what would reach past
    // its right or bottom edge (a scaled screen, a screen to the right of or below the frame).
    const int x = std::clamp(origin.x(), 0, std::max(frameSize.width() - 1, 0));
    const int y = std::clamp(origin.y(), 0, std::max(frameSize.height() - 1, 0));
    if (x + width > frameSize.width())
        width = std::min(roundDownTo8(frameSize.width() - x), frameSize.width() - x);
    if (y + height > frameSize.height())
        height = std::min(roundDownTo8(frameSize.height() - y), frameSize.height() - y);
    return QRect(x, y, width, height);
}

rtc::scoped_refptr<webrtc::I420Buffer> DesktopVideoCapturer::bufferFor(int width, int height)
{
    // The pool hands back the kept buffer when the size is the same and no earlier frame still
    // holds it; our own reference would make it look in use.
    m_i420Buffer = nullptr;
    rtc::scoped_refptr<webrtc::I420Buffer> buffer = m_bufferPool.CreateI420Buffer(width, height);
    return buffer ? buffer : webrtc::I420Buffer::Create(width, height);
}

std::optional<QRect> DesktopVideoCapturer::changedArea(const QRect &drawn, const QRect &crop) const
{
    if (!m_i420Buffer || crop != m_lastCrop)
        return QRect(QPoint(0, 0), crop.size());
    const QRect changed = drawn.intersected(crop);
    if (changed.isEmpty())
        return std::nullopt;
    return changed.translated(-crop.topLeft());
}

void DesktopVideoCapturer::OnCaptureResult(webrtc::DesktopCapturer::Result result,
                                           std::unique_ptr<webrtc::DesktopFrame> frame)
{
    qDebug() << "DesktopVideoCapturer::OnCaptureResult received";
    if (result != webrtc::DesktopCapturer::Result::SUCCESS || !frame)
        return;
    qDebug() << "Frame capture successful";

    const QSize frameSize(frame->size().width(), frame->size().height());
    const QRect crop = currentCrop(frameSize);
    m_lastFrameSize = frameSize;

    // Every tick is handed on, so the cadence stays the same; when nothing in the crop
    // changed, the last picture goes again, unconverted and marked as unchanged, and the encoder
    // decides whether it needs it.
    // Without damage reports all of it may have changed.
    const QRect drawn = m_slot->damage ? m_drawn : QRect(QPoint(0, 0), frameSize);
    m_drawn = QRect();
    const std::optional<QRect> changed = changedArea(drawn, crop);
    if (changed) {
        m_i420Buffer = bufferFor(crop.width(), crop.height());
        m_lastCrop = crop;

        // The frame's rows may be padded: libyuv takes the row length from the source width.
        const int sourceWidth = frame->stride() / webrtc::DesktopFrame::kBytesPerPixel;
        libyuv::ConvertToI420(frame->data(), 0, m_i420Buffer->MutableDataY(), m_i420Buffer->StrideY(),
                              m_i420Buffer->MutableDataU(), m_i420Buffer->StrideU(),
                              m_i420Buffer->MutableDataV(), m_i420Buffer->StrideV(), crop.x(), crop.y(),
                              sourceWidth, frameSize.height(), crop.width(), crop.height(),
                              libyuv::kRotate0, libyuv::FOURCC_ARGB);
    }
    webrtcadapter::trace("capture-end", changed ? "changed" : "unchanged");
    deliver(changed);
}

void DesktopVideoCapturer::deliver(const std::optional<QRect> &changed)
{
    // Chroma is subsampled in 2x2 blocks: widen the area to whole blocks.
    QRect area;
    if (changed) {
        area = QRect(QPoint(changed->left() & ~1, changed->top() & ~1),
                     QPoint(changed->right() | 1, changed->bottom() | 1))
                   .intersected(QRect(QPoint(0, 0), m_lastCrop.size()));
    }
    // A change counts from when its frame is handed on, so that an early capture comes a period
    // after that frame, however long its conversion took.
    const int64_t now = rtc::TimeMillis();
    if (changed)
        m_lastChangeMs = now;
    deliverFrame(webrtc::VideoFrame::Builder()
                     .set_video_frame_buffer(m_i420Buffer)
                     .set_timestamp_rtp(0)
                     .set_timestamp_ms(now)
                     .set_rotation(webrtc::kVideoRotation_0)
                     .set_update_rect(webrtc::VideoFrame::UpdateRect{area.x(), area.y(), area.width(),
                                                                     area.height()})
                     .build());
}
