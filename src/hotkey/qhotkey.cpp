#include "hotkey/qhotkey.h"

#include "hotkey/qhotkey_p.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDebug>
#include <QHash>
#include <QThread>

Q_LOGGING_CATEGORY(logQHotkey, "QHotkey", QtDebugMsg)

size_t qHash(QHotkey::NativeShortcut key)
{
    return qHash(key.key) ^ qHash(key.modifier);
}

size_t qHash(QHotkey::NativeShortcut key, size_t seed)
{
    return qHash(key.key, seed) ^ qHash(key.modifier, seed);
}

QHotkey::QHotkey(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<QHotkey::NativeShortcut>("QHotkey::NativeShortcut");
    qDebug() << "Creating QHotkey instance";
}

QHotkey::QHotkey(const QKeySequence& shortcut, bool autoRegister, QObject* parent) : QHotkey(parent)
{
    setShortcut(shortcut, autoRegister);
}

QHotkey::QHotkey(Qt::Key keyCode, Qt::KeyboardModifiers modifiers, bool autoRegister, QObject* parent)
    : QHotkey(parent)
{
    setShortcut(keyCode, modifiers, autoRegister);
}

QHotkey::QHotkey(NativeShortcut nativeShortcut, bool autoRegister, QObject* parent) : QHotkey(parent)
{
    setNativeShortcut(nativeShortcut, autoRegister);
}

QHotkey::~QHotkey()
{
    qDebug() << "Destroying QHotkey instance";
    if (m_registered) {
        if (QHotkeyPrivate* registry = QHotkeyPrivate::instance())
            registry->removeShortcut(this);
    }
}

QKeySequence QHotkey::shortcut() const
{
    if (m_keyCode == Qt::Key_unknown)
        return QKeySequence();
    return QKeySequence(QKeyCombination(m_modifiers, m_keyCode));
}

void QHotkey::clear()
{
    m_keyCode = Qt::Key_unknown;
    m_modifiers = Qt::NoModifier;
    m_nativeShortcut = NativeShortcut();
}

bool QHotkey::setRegistered(bool registered)
{
    if (m_registered == registered)
        return true;
    QHotkeyPrivate* registry = QHotkeyPrivate::instance();
    if (!registry)
        return false;
    if (registered)
        return m_nativeShortcut.isValid() && registry->addShortcut(this);
    return registry->removeShortcut(this);
}

bool QHotkey::setShortcut(const QKeySequence& shortcut, bool autoRegister)
{
    if (shortcut.isEmpty())
        return resetShortcut();
    if (shortcut.count() > 1)
        qCWarning(logQHotkey) << "Keysequences with multiple shortcuts are not allowed! Only the first shortcut will be used!";
    const int combination = shortcut[0].toCombined();
    return setShortcut(Qt::Key(combination & ~Qt::KeyboardModifierMask),
                       Qt::KeyboardModifiers(combination & Qt::KeyboardModifierMask), autoRegister);
}

bool QHotkey::setShortcut(Qt::Key keyCode, Qt::KeyboardModifiers modifiers, bool autoRegister)
{
    QHotkeyPrivate* registry = QHotkeyPrivate::instance();
    if (!registry)
        return false;
    if (m_registered) {
        if (!autoRegister || !registry->removeShortcut(this))
            return false;
    }
    if (keyCode == Qt::Key_unknown) {
        clear();
        return true;
    }
    m_keyCode = keyCode;
    m_modifiers = modifiers;
    m_nativeShortcut = registry->nativeShortcut(keyCode, modifiers);
    if (m_nativeShortcut.isValid())
        return autoRegister ? registry->addShortcut(this) : true;
    qCWarning(logQHotkey) << "Unable to map shortcut to native keys. Key:" << keyCode << "Modifiers:" << modifiers;
    clear();
    return false;
}

bool QHotkey::resetShortcut()
{
    if (m_registered) {
        QHotkeyPrivate* registry = QHotkeyPrivate::instance();
        if (!registry || !registry->removeShortcut(this))
            return false;
    }
    clear();
    return true;
}

bool QHotkey::setNativeShortcut(QHotkey::NativeShortcut nativeShortcut, bool autoRegister)
{
    QHotkeyPrivate* registry = QHotkeyPrivate::instance();
    if (!registry)
        return false;
    if (m_registered) {
        if (!autoRegister || !registry->removeShortcut(this))
            return false;
    }
    if (!nativeShortcut.isValid()) {
        clear();
        return true;
    }
    m_keyCode = Qt::Key_unknown;
    m_modifiers = Qt::NoModifier;
    m_nativeShortcut = nativeShortcut;
    return autoRegister ? registry->addShortcut(this) : true;
}

