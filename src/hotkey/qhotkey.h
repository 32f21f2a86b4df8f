#pragma once

#include <QKeySequence>
#include <QObject>

// One process-wide key combination, grabbed on the X root window while registered. All X work
// and the bookkeeping of every hotkey of the process is done by the registry (QHotkeyPrivate),
// which lives on the thread that first needed it (the GUI thread in the program).
class QHotkey : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool registered READ isRegistered WRITE setRegistered NOTIFY registeredChanged)
    Q_PROPERTY(QKeySequence shortcut READ shortcut WRITE setShortcut RESET resetShortcut)

public:
    // The combination in X terms: keycode and modifier mask (Shift 1, Control 4, Mod1 8, Mod4 64).
    struct NativeShortcut {
        NativeShortcut() = default;
        NativeShortcut(quint32 k, quint32 m = 0) : key(k), modifier(m), valid(true) {}
        bool isValid() const { return valid; }
        bool operator==(const NativeShortcut& o) const { return key == o.key && modifier == o.modifier && valid == o.valid; }
        bool operator!=(const NativeShortcut& o) const { return !(*this == o); }

        quint32 key = 0;
        quint32 modifier = 0;
        bool valid = false;
    };

    explicit QHotkey(QObject* parent = nullptr);
    QHotkey(const QKeySequence& shortcut, bool autoRegister, QObject* parent = nullptr);
    QHotkey(Qt::Key keyCode, Qt::KeyboardModifiers modifiers, bool autoRegister, QObject* parent = nullptr);
    QHotkey(NativeShortcut nativeShortcut, bool autoRegister, QObject* parent = nullptr);
    ~QHotkey() override;

    bool isRegistered() const { return m_registered; }
    QKeySequence shortcut() const;
    Qt::Key keyCode() const { return m_keyCode; }
    Qt::KeyboardModifiers modifiers() const { return m_modifiers; }
    NativeShortcut nativeShortcut() const { return m_nativeShortcut; }

public Q_SLOTS:
    bool setRegistered(bool registered);
    bool setShortcut(const QKeySequence& shortcut, bool autoRegister = false);
    bool setShortcut(Qt::Key keyCode, Qt::KeyboardModifiers modifiers, bool autoRegister = false);
    bool resetShortcut();
    bool setNativeShortcut(QHotkey::NativeShortcut nativeShortcut, bool autoRegister = false);

Q_SIGNALS:
    void activated();
    void registeredChanged(bool registered);

private:
    void clear();

    Qt::Key m_keyCode = Qt::Key_unknown;
    Qt::KeyboardModifiers m_modifiers;
    NativeShortcut m_nativeShortcut;
    bool m_registered = false;

    friend class QHotkeyPrivate;
};

size_t qHash(QHotkey::NativeShortcut key);
size_t qHash(QHotkey::NativeShortcut key, size_t seed);

Q_DECLARE_METATYPE(QHotkey::NativeShortcut)
