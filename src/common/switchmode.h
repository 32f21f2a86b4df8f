#pragma once

#include <QMetaType>

// The session's mode, as it travels between the windows and as "mode" in the mode-switch
// control message.
enum SwitchMode : int {
    ViewMode = 0,
    ControlMode = 1,
};
Q_DECLARE_METATYPE(SwitchMode)
