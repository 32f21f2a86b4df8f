#pragma once

#include <QMetaType>

// Where the current request or session stands, on either side. The main window holds exactly one
// of these and changes it only through MainWindow::setSessionState (mainwindow_state.cpp), which
// refuses any move that isSessionMoveLegal does not allow, logs every move and keeps the
// process-wide session state (role, granted mode) in step.
//
//   Idle --Connect (the sign-in on the partner's socket included)--> OutgoingPending --accepted--> ControllerLoading --first frame-->
//   ControllerVideo --connection trouble--> ControllerBroken --reconnect--> OutgoingPending
//   ControllerBroken --reconnect given up--> EndCountdown
//   OutgoingPending --a reconnect that failed, the disconnected page offers the next--> ControllerBroken
//   Idle --incoming request--> IncomingCheck --asked--> IncomingDialog --allowed--> Controlled
//   (IncomingCheck --allowed without asking--> Controlled)
//   controller session state --session ends--> EndCountdown (controller window counting down)
//   EndCountdown --window gone--> Idle; EndCountdown --new request, either way--> as from Idle
//   any state but Idle --refused, cancelled, timed out, ended--> Idle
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

constexpr int kSessionStateCount = int(SessionState::EndCountdown) + 1;

constexpr const char *sessionStateName(SessionState state)
{
    switch (state) {
    case SessionState::Idle: return "idle";
    case SessionState::OutgoingPending: return "outgoing pending";
    case SessionState::ControllerLoading: return "controller loading";
    case SessionState::ControllerVideo: return "controller video";
    case SessionState::ControllerBroken: return "controller broken";
    case SessionState::IncomingCheck: return "incoming check";
    case SessionState::IncomingDialog: return "incoming dialog";
    case SessionState::Controlled: return "controlled";
    case SessionState::EndCountdown: return "end countdown";
    }
    return "unknown";
}

// The legal moves. Staying in a state is not a move and always allowed.
constexpr bool isSessionMoveLegal(SessionState from, SessionState to)
{
    using S = SessionState;
    if (from == to)
        return true;
    // Every request or session can end, from any state, back at idle.
    if (to == S::Idle)
        return true;
    switch (from) {
    case S::Idle:
        return to == S::OutgoingPending || to == S::IncomingCheck;
    case S::OutgoingPending:
        return to == S::ControllerLoading || to == S::ControllerBroken;
    case S::ControllerLoading:
        return to == S::ControllerVideo || to == S::ControllerBroken || to == S::EndCountdown;
    case S::ControllerVideo:
        return to == S::ControllerBroken || to == S::EndCountdown;
    case S::ControllerBroken:
        return to == S::OutgoingPending || to == S::EndCountdown;
    case S::IncomingCheck:
        return to == S::IncomingDialog || to == S::Controlled;
    case S::IncomingDialog:
        return to == S::Controlled;
    case S::Controlled:
        return false;
    case S::EndCountdown:
        return to == S::OutgoingPending || to == S::IncomingCheck;
    }
    return false;
}

// Whether a new request finds this side busy: it is let in only where the table lets it start
// its check. The one question every path that admits a request asks.
constexpr bool isSessionBusy(SessionState state)
{
    return state == SessionState::IncomingCheck || !isSessionMoveLegal(state, SessionState::IncomingCheck);
}

// The states in which a controller window shows how its session ended (counting down, or the
// disconnected page with its Reconnect button); they last until that window goes.
constexpr bool isSessionEndShown(SessionState state)
{
    return state == SessionState::EndCountdown || state == SessionState::ControllerBroken;
}
