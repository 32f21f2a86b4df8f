#pragma once

// Path of one outgoing message of the window side.
enum class TransferMode : int {
    ConnectionManager = 0,  // a JSON text through the current connection manager
    DataChannel = 1,        // one binary message over "data_channel"
    FileChannel = 2,        // one binary message over "file_channel"
};
