#include "desktopcollect/screenvp8decoder.h"

#include "modules/video_coding/include/video_error_codes.h"
#include "modules/video_coding/utility/vp8_header_parser.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
}

#include <QDebug>
#include <QString>

#include <algorithm>
#include <cstdarg>
#include <mutex>
#include <string>

namespace webrtcadapter {
namespace {

// What libavcodec says while one of our decoders runs on this thread: kept as the reason of a
// refused frame instead of going to standard error. The library's other users of libavcodec (its
// H.264 decoder) log as before.
thread_local std::string *t_reason = nullptr;

void logCallback(void *object, int level, const char *format, va_list args)
{
    if (!t_reason) {
        av_log_default_callback(object, level, format, args);
        return;
    }
    // The first warning or error of a frame names the cause; what follows are its consequences.
    if (level > AV_LOG_WARNING || !t_reason->empty())
        return;
    char line[512];
    int prefix = 0;
    av_log_format_line2(object, level, format, args, line, int(sizeof line), &prefix);
    *t_reason = line;
    while (!t_reason->empty() && (t_reason->back() == '\n' || t_reason->back() == ' '))
        t_reason->pop_back();
}

// A picture decoded by libavcodec, shown in the buffer it was decoded into. The reference keeps
// the decoder from reusing the buffer; libavcodec never writes a picture it has put out. Its
// planes may be read on any thread and the last reference dropped on any thread.
class AvFrameBuffer : public webrtc::I420BufferInterface
{
public:
    // Takes `frame`'s references, leaving it empty.
    explicit AvFrameBuffer(AVFrame *frame) : m_frame(av_frame_alloc())
    {
        if (m_frame)
            av_frame_move_ref(m_frame, frame);
    }
    ~AvFrameBuffer() override { av_frame_free(&m_frame); }

    bool valid() const { return m_frame && m_frame->data[0]; }

    int width() const override { return m_frame->width; }
    int height() const override { return m_frame->height; }
    const uint8_t *DataY() const override { return m_frame->data[0]; }
    const uint8_t *DataU() const override { return m_frame->data[1]; }
    const uint8_t *DataV() const override { return m_frame->data[2]; }
    int StrideY() const override { return m_frame->linesize[0]; }
    int StrideU() const override { return m_frame->linesize[1]; }
    int StrideV() const override { return m_frame->linesize[2]; }

private:
    AVFrame *m_frame;
};

// Set while a decoder's rows came out short on this thread.
thread_local bool t_rowsFailed = false;

// libavcodec decodes a frame's rows through this call and drops what each returns: a row that runs
// past the end of its partition (a frame cut in its last partition) is only known here. With one
// thread the rows are decoded on the calling thread.
int executeRows(AVCodecContext *context, int (*rows)(AVCodecContext *, void *, int, int), void *argument,
                int *results, int count)
{
    for (int job = 0; job < count; ++job) {
        const int result = rows(context, argument, job, 0);
        if (results)
            results[job] = result;
        if (result < 0)
            t_rowsFailed = true;
    }
    return 0;
}

class ScreenVp8Decoder final : public webrtc::VideoDecoder
{
public:
    ScreenVp8Decoder()
    {
        static std::once_flag installed;
        std::call_once(installed, [] { av_log_set_callback(logCallback); });
    }
    ~ScreenVp8Decoder() override { Release(); }

    bool Configure(const Settings &settings) override
    {
        Q_UNUSED(settings);
        Release();
        const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_VP8);
        m_context = codec ? avcodec_alloc_context3(codec) : nullptr;
        m_packet = av_packet_alloc();
        m_frame = av_frame_alloc();
        if (!m_context || !m_packet || !m_frame) {
            qWarning() << "VP8 decoder: libavcodec has no VP8 decoder or no memory for it";
            Release();
            return false;
        }
        // Rows are decoded in parallel only with several token partitions, which the library's
        // encoder never makes, and frame threads would hold every picture back a frame.
        m_context->thread_count = 1;
        m_context->flags |= AV_CODEC_FLAG_LOW_DELAY;
        std::string reason;
        t_reason = &reason;
        const int opened = avcodec_open2(m_context, codec, nullptr);
        t_reason = nullptr;
        if (opened < 0) {
            qWarning().noquote() << "VP8 decoder: libavcodec refused to start -" << QString::fromStdString(describe(opened, reason));
            Release();
            return false;
        }
        m_context->execute2 = executeRows;
        m_keyFrameRequired = true;
        m_sinceLoss = -1;
        return true;
    }

