#pragma once

#include <QString>

namespace webrtc {
class I420BufferInterface;
}
class MainWindowObserver;

// The main window as the session engine sees it: the operations the window proxy and the
// conductor call to start, end and reset a session. The program's main window implements it;
// the headless session harness implements it without widgets. Everything runs on the GUI thread.
class SessionWindow
{
public:
    virtual ~SessionWindow() = default;

    virtual void registerObserver(MainWindowObserver *observer) = 0;

    // Session state kept by the main window.
    virtual void setConnectionVerified(bool verified) = 0;
    virtual bool isConnectionVerified() const = 0;
    // -1 none, 0 controlled, 1 controller.
    virtual int getControlStatus() const = 0;
    // The name of the state that keeps a new request out, empty while one may come in.
    virtual QString busyState() const { return {}; }

    // The incoming-request dialog and the switch-mode dialog.
    virtual bool isRequestDialogVisible() const = 0;
    virtual bool isSwitchModeDialogVisible() const = 0;
    // The requester withdrew the pending request (the dialog's withdrawn flag).
    virtual void setRequestWithdrawn(bool withdrawn) = 0;

    // Ending or resetting a session.
    virtual void showHomePage() = 0;
    virtual void clearCache() = 0;
    virtual void resetSessionState() = 0;
    virtual void enableReconnectButtons() = 0;
    virtual void endConnectRecord() = 0;
    virtual void closeSessionUI(bool showEnded, int reason) = 0;
    virtual void countdownDialog(bool isVisble) = 0;
    virtual void closeVoiceWidgets() = 0;
    virtual void quitIfRequested() = 0;
    virtual void closeConfirmDialogs() = 0;
    virtual void closeRequestDialog() = 0;
    virtual void closeSwitchModeDialog() = 0;
    virtual void recordCanceledRequest() = 0;

    // A decoded remote frame; the buffer is valid only during the call.
    virtual void updateVedioSink(webrtc::I420BufferInterface *buffer) = 0;
};
