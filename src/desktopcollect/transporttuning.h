#pragma once
// How the session's transport is tuned: the SCTP sockets its data channels run on and the field
// trials its peer-connection factory and video streams read. Part of the WebRTC adapter; the
// adapter's header declares what the rest of the program (and its tests) may call.

#include "api/transport/sctp_transport_factory_interface.h"

#include <memory>

namespace webrtcadapter {

// The SCTP transports of the session's data channels, on createSctpSocketFactory()'s sockets.
std::unique_ptr<webrtc::SctpTransportFactoryInterface> createSctpTransportFactory();

// The process-wide field trials the video streams read (the factory's own: createFieldTrials()).
const char *globalFieldTrials();

} // namespace webrtcadapter