// ---- registry ----

QHotkeyPrivate::QHotkeyPrivate()
{
    qDebug() << "Initializing QHotkeyPrivate";
    Q_ASSERT_X(QCoreApplication::eventDispatcher(), "QHotkeyPrivate", "the application needs an event dispatcher");
    if (QAbstractEventDispatcher* dispatcher = QCoreApplication::eventDispatcher())
        dispatcher->installNativeEventFilter(this);
}

QHotkeyPrivate::~QHotkeyPrivate()
{
    if (!m_shortcuts.isEmpty())
        qCWarning(logQHotkey) << "QHotkeyPrivate destroyed with registered shortcuts!";
    if (QCoreApplication::instance() && QCoreApplication::eventDispatcher())
        QCoreApplication::eventDispatcher()->removeNativeEventFilter(this);
}

Qt::ConnectionType QHotkeyPrivate::callType() const
{
    return QThread::currentThread() == thread() ? Qt::DirectConnection : Qt::BlockingQueuedConnection;
}

QHotkey::NativeShortcut QHotkeyPrivate::nativeShortcut(Qt::Key keycode, Qt::KeyboardModifiers modifiers)
{
    qDebug() << "Getting native shortcut for key:" << keycode << "modifiers:" << modifiers;
    QHotkey::NativeShortcut result;
    if (!QMetaObject::invokeMethod(this, "nativeShortcutInvoked", callType(),
                                   Q_RETURN_ARG(QHotkey::NativeShortcut, result), Q_ARG(Qt::Key, keycode),
                                   Q_ARG(Qt::KeyboardModifiers, modifiers)))
        return QHotkey::NativeShortcut();
    return result;
}

bool QHotkeyPrivate::addShortcut(QHotkey* hotkey)
{
    qDebug() << "Adding hotkey:" << hotkey->shortcut().toString(QKeySequence::PortableText);
    return changeRegistration(hotkey, true);
}

bool QHotkeyPrivate::removeShortcut(QHotkey* hotkey)
{
    qDebug() << "Removing hotkey:" << hotkey->shortcut().toString(QKeySequence::PortableText);
    return changeRegistration(hotkey, false);
}

bool QHotkeyPrivate::changeRegistration(QHotkey* hotkey, bool add)
{
    if (hotkey->m_registered == add)
        return false;
    bool ok = false;
    if (!QMetaObject::invokeMethod(this, add ? "addShortcutInvoked" : "removeShortcutInvoked", callType(),
                                   Q_RETURN_ARG(bool, ok), Q_ARG(QHotkey*, hotkey))
        || !ok)
        return false;
    Q_EMIT hotkey->registeredChanged(add);
    return true;
}

void QHotkeyPrivate::activateShortcut(QHotkey::NativeShortcut shortcut)
{
    // values() lists the hotkey added last first; each fires later from its own thread's loop.
    const QList<QHotkey*> hotkeys = m_shortcuts.values(shortcut);
    for (QHotkey* hotkey : hotkeys)
        QMetaObject::invokeMethod(hotkey, "activated", Qt::QueuedConnection);
}

bool QHotkeyPrivate::addShortcutInvoked(QHotkey* hotkey)
{
    const QHotkey::NativeShortcut shortcut = hotkey->m_nativeShortcut;
    if (!m_shortcuts.contains(shortcut) && !registerShortcut(shortcut))
        return false;
    m_shortcuts.insert(shortcut, hotkey);
    hotkey->m_registered = true;
    return true;
}

bool QHotkeyPrivate::removeShortcutInvoked(QHotkey* hotkey)
{
    const QHotkey::NativeShortcut shortcut = hotkey->m_nativeShortcut;
    if (m_shortcuts.remove(shortcut, hotkey) == 0)
        return false;
    hotkey->m_registered = false;
    Q_EMIT hotkey->registeredChanged(false);
    if (m_shortcuts.contains(shortcut))
        return true;
    return unregisterShortcut(shortcut);
}

QHotkey::NativeShortcut QHotkeyPrivate::nativeShortcutInvoked(Qt::Key keycode, Qt::KeyboardModifiers modifiers)
{
    qDebug() << "Processing native shortcut conversion for key:" << keycode << "modifiers:" << modifiers;
    bool keyOk = false, modOk = false;
    const quint32 key = nativeKeycode(keycode, keyOk);
    const quint32 mods = nativeModifiers(modifiers, modOk);
    if (keyOk && modOk)
        return QHotkey::NativeShortcut(key, mods);
    return QHotkey::NativeShortcut();
}
