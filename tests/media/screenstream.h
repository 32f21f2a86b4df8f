#pragma once
// A 1080p screen as the program's encoder gets it: the codec settings of a screen session and
// whole-screen pictures of one colour.

#include "desktopcollect/webrtcadapter.h"

#include "api/video_codecs/video_codec.h"
#include "api/video_codecs/video_encoder.h"

#include <cstring>

namespace screenstream {
constexpr int kWidth = 1920, kHeight = 1080;

inline webrtc::VideoCodec screenCodec()
{
    webrtc::VideoCodec codec;
    codec.codecType = webrtc::kVideoCodecVP8;
    codec.mode = webrtc::VideoCodecMode::kScreensharing;
    codec.width = kWidth;
    codec.height = kHeight;
    codec.startBitrate = 2500;
    codec.minBitrate = 300;
    codec.maxBitrate = 30000;
    codec.maxFramerate = 10;
    codec.qpMax = 56;
    codec.numberOfSimulcastStreams = 1;
    codec.simulcastStream[0] = {kWidth, kHeight, 10, 1, 30000, 2500, 300, 56, true};
    *codec.VP8() = webrtc::VideoEncoder::GetDefaultVp8Settings();
    return codec;
}

// The whole screen in one colour: from one such picture to the next every block changes.
inline webrtc::VideoFrame flat(uint8_t luma, uint32_t rtpTimestamp)
{
    rtc::scoped_refptr<webrtc::I420Buffer> buffer = webrtc::I420Buffer::Create(kWidth, kHeight);
    memset(buffer->MutableDataY(), luma, size_t(buffer->StrideY()) * kHeight);
    memset(buffer->MutableDataU(), 255 - luma, size_t(buffer->StrideU()) * (kHeight / 2));
    memset(buffer->MutableDataV(), luma / 2, size_t(buffer->StrideV()) * (kHeight / 2));
    return webrtc::VideoFrame::Builder().set_video_frame_buffer(buffer).set_timestamp_rtp(rtpTimestamp).build();
}

// Starts the encoder on a screen session's settings at 2.5 Mbit/s.
inline int start(webrtc::VideoEncoder &encoder, webrtc::EncodedImageCallback *sink, int cores)
{
    const webrtc::VideoCodec codec = screenCodec();
    const int result = encoder.InitEncode(
        &codec, webrtc::VideoEncoder::Settings(webrtc::VideoEncoder::Capabilities(false), cores, 1200));
    encoder.RegisterEncodeCompleteCallback(sink);
    webrtc::VideoBitrateAllocation allocation;
    allocation.SetBitrate(0, 0, 2'500'000);
    encoder.SetRates(webrtc::VideoEncoder::RateControlParameters(allocation, 10.0));
    return result;
}
} // namespace screenstream
