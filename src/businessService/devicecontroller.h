#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QRect>
#include <QSet>
#include <QTimer>

#include <deque>
#include <functional>

#include "businessService/sessionservices.h"

// Injects the controller's mouse and keyboard control messages into the local X display.
// Process-wide; GUI thread only (the data-channel messages arrive there), no lock. Every
// injected key or button event is followed by its 40 to 89 ms pause, which holds back the input
// after it, in order, without blocking the GUI thread: capture, the data channel and the rest go
// on meanwhile.
class DeviceController : public QObject
{
    Q_OBJECT

public:
    static DeviceController* instance();
    // The controller when it has been made already, else null; never makes it.
    static DeviceController* existing();

    explicit DeviceController(QObject* parent = nullptr);

    // Injected now, or once the pauses of the input before it have passed.
    void handlerMouseMessage(const QJsonObject& content);
    void handlerKeyboardMessage(const QJsonObject& content);
    // Whether input is waiting for a pause to pass, and whether a pause is running.
    bool hasPendingInput() const { return !m_pending.empty(); }
    bool pauseRunning() const { return m_pause.isActive(); }

    // Drops the input still waiting, releases every key and button injected and not yet released,
    // clears the Control state and gives back the spare keycodes bound for symbols the layout
    // lacks, so a session that ends or breaks, or control taken back, leaves nothing held down.
    void releaseHeldInput();

    // The controller's input check: the keys its user still holds (and the buttons, from one
    // that names them). From a controller that sends them, a key held here is let go once
    // neither a check nor any input came from it for kSilenceMs, so a stalled link leaves nothing
    // down; the modifiers it still holds are pressed again with its next check. A held button is
    // let go so too when the checks name buttons, and is not pressed again.
    void handlerHeldMessage(const QJsonObject& message);

    // Whether remote input may be injected now: the controlled side of a session in control
    // mode. Logs a dropped message of kind `what`.
    static bool remoteControlGranted(const char* what);

private:
    void initMouseButton();
    void initKeyboards();
    void injectMouse(const QJsonObject& content);
    void injectKeyboard(const QJsonObject& content);
    // Runs the waiting steps in order until one draws a pause, which the timer then waits out.
    void runPending();
    // The pointer's start-up move to (0, 0), made before the first message that is injected:
    // nothing reaches the X server for a partner without control.
    void moveToStartOnce();
    // Input or a check from the controller arrived: it is alive.
    void heardFromPartner();
    void releaseForSilence();

    std::deque<std::function<void()>> m_pending;
    QTimer m_pause;

    double m_dPixelRatio = 1.0;
    QRect m_rectScreen;
    bool m_bFunctionKey = false;
    bool m_bStartMoveDone = false;

    // What this side pressed and has not released: the keycode each of the partner's keys (by
    // Qt key code) went to, and the input-library buttons.
    QHash<int, unsigned int> m_heldKeys;
    QSet<int> m_heldButtons;

    // The controller sends checks while its user holds keys (a controller that does not is never
    // taken as silent), and the keys let go here for its silence, not by it.
    static constexpr int kSilenceMs = 500;
    bool m_bPartnerChecks = false;
    // Its checks name the buttons held and come while one is: held buttons go with the keys.
    bool m_bPartnerChecksButtons = false;
    QTimer m_silence;
    QSet<int> m_silencedKeys;
};

// What the session engine holds (SessionServices::setDeviceControl at start-up): forwards each
// control message to the process-wide controller, which comes into being with the first one,
// and releases held input when a peer connection ends.
class DeviceControlForwarder : public DeviceControlService
{
public:
    // The controller is made only once input may be injected: making it moves the pointer.
    void handlerMouseMessage(const QJsonObject& content) override
    {
        if (DeviceController::existing() || DeviceController::remoteControlGranted("mouse"))
            DeviceController::instance()->handlerMouseMessage(content);
    }
    void handlerKeyboardMessage(const QJsonObject& content) override
    {
        if (DeviceController::existing() || DeviceController::remoteControlGranted("keyboard"))
            DeviceController::instance()->handlerKeyboardMessage(content);
    }
    void handlerHeldMessage(const QJsonObject& message) override
    {
        if (DeviceController* controller = DeviceController::existing())
            controller->handlerHeldMessage(message);
    }
    void releaseAll() override
    {
        if (DeviceController* controller = DeviceController::existing())
            controller->releaseHeldInput();
    }
};
