#include "businessService/devicecontroller.h"

#include "common/commondata.h"
#include "dbusConnect/dbusconnectinfo.h"
#include "dbusConnect/loginaccountstatus.h"
#include "nativeinput/inputinjector.h"
#include "nativeinput/layoutkeys.h"

#include <QDebug>
#include <QEvent>
#include <QGuiApplication>
#include <QJsonArray>
#include <QMap>
#include <QScreen>

#include <X11/keysym.h>

#include <algorithm>
#include <cmath>

namespace {

QMap<int, int> keyboardMap;
QMap<Qt::MouseButton, MouseButton> mouseButtonMap;
MouseInjector mouseInjector;
DeviceController* madeController = nullptr;

// One message may scroll at most this many clicks; the injector sends them in one go on the GUI
// thread, so an unbounded amount from the peer could stall it.
constexpr int kMaxWheelClicks = 100;

} // namespace

DeviceController* DeviceController::instance()
{
    static DeviceController controller;
    return &controller;
}

DeviceController* DeviceController::existing()
{
    return madeController;
}

DeviceController::DeviceController(QObject* parent) : QObject(parent)
{
    m_bFunctionKey = false;
    m_rectScreen = QRect();
    qDebug() << "DeviceController constructor";
    madeController = this;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        m_rectScreen = screen->geometry();
        m_dPixelRatio = screen->devicePixelRatio();
    }
    qDebug() << "Initialized screen geometry and DPI settings";
    initMouseButton();
    initKeyboards();
    m_pause.setSingleShot(true);
    m_pause.setTimerType(Qt::PreciseTimer);
    connect(&m_pause, &QTimer::timeout, this, &DeviceController::runPending);
    m_silence.setSingleShot(true);
    m_silence.setInterval(kSilenceMs);
    connect(&m_silence, &QTimer::timeout, this, [this] {
        // After the input that came before the silence, in its order.
        m_pending.push_back([this] { releaseForSilence(); });
        runPending();
    });
    qDebug() << "DeviceController initialized successfully";
}

void DeviceController::moveToStartOnce()
{
    if (m_bStartMoveDone)
        return;
    m_bStartMoveDone = true;
    MouseInjector().moveTo(0, 0);
}

void DeviceController::initMouseButton()
{
    qDebug() << "Initializing mouse button mappings";
    mouseButtonMap.insert(Qt::LeftButton, MouseLeft);
    mouseButtonMap.insert(Qt::RightButton, MouseRight);
    mouseButtonMap.insert(Qt::MiddleButton, MouseMiddle);
    qDebug() << "Mouse button mappings initialized";
}

void DeviceController::initKeyboards()
{
    qDebug() << "Initializing keyboard mappings";
    // Printable keys carry their character (Qt's key code is its Unicode point) and are typed
    // by it on the local layout; this table holds the keys that carry no character.
    for (int i = 0; i < 35; ++i)
        keyboardMap.insert(Qt::Key_F1 + i, XK_F1 + i);
    // Qt numbers its dead keys in the order of the X keysyms, offset by a constant.
    for (int key = Qt::Key_Dead_Grave; key <= Qt::Key_Dead_Longsolidusoverlay; ++key)
        keyboardMap.insert(key, XK_dead_grave + (key - Qt::Key_Dead_Grave));
    const std::pair<int, int> table[] = {
        {Qt::Key_Escape, XK_Escape}, {Qt::Key_Tab, XK_Tab}, {Qt::Key_Backspace, XK_BackSpace},
        {Qt::Key_Return, XK_Return}, {Qt::Key_Enter, XK_KP_Enter},
        {Qt::Key_Insert, XK_Insert}, {Qt::Key_Delete, XK_Delete}, {Qt::Key_Home, XK_Home}, {Qt::Key_End, XK_End},
        {Qt::Key_PageUp, XK_Prior}, {Qt::Key_PageDown, XK_Next},
        {Qt::Key_Left, XK_Left}, {Qt::Key_Up, XK_Up}, {Qt::Key_Right, XK_Right}, {Qt::Key_Down, XK_Down},
        {Qt::Key_Print, XK_Print}, {Qt::Key_CapsLock, XK_Caps_Lock},
        {Qt::Key_Shift, XK_Shift_L}, {Qt::Key_Control, XK_Control_L}, {Qt::Key_Alt, XK_Alt_L},
        {Qt::Key_AltGr, XK_ISO_Level3_Shift}, {Qt::Key_Multi_key, XK_Multi_key},
    };
    for (const auto& [key, keysym] : table)
        keyboardMap.insert(key, keysym);
}