    int32_t Decode(const webrtc::EncodedImage &image, bool missingFrames, int64_t renderTimeMs) override
    {
        Q_UNUSED(renderTimeMs);
        if (!m_context || !m_callback)
            return WEBRTC_VIDEO_CODEC_UNINITIALIZED;
        if (!image.data() && image.size() > 0) {
            m_sinceLoss = std::min(m_sinceLoss, 0);
            return WEBRTC_VIDEO_CODEC_ERR_PARAMETER;
        }
        const bool key = image._frameType == webrtc::VideoFrameType::kVideoFrameKey;
        if (m_keyFrameRequired) {
            if (!key)
                return WEBRTC_VIDEO_CODEC_ERROR;
            m_keyFrameRequired = false;
        }
        // After a loss the picture is patched over (the next frame is decoded on the references
        // there are); if no key frame comes within so many frames the receiver is told to ask
        // for one.
        if (key)
            m_sinceLoss = -1;
        else if ((missingFrames || image.size() == 0) && m_sinceLoss == -1)
            m_sinceLoss = 0;
        if (m_sinceLoss >= 0)
            ++m_sinceLoss;
        // Nothing to decode: an empty packet would end libavcodec's stream.
        if (image.size() == 0)
            return WEBRTC_VIDEO_CODEC_NO_OUTPUT;

        // libavcodec reads a little past the end of a packet: the bytes are copied into a padded
        // buffer.
        if (av_new_packet(m_packet, int(image.size())) < 0) {
            failed("no memory for the frame");
            m_sinceLoss = std::min(m_sinceLoss, 0);
            return WEBRTC_VIDEO_CODEC_MEMORY;
        }
        std::copy(image.data(), image.data() + image.size(), m_packet->data);
        std::string reason;
        t_reason = &reason;
        t_rowsFailed = false;
        int result = avcodec_send_packet(m_context, m_packet);
        if (result >= 0)
            result = avcodec_receive_frame(m_context, m_frame);
        t_reason = nullptr;
        av_packet_unref(m_packet);
        // The picture is already the decoder's reference, as libvpx keeps a broken one; it is not
        // shown, and the receiver asks for a key frame.
        if (t_rowsFailed) {
            av_frame_unref(m_frame);
            failed(key ? "key frame refused" : "frame refused", "its rows run past the end of its data");
            m_sinceLoss = std::min(m_sinceLoss, 0);
            return WEBRTC_VIDEO_CODEC_ERROR;
        }
        // A frame that is not shown (a golden or alternate reference only).
        if (result == AVERROR(EAGAIN))
            return WEBRTC_VIDEO_CODEC_NO_OUTPUT;
        if (result < 0) {
            failed(key ? "key frame refused" : "frame refused", describe(result, reason));
            m_sinceLoss = std::min(m_sinceLoss, 0);
            return WEBRTC_VIDEO_CODEC_ERROR;
        }
        if (m_frame->format != AV_PIX_FMT_YUV420P) {
            const char *name = av_get_pix_fmt_name(AVPixelFormat(m_frame->format));
            failed("picture in an unexpected format", name ? name : "unknown");
            av_frame_unref(m_frame);
            m_sinceLoss = std::min(m_sinceLoss, 0);
            return WEBRTC_VIDEO_CODEC_ERROR;
        }
        auto buffer = rtc::make_ref_counted<AvFrameBuffer>(m_frame);
        av_frame_unref(m_frame);
        if (!buffer->valid()) {
            failed("no memory for the picture");
            m_sinceLoss = std::min(m_sinceLoss, 0);
            return WEBRTC_VIDEO_CODEC_NO_OUTPUT;
        }
        int qp = -1;
        if (!webrtc::vp8::GetQp(image.data(), image.size(), &qp))
            qp = -1;
        webrtc::VideoFrame frame = webrtc::VideoFrame::Builder()
                                       .set_video_frame_buffer(buffer)
                                       .set_timestamp_rtp(image.Timestamp())
                                       .set_color_space(image.ColorSpace())
                                       .build();
        m_callback->Decoded(frame, absl::nullopt, qp >= 0 ? absl::optional<uint8_t>(uint8_t(qp)) : absl::nullopt);
        m_failing = false;
        if (m_sinceLoss > kFramesToKeyFrame) {
            m_sinceLoss = 0;
            return WEBRTC_VIDEO_CODEC_ERROR;
        }
        return WEBRTC_VIDEO_CODEC_OK;
    }

    int32_t RegisterDecodeCompleteCallback(webrtc::DecodedImageCallback *callback) override
    {
        m_callback = callback;
        return WEBRTC_VIDEO_CODEC_OK;
    }

    // Pictures still held elsewhere keep their buffers after this.
    int32_t Release() override
    {
        avcodec_free_context(&m_context);
        av_packet_free(&m_packet);
        av_frame_free(&m_frame);
        return WEBRTC_VIDEO_CODEC_OK;
    }

    DecoderInfo GetDecoderInfo() const override
    {
        DecoderInfo info;
        info.implementation_name = ImplementationName();
        info.is_hardware_accelerated = false;
        return info;
    }
    const char *ImplementationName() const override { return "libavcodec (screen)"; }

private:
    static std::string describe(int result, const std::string &reason)
    {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(result, text, sizeof text);
        return reason.empty() ? std::string(text) : std::string(text) + ": " + reason;
    }

    // Only the first failure after a picture is logged: a broken stream fails every frame until
    // the key frame the receiver asks for on each error.
    void failed(const char *what, const std::string &reason = std::string())
    {
        if (m_failing)
            return;
        m_failing = true;
        if (reason.empty())
            qWarning() << "VP8 decoder:" << what;
        else
            qWarning().noquote() << "VP8 decoder:" << what << "-" << QString::fromStdString(reason);
    }

    static constexpr int kFramesToKeyFrame = 30;

    AVCodecContext *m_context = nullptr;
    AVPacket *m_packet = nullptr;
    // Where each picture is received, then handed on by reference.
    AVFrame *m_frame = nullptr;
    bool m_keyFrameRequired = true;
    bool m_failing = false;
    // Frames decoded since a loss without a key frame; -1 when none was lost.
    int m_sinceLoss = -1;
    webrtc::DecodedImageCallback *m_callback = nullptr;
};

} // namespace

std::unique_ptr<webrtc::VideoDecoder> createScreenVp8Decoder()
{
    return std::make_unique<ScreenVp8Decoder>();
}

} // namespace webrtcadapter
