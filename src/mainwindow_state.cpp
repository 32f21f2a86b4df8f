// The session state machine: the one place where the window's state changes, logged move by move.

#include "mainwindow.h"

#include "common/commondata.h"

#include <QDebug>

const char *sessionStateName(SessionState state)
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

void MainWindow::setSessionState(SessionState next, const char *why)
{
    const SessionState previous = m_sessionState;
    qInfo().nospace() << "Session state " << sessionStateName(previous) << " -> " << sessionStateName(next)
                      << " (" << why << ")";
    m_sessionState = next;

    // The shared role follows the state, so the input gate and the pages never see a role that
    // outlived its session. Idle grants nothing: remote input fails closed.
    CommonData *shared = CommonData::instance();
    switch (next) {
    case SessionState::Idle:
        shared->setControlStatus(ControlNone);
        shared->setSwitchMode(ViewMode);
        break;
    case SessionState::Controlled:
        shared->setControlStatus(BeControlled);
        break;
    case SessionState::ControllerLoading:
    case SessionState::ControllerVideo:
    case SessionState::ControllerBroken:
        shared->setControlStatus(Controlling);
        break;
    case SessionState::OutgoingPending:
    case SessionState::IncomingCheck:
    case SessionState::IncomingDialog:
    case SessionState::EndCountdown:
        break;
    }
}