namespace {

struct KeyTarget {
    unsigned long keysym = 0;
    LayoutKeys::Level level = LayoutKeys::Level::AsHeld;
};

// What the partner's key means here: its character, typed at the level that gives it (a letter in
// the case its Shift and Caps Lock give), or a key without a character, pressed as it is.
KeyTarget targetOf(int key)
{
    const bool control = key < 0x20 || (key >= 0x7f && key < 0xa0);
    if (!control && key < 0x01000000) {
        const char32_t c = char32_t(key);
        const char32_t lower = QChar::toLower(c);
        if (QChar::isLetter(c) && (lower != c || QChar::toUpper(c) != c))
            return {LayoutKeys::keysymForCodepoint(lower), LayoutKeys::Level::FollowCase};
        return {LayoutKeys::keysymForCodepoint(c), LayoutKeys::Level::Exact};
    }
    const auto keysym = keyboardMap.constFind(key);
    if (keysym == keyboardMap.constEnd())
        return {};
    const bool dead = key >= Qt::Key_Dead_Grave && key <= Qt::Key_Dead_Longsolidusoverlay;
    return {static_cast<unsigned long>(*keysym), dead ? LayoutKeys::Level::Exact : LayoutKeys::Level::AsHeld};
}

} // namespace

bool DeviceController::remoteControlGranted(const char* what)
{
    // Only the controlled side of a running session in control mode takes remote input.
    const CommonData& state = *CommonData::instance();
    if (state.getControlStatus() == BeControlled && state.getSwitchMode() == 1)
        return true;
    qWarning() << "Remote control not granted, dropping" << what << "message";
    return false;
}

void DeviceController::heardFromPartner()
{
    if (m_bPartnerChecks)
        m_silence.start();
}

void DeviceController::handlerHeldMessage(const QJsonObject& message)
{
    m_bPartnerChecks = true;
    // A controller that names its buttons sends checks while they are held too: a button still
    // held here through its silence is then a stall, not a drag at rest.
    if (message.contains("buttons"))
        m_bPartnerChecksButtons = true;
    heardFromPartner();
    // A modifier let go for the silence is held again, so the keys typed with it keep their
    // level; another key goes down again with its next press (a repeat), which also types it.
    const QJsonArray keys = message.value("keys").toArray();
    for (const QJsonValue& value : keys) {
        const int key = value.toInt();
        const bool modifier = key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt
            || key == Qt::Key_AltGr;
        if (modifier && m_silencedKeys.remove(key))
            handlerKeyboardMessage(QJsonObject{{"event", int(QEvent::KeyPress)}, {"key", key}});
    }
}

void DeviceController::releaseForSilence()
{
    const bool buttons = m_bPartnerChecksButtons && !m_heldButtons.isEmpty();
    if ((m_heldKeys.isEmpty() && !buttons) || m_silence.isActive())
        return;
    qInfo() << "No word from the controller for" << kSilenceMs << "ms; letting go of" << m_heldKeys.size()
            << "keys and" << (buttons ? m_heldButtons.size() : 0) << "buttons";
    for (auto it = m_heldKeys.cbegin(); it != m_heldKeys.cend(); ++it) {
        LayoutKeys::release(it.value());
        m_silencedKeys.insert(it.key());
    }
    m_heldKeys.clear();
    // Not pressed again when the controller is back: a press where the pointer is then is a click.
    if (buttons) {
        for (int button : std::as_const(m_heldButtons))
            mouseInjector.release(button);
        m_heldButtons.clear();
    }
}

void DeviceController::handlerMouseMessage(const QJsonObject& content)
{
    heardFromPartner();
    m_pending.push_back([this, content] { injectMouse(content); });
    runPending();
}

void DeviceController::handlerKeyboardMessage(const QJsonObject& content)
{
    heardFromPartner();
    m_pending.push_back([this, content] { injectKeyboard(content); });
    runPending();
}

void DeviceController::runPending()
{
    while (!m_pause.isActive() && !m_pending.empty()) {
        const std::function<void()> step = std::move(m_pending.front());
        m_pending.pop_front();
        DeferredPauses pauses;
        step();
        if (pauses.totalMs() > 0)
            m_pause.start(pauses.totalMs());
    }
}

