#pragma once
// How the session's transports are tuned: the SCTP sockets under the data channels (their window
// after a stop, how a short message shares the association with a file's big ones) and the field
// trials the peer-connection factory and the video streams run with. Part of the one adapter.

#include <memory>

#include "api/field_trials_view.h"
#include "api/transport/sctp_transport_factory_interface.h"
#include "net/dcsctp/public/dcsctp_socket_factory.h"

namespace webrtcadapter {

// The field trials the peer-connection factory runs with (besides the process-wide ones the video
// streams read).
std::unique_ptr<webrtc::FieldTrialsView> createFieldTrials();

// Sets the process-wide field trials the video streams read; once, before the first factory.
void initGlobalFieldTrials();

// The longest the SCTP transport waits between two resends while the link answers nothing: once it
// is back, the next resend passes no later than this.
constexpr int kSctpLongestResendWaitMs = 1000;

// The SCTP sockets the data channels run on: the library's own, with its own response to losses,
// but carried over a silent link without the retransmission timeout's fall to a one-packet window,
// and which interleave the messages of different channels, so a click never waits behind a file
// chunk's fragments nor, after a stop, behind what was on its way.
std::unique_ptr<dcsctp::DcSctpSocketFactory> createSctpSocketFactory();

// The library's SCTP transport over those sockets; its calls come on the network thread.
std::unique_ptr<webrtc::SctpTransportFactoryInterface> createSctpTransportFactory();

} // namespace webrtcadapter
