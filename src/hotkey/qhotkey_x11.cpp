#include "hotkey/qhotkey_p.h"

#include <QDebug>
#include <QGuiApplication>
#include <QKeySequence>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

namespace {

Display* applicationDisplay()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

// Records the X error of the grab or ungrab in progress. The handler and the two fields are
// process-wide and unlocked: only the registry's thread grabs and ungrabs.
class HotkeyErrorHandler
{
public:
    HotkeyErrorHandler() : m_previous(XSetErrorHandler(handleError)) {}
    ~HotkeyErrorHandler()
    {
        XSetErrorHandler(m_previous);
        hasError = false;
        errorString.clear();
    }
    HotkeyErrorHandler(const HotkeyErrorHandler&) = delete;
    HotkeyErrorHandler& operator=(const HotkeyErrorHandler&) = delete;

    static bool hasError;
    static QString errorString;

private:
    static int handleError(Display* display, XErrorEvent* error)
    {
        const bool relevantCode = error->error_code == BadValue || error->error_code == BadWindow
            || error->error_code == BadAccess;
        const bool relevantRequest = error->request_code == 33 || error->request_code == 34; // X_GrabKey, X_UngrabKey
        if (relevantCode && relevantRequest) {
            char text[256] = {};
            XGetErrorText(display, error->error_code, text, sizeof text);
            hasError = true;
            errorString = QString::fromLatin1(text);
            return 1;
        }
        return 0;
    }

    XErrorHandler m_previous;
};

bool HotkeyErrorHandler::hasError = false;
QString HotkeyErrorHandler::errorString;

} // namespace

class QHotkeyPrivateX11 : public QHotkeyPrivate
{
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

protected:
    quint32 nativeKeycode(Qt::Key keycode, bool& ok) override;
    quint32 nativeModifiers(Qt::KeyboardModifiers modifiers, bool& ok) override;
    bool registerShortcut(QHotkey::NativeShortcut shortcut) override;
    bool unregisterShortcut(QHotkey::NativeShortcut shortcut) override;

private:
    static const QVector<quint32> lockModifierCombinations;
};

// None, Num Lock (Mod2), Caps Lock, both: the grab must not depend on the lock keys.
const QVector<quint32> QHotkeyPrivateX11::lockModifierCombinations = {0, Mod2Mask, LockMask, Mod2Mask | LockMask};

Q_GLOBAL_STATIC(QHotkeyPrivateX11, hotkeyPrivate)

QHotkeyPrivate* QHotkeyPrivate::instance()
{
    return hotkeyPrivate();
}

bool QHotkeyPrivateX11::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result)
{
    Q_UNUSED(eventType)
    Q_UNUSED(result)
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // Exactly 2: a press sent by another client carries the 0x80 flag and must not fire.
    if (event->response_type == XCB_KEY_PRESS) {
        auto* key = static_cast<xcb_key_press_event_t*>(message);
        activateShortcut(QHotkey::NativeShortcut(key->detail, key->state & (ShiftMask | ControlMask | Mod1Mask | Mod4Mask)));
    }
    return false;
}

quint32 QHotkeyPrivateX11::nativeKeycode(Qt::Key keycode, bool& ok)
{
    qDebug() << "Converting keycode to native X11 keycode:" << keycode;
    const QString text = QKeySequence(keycode).toString(QKeySequence::NativeText);
    KeySym keysym = XStringToKeysym(text.toLatin1().constData());
    if (keysym == NoSymbol) {
        if (static_cast<quint32>(keycode) > 0xFFFF)
            return 0;
        keysym = static_cast<KeySym>(keycode);
    }
    Display* display = applicationDisplay();
    if (!display)
        return 0;
    const KeyCode code = XKeysymToKeycode(display, keysym);
    if (code != 0)
        ok = true;
    return code;
}

quint32 QHotkeyPrivateX11::nativeModifiers(Qt::KeyboardModifiers modifiers, bool& ok)
{
    qDebug() << "Converting modifiers to native X11 modifiers:" << modifiers;
    quint32 mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= ShiftMask;
    if (modifiers & Qt::ControlModifier)
        mask |= ControlMask;
    if (modifiers & Qt::AltModifier)
        mask |= Mod1Mask;
    if (modifiers & Qt::MetaModifier)
        mask |= Mod4Mask;
    ok = true;
    return mask;
}

bool QHotkeyPrivateX11::registerShortcut(QHotkey::NativeShortcut shortcut)
{
    qDebug() << "Attempting to register hotkey - key:" << shortcut.key << "modifiers:" << shortcut.modifier;
    Display* display = applicationDisplay();
    if (!display)
        return false;
    bool failed = false;
    QString error;
    {
        HotkeyErrorHandler errorHandler;
        for (quint32 lock : lockModifierCombinations)
            XGrabKey(display, int(shortcut.key), shortcut.modifier | lock, DefaultRootWindow(display), True,
                     GrabModeAsync, GrabModeAsync);
        XSync(display, False);
        failed = HotkeyErrorHandler::hasError;
        error = HotkeyErrorHandler::errorString;
    }
    if (!failed)
        return true;
    qCWarning(logQHotkey).noquote() << "Failed to register hotkey. Error:" << error;
    unregisterShortcut(shortcut); // releases whatever part of the grab succeeded
    return false;
}

bool QHotkeyPrivateX11::unregisterShortcut(QHotkey::NativeShortcut shortcut)
{
    qDebug() << "Attempting to unregister hotkey - key:" << shortcut.key << "modifiers:" << shortcut.modifier;
    Display* display = applicationDisplay();
    if (!display)
        return false;
    HotkeyErrorHandler errorHandler;
    for (quint32 lock : lockModifierCombinations)
        XUngrabKey(display, int(shortcut.key), shortcut.modifier | lock, DefaultRootWindow(display));
    XSync(display, False);
    if (!HotkeyErrorHandler::hasError)
        return true;
    qCWarning(logQHotkey).noquote() << "Failed to unregister hotkey. Error:" << HotkeyErrorHandler::errorString;
    return false;
}