void DeviceController::injectMouse(const QJsonObject& content)
{
    if (content.isEmpty()) {
        qWarning() << "Received empty mouse message";
        return;
    }
    if (!remoteControlGranted("mouse"))
        return;
    moveToStartOnce();

    LoginAccountStatus& status = LoginAccountStatus::instance();
    const int index = status.getScreenIndex();
    const QRect rect = status.getScreenRect(index);
    m_rectScreen = rect;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        m_dPixelRatio = screen->devicePixelRatio();

    const int event = content.value("event").toInt();
    const int button = content.value("button").toInt();
    const QJsonArray pos = content.value("pos").toArray();
    mouseInjector = MouseInjector();

    // The ratio scales the screen's size only; the capture crops the same region.
    const double x = pos.at(0).toDouble() * (rect.right() - rect.left() + 1) * m_dPixelRatio + rect.left();
    const double y = pos.at(1).toDouble() * (rect.bottom() - rect.top() + 1) * m_dPixelRatio + rect.top();
    // The dispatcher let only finite fractions near [0, 1] through; this guards the conversion.
    const bool usesPosition = event != QEvent::Wheel && event != QEvent::MouseButtonDblClick;
    if (usesPosition && !(std::abs(x) < 1e9 && std::abs(y) < 1e9)) {
        qWarning() << "Dropping mouse message with a position out of range:" << x << y;
        return;
    }
    const int xi = usesPosition ? static_cast<int>(x) : 0;
    const int yi = usesPosition ? static_cast<int>(y) : 0;

    const auto mapped = mouseButtonMap.constFind(Qt::MouseButton(button));
    const bool buttonEvent = event == QEvent::MouseButtonPress || event == QEvent::MouseButtonRelease
        || event == QEvent::MouseButtonDblClick;
    if (buttonEvent && mapped == mouseButtonMap.constEnd()) {
        qWarning() << "Ignoring unsupported mouse button:" << Qt::MouseButtons(button);
        return;
    }

    switch (event) {
    case QEvent::MouseButtonPress:
        if (xi == 0 && yi == 0) {
            qWarning() << "Invalid mouse position (0,0)";
            return;
        }
        mouseInjector.moveTo(xi, yi);
        mouseInjector.press(*mapped);
        m_heldButtons.insert(*mapped);
        break;
    case QEvent::MouseButtonRelease:
        mouseInjector.moveTo(xi, yi);
        mouseInjector.release(*mapped);
        m_heldButtons.remove(*mapped);
        break;
    case QEvent::MouseButtonDblClick:
        // The release waits for the press's pause, ahead of anything that came after the click.
        mouseInjector.press(*mapped);
        m_heldButtons.insert(*mapped);
        m_pending.push_front([this, button = *mapped] {
            mouseInjector.release(button);
            m_heldButtons.remove(button);
        });
        break;
    case QEvent::MouseMove:
        mouseInjector.moveTo(xi, yi);
        break;
    case QEvent::Wheel: {
        const int amount = std::clamp(content.value("amount").toInt(), -kMaxWheelClicks, kMaxWheelClicks);
        const int orientation = content.value("orientation").toInt();
        if (orientation == Qt::Horizontal)
            mouseInjector.scrollHorizontal(amount);
        else
            mouseInjector.scrollVertical(amount);
        break;
    }
    default:
        qWarning() << "Unknown mouse event type:" << QEvent::Type(event);
        break;
    }
}

void DeviceController::injectKeyboard(const QJsonObject& content)
{
    // What the partner types never reaches the log: no key values here.
    if (content.isEmpty()) {
        qWarning() << "Received empty keyboard message";
        return;
    }
    if (!remoteControlGranted("keyboard"))
        return;
    moveToStartOnce();

    const int event = content.value("event").toInt();
    const int key = content.value("key").toInt();
    KeyboardInjector keyboard;

    if (event == QEvent::KeyPress) {
        if (key == Qt::Key_Meta) {
            qDebug() << "Meta key pressed, opening start menu";
            DbusConnectInfo::instance().openVelmoStartMenu();
            return;
        }
        if (key == Qt::Key_Q && m_bFunctionKey) {
            return;
        }
        if (key == Qt::Key_Control) {
            m_bFunctionKey = true;
        }
        const KeyTarget target = targetOf(key);
        if (!target.keysym)
            return;
        m_silencedKeys.remove(key);
        // The partner's repeats are the only ones: a key held here would otherwise go on
        // repeating through a stall that holds its release back. Each repeat is let go and
        // pressed again, as the X server repeats a key (a press of a key that is down would be
        // dropped), also when the layout changed meanwhile and it lands on another keycode.
        setInjectedKeyRepeat(false);
        if (const unsigned int before = m_heldKeys.value(key))
            LayoutKeys::release(before);
        const unsigned int code = keyboard.pressSymbol(target.keysym, target.level);
        if (code)
            m_heldKeys.insert(key, code);
        else
            m_heldKeys.remove(key);
    } else if (event == QEvent::KeyRelease) {
        if (key == Qt::Key_Control) {
            m_bFunctionKey = false;
        }
        m_silencedKeys.remove(key);
        // The key that its press went to, whatever the modifiers give now; a key this side did
        // not press is up already.
        if (const unsigned int code = m_heldKeys.take(key))
            keyboard.releaseKeycode(code);
    } else {
        qWarning() << "Unknown keyboard event type:" << QEvent::Type(event);
    }
}

void DeviceController::releaseHeldInput()
{
    m_pending.clear();
    m_pause.stop();
    m_bFunctionKey = false;
    // The next controller may be one that sends no checks.
    m_bPartnerChecks = false;
    m_bPartnerChecksButtons = false;
    m_silence.stop();
    m_silencedKeys.clear();
    setInjectedKeyRepeat(true);
    if (!m_heldKeys.isEmpty() || !m_heldButtons.isEmpty()) {
        qDebug() << "Releasing input left held by the remote side:" << m_heldKeys.size() << "keys"
                 << m_heldButtons.size() << "buttons";
        // Released at once, without the pauses: nothing of the partner's is to follow them.
        DeferredPauses unpaused;
        KeyboardInjector keyboard;
        for (unsigned int code : std::as_const(m_heldKeys))
            keyboard.releaseKeycode(code);
        for (int button : std::as_const(m_heldButtons))
            mouseInjector.release(button);
        m_heldKeys.clear();
        m_heldButtons.clear();
    }
    LayoutKeys::unbindSpareKeys();
}
