#pragma once

#include "hotkey/qhotkey.h"

#include <QAbstractNativeEventFilter>
#include <QLoggingCategory>
#include <QMultiHash>

Q_DECLARE_LOGGING_CATEGORY(logQHotkey)

// Registry of every hotkey of the process and the native event filter that sees key presses.
// Owned by the thread that created it; calls from other threads block until that thread's event
// loop has run them.
class QHotkeyPrivate : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    QHotkeyPrivate();
    ~QHotkeyPrivate() override;

    // Null once the registry has been destroyed at exit.
    static QHotkeyPrivate* instance();

    bool addShortcut(QHotkey* hotkey);
    bool removeShortcut(QHotkey* hotkey);
    QHotkey::NativeShortcut nativeShortcut(Qt::Key keycode, Qt::KeyboardModifiers modifiers);

protected:
    void activateShortcut(QHotkey::NativeShortcut shortcut);

    virtual quint32 nativeKeycode(Qt::Key keycode, bool& ok) = 0;
    virtual quint32 nativeModifiers(Qt::KeyboardModifiers modifiers, bool& ok) = 0;
    virtual bool registerShortcut(QHotkey::NativeShortcut shortcut) = 0;
    virtual bool unregisterShortcut(QHotkey::NativeShortcut shortcut) = 0;

private:
    Q_INVOKABLE bool addShortcutInvoked(QHotkey* hotkey);
    Q_INVOKABLE bool removeShortcutInvoked(QHotkey* hotkey);
    Q_INVOKABLE QHotkey::NativeShortcut nativeShortcutInvoked(Qt::Key keycode, Qt::KeyboardModifiers modifiers);

    Qt::ConnectionType callType() const;
    bool changeRegistration(QHotkey* hotkey, bool add);

    QMultiHash<QHotkey::NativeShortcut, QHotkey*> m_shortcuts;
};
