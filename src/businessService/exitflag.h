#pragma once

// How the current session ends; chooses the end path of the window side.
enum ExitFlag : int {
    NormalExit = 0,      // close handshake
    CrashExit = 1,       // the connection broke
    DisconnectExit = 2,  // disconnect handshake, or a refused request
};
