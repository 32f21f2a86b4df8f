// The session state machine: the one place where the window's state changes, logged move by move.

#include "mainwindow.h"

#include "common/commondata.h"
#include "gui/controlviewmainwindow.h"

#include <QDebug>
#include <QTimer>

#include <malloc.h>

namespace {
// Long enough for the session's windows, deleted later, to be gone.
constexpr int kTrimDelayMs = 1000;
} // namespace

bool MainWindow::setSessionState(SessionState next, const char *why)
{
    const SessionState previous = m_sessionState;
    if (!isSessionMoveLegal(previous, next)) {
        qWarning().nospace() << "Session state move refused: " << sessionStateName(previous) << " -> "
                             << sessionStateName(next) << " (" << why << ")";
        return false;
    }
    // Staying is no move: the log holds only real moves.
    if (next != previous)
        qInfo().nospace() << "Session state " << sessionStateName(previous) << " -> " << sessionStateName(next)
                          << " (" << why << ")";
    m_sessionState = next;

    // The shared role follows the state, so the input gate and the pages never see a role that
    // outlived its session. Idle and an ended session grant nothing: remote input fails closed.
    CommonData *shared = CommonData::instance();
    switch (next) {
    case SessionState::Idle:
    case SessionState::EndCountdown:
        shared->setControlStatus(ControlNone);
        shared->setSwitchMode(ViewMode);
        // A session frees tens of megabytes (frames, textures, the library's buffers) that the
        // heap keeps for itself while anything above them is still in use: hand them back.
        if (previous != SessionState::Idle)
            QTimer::singleShot(kTrimDelayMs, this, [] { malloc_trim(0); });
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
        break;
    }
    return true;
}

QString MainWindow::busyState() const
{
    return isSessionBusy(m_sessionState) ? QString::fromLatin1(sessionStateName(m_sessionState)) : QString();
}

bool MainWindow::isReconnectShown() const
{
    if (!m_pControlView)
        return false;
    return m_sessionState == SessionState::ControllerBroken
           || (m_sessionState == SessionState::OutgoingPending
               && m_pControlView->currentPage() == ControlViewMainWindow::NetErrorPage);
}

void MainWindow::leaveEndState(const char *why)
{
    if (isSessionEndShown(m_sessionState))
        setSessionState(SessionState::Idle, why);
}
