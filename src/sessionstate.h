#pragma once

#include <QMetaType>

// Where the current request or session stands, on either side. The main window holds exactly one
// of these and changes it only through MainWindow::setSessionState (mainwindow_state.cpp), which
// logs every move and keeps the process-wide session state (role, granted mode) in step.
//
//   Idle --outgoing request--> OutgoingPending --accepted--> ControllerLoading --first frame-->
//   ControllerVideo --connection trouble--> ControllerBroken --reconnect--> ControllerLoading
//   Idle --incoming request--> IncomingCheck --asked--> IncomingDialog --allowed--> Controlled
//   (IncomingCheck --allowed without asking--> Controlled)
//   any session state --session ends--> EndCountdown (controller window counting down) or Idle
//   any state --refused, cancelled, timed out--> Idle
enum class SessionState : int {
    Idle,
    OutgoingPending,
    ControllerLoading,
    ControllerVideo,
    ControllerBroken,
    IncomingCheck,
    IncomingDialog,
    Controlled,
    EndCountdown,
};
Q_DECLARE_METATYPE(SessionState)

const char *sessionStateName(SessionState state);
