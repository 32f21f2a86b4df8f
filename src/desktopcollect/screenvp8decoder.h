#pragma once
// The controller's VP8 decoder, part of the WebRTC adapter (reached through
// webrtcadapter::createVideoDecoderFactory()).

#include "desktopcollect/webrtcadapter.h"

#include "api/video_codecs/video_decoder.h"

namespace webrtcadapter {

// VP8 for a screen, decoded by libavcodec, which takes less processor time a picture than libvpx
// (bench/media's decoder benchmark shows both). Each picture goes out in the buffer it was decoded into, held by reference, so the
// receiver gets it without a copy. A frame the decoder refuses is answered with an error (on which
// the receiver asks for a key frame); the first of a run is logged with the decoder's reason. Runs
// on the receiver's decoding thread, one thread at a time.
std::unique_ptr<webrtc::VideoDecoder> createScreenVp8Decoder();

} // namespace webrtcadapter
