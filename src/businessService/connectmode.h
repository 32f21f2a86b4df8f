#pragma once

// Which connection manager carries the session set-up. The numbers travel in signals and logs.
enum class ConnectMode : int {
    LocalClient = 0,      // this computer connected to a partner's LAN server by IP address
    LocalServer = 1,      // a partner connected to this computer's LAN server
    SignalingServer = 2,  // set up through the signaling service
    Idle = 3,             // no session
};
