// The global hotkey against a real X server: grabs, presses, and a second client competing for
// the same combination (this program started again as a grab helper).
#include <QtTest>

#include "hotkey/qhotkey.h"
#include "nativeinput/inputinjector.h"

#include <QGuiApplication>
#include <QProcess>
#include <QWindow>

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

const unsigned int kLockMasks[] = {0, Mod2Mask, LockMask, Mod2Mask | LockMask};

int grabErrors = 0;
int countErrors(Display*, XErrorEvent*)
{
    ++grabErrors;
    return 0;
}

// Helper mode: "--grab KEYSYM MASK" tries Control-grabs of the key with each lock mask and exits
// with the number that failed; "--hold KEYSYM" holds them until its standard input closes.
int grabHelper(int argc, char** argv)
{
    Display* d = XOpenDisplay(nullptr);
    if (!d || argc < 3)
        return 100;
    XSetErrorHandler(countErrors);
    const KeyCode code = XKeysymToKeycode(d, strtoul(argv[2], nullptr, 0));
    for (unsigned int lock : kLockMasks) {
        const int before = grabErrors;
        XGrabKey(d, code, ControlMask | lock, DefaultRootWindow(d), True, GrabModeAsync, GrabModeAsync);
        XSync(d, False);
        if (grabErrors == before && strcmp(argv[1], "--grab") == 0) {
            XUngrabKey(d, code, ControlMask | lock, DefaultRootWindow(d));
            XSync(d, False);
        }
    }
    if (strcmp(argv[1], "--hold") == 0) {
        printf("held %d\n", 4 - grabErrors);
        fflush(stdout);
        char buf[16];
        while (fread(buf, 1, sizeof buf, stdin) > 0) {
        }
    }
    XCloseDisplay(d);
    return grabErrors;
}

// How many of the four Control+key lock variants another client cannot grab.
int grabsHeldElsewhere(int keysym)
{
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {"--grab", QString::number(keysym)});
    p.waitForFinished(10000);
    return p.exitCode();
}

} // namespace

class TestHotkey : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(XInputDisplay); }

    void registerGrabsFourVariants()
    {
        QHotkey hotkey;
        QSignalSpy changed(&hotkey, &QHotkey::registeredChanged);
        QVERIFY(hotkey.setShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_Q), false));
        QCOMPARE(hotkey.shortcut(), QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_Q)));
        QVERIFY(!hotkey.isRegistered());
        QCOMPARE(grabsHeldElsewhere(XK_q), 0); // storing the combination grabs nothing

        QVERIFY(hotkey.setRegistered(true));
        QVERIFY(hotkey.isRegistered());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toBool(), true);
        QCOMPARE(grabsHeldElsewhere(XK_q), 4);
        QVERIFY(hotkey.setRegistered(true)); // already registered: nothing happens
        QCOMPARE(changed.count(), 1);
        // While registered the combination changes only with autoRegister.
        QVERIFY(!hotkey.setShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_W), false));
        QCOMPARE(hotkey.shortcut(), QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_Q)));

        QVERIFY(hotkey.setRegistered(false));
        QVERIFY(!hotkey.isRegistered());
        QCOMPARE(grabsHeldElsewhere(XK_q), 0);
        QVERIFY(hotkey.setRegistered(false));
    }

    void pressesFireOncePerPress()
    {
        QHotkey hotkey;
        hotkey.setShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_Q), false);
        QVERIFY(hotkey.setRegistered(true));
        QSignalSpy fired(&hotkey, &QHotkey::activated);
        KeyboardInjector keys;

        ctrlQ(keys);
        QTRY_COMPARE(fired.count(), 1);
        QTest::qWait(200);
        QCOMPARE(fired.count(), 1);

        keys.click(XK_Caps_Lock); // Caps Lock on
        ctrlQ(keys);
        QTRY_COMPARE(fired.count(), 2);
        keys.press(XK_Control_L); // Ctrl+Shift+Q is another combination
        keys.press(XK_Shift_L);
        keys.click(XK_q);
        keys.release(XK_Shift_L);
        keys.release(XK_Control_L);
        keys.click(XK_Caps_Lock); // off again
        keys.click(XK_Num_Lock);
        ctrlQ(keys);
        QTRY_COMPARE(fired.count(), 3);
        keys.click(XK_Num_Lock);
        QTest::qWait(200);
        QCOMPARE(fired.count(), 3);
    }

    void twoHotkeysShareTheGrab()
    {
        QStringList order;
        QHotkey first, second;
        connect(&first, &QHotkey::activated, this, [&] { order << "first"; });
        connect(&second, &QHotkey::activated, this, [&] { order << "second"; });
        first.setShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_Q), true);
        second.setShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_Q), true);
        QVERIFY(first.isRegistered() && second.isRegistered());
        KeyboardInjector keys;
        ctrlQ(keys);
        QTRY_COMPARE(order.size(), 2);
        QCOMPARE(order, QStringList({"second", "first"})); // the one registered last first

        QVERIFY(second.setRegistered(false));
        QCOMPARE(grabsHeldElsewhere(XK_q), 4);
        QVERIFY(first.setRegistered(false));
        QCOMPARE(grabsHeldElsewhere(XK_q), 0);
    }

    void grabHeldByAnotherClient()
    {
        QProcess holder;
        holder.start(QCoreApplication::applicationFilePath(), {"--hold", QString::number(XK_w)});
        QVERIFY(holder.waitForReadyRead(10000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("held 4"));

        QHotkey hotkey;
        QSignalSpy changed(&hotkey, &QHotkey::registeredChanged);
        QVERIFY(hotkey.setShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_W), false));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Failed to register hotkey\\. Error: BadAccess"));
        QVERIFY(!hotkey.setRegistered(true));
        QVERIFY(!hotkey.isRegistered());
        QCOMPARE(changed.count(), 0);

        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(10000));
        QVERIFY(hotkey.setRegistered(true)); // nothing of the failed attempt was left behind
        QVERIFY(hotkey.setRegistered(false));
    }

    void shortcutEdges()
    {
        QHotkey hotkey;
        QTest::ignoreMessage(QtWarningMsg,
                             "Keysequences with multiple shortcuts are not allowed! Only the first shortcut will be used!");
        QVERIFY(hotkey.setShortcut(QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_Q), QKeyCombination(Qt::Key_W)), false));
        QCOMPARE(hotkey.keyCode(), Qt::Key_Q);
        QCOMPARE(hotkey.modifiers(), Qt::KeyboardModifiers(Qt::ControlModifier));
        QCOMPARE(hotkey.nativeShortcut().modifier, 4u);
        QVERIFY(hotkey.nativeShortcut().isValid());

        QVERIFY(hotkey.setShortcut(QKeySequence(), false));
        QVERIFY(hotkey.shortcut().isEmpty());
        QVERIFY(!hotkey.nativeShortcut().isValid());

        hotkey.setShortcut(QKeySequence(Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier | Qt::Key_F5), false);
        QCOMPARE(hotkey.nativeShortcut().modifier, 1u | 8u | 64u);
        QVERIFY(hotkey.setShortcut(Qt::Key_unknown, Qt::ControlModifier, false));
        QCOMPARE(hotkey.keyCode(), Qt::Key_unknown);
        QVERIFY(!hotkey.setRegistered(true)); // nothing to grab

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Unable to map shortcut to native keys\\. Key:"));
        QVERIFY(!hotkey.setShortcut(Qt::Key_Launch0, Qt::NoModifier, false));
        QCOMPARE(hotkey.keyCode(), Qt::Key_unknown);

        QVERIFY(hotkey.setNativeShortcut(QHotkey::NativeShortcut(24, 4), false));
        QVERIFY(hotkey.shortcut().isEmpty());
        QCOMPARE(hotkey.nativeShortcut().key, 24u);
        QVERIFY(hotkey.setNativeShortcut(QHotkey::NativeShortcut(), false));
        QVERIFY(!hotkey.nativeShortcut().isValid());

        QVERIFY(QHotkey::NativeShortcut(1, 2) == QHotkey::NativeShortcut(1, 2));
        QVERIFY(QHotkey::NativeShortcut(0, 0) != QHotkey::NativeShortcut());
        QCOMPARE(qHash(QHotkey::NativeShortcut(0, 0)), qHash(QHotkey::NativeShortcut()));
    }

    void destroyingReleasesTheGrab()
    {
        auto* hotkey = new QHotkey(QKeySequence(Qt::ControlModifier | Qt::Key_Q), true);
        QVERIFY(hotkey->isRegistered());
        QSignalSpy changed(hotkey, &QHotkey::registeredChanged);
        QTest::ignoreMessage(QtDebugMsg, "Destroying QHotkey instance");
        delete hotkey;
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.at(1).at(0).toBool(), false);
        QCOMPARE(grabsHeldElsewhere(XK_q), 0);
    }

    void sentEventsDoNotFire()
    {
        QWindow window;
        window.resize(100, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QHotkey hotkey(QKeySequence(Qt::ControlModifier | Qt::Key_Q), true);
        QSignalSpy fired(&hotkey, &QHotkey::activated);
        XEvent ev{};
        ev.xkey.type = KeyPress;
        ev.xkey.display = XInputDisplay;
        ev.xkey.window = window.winId();
        ev.xkey.root = DefaultRootWindow(XInputDisplay);
        ev.xkey.keycode = XKeysymToKeycode(XInputDisplay, XK_q);
        ev.xkey.state = ControlMask;
        ev.xkey.same_screen = True;
        XSendEvent(XInputDisplay, window.winId(), True, KeyPressMask, &ev);
        XSync(XInputDisplay, False);
        QTest::qWait(300);
        QCOMPARE(fired.count(), 0);
    }

private:
    static void ctrlQ(KeyboardInjector& keys)
    {
        keys.press(XK_Control_L);
        keys.click(XK_q);
        keys.release(XK_Control_L);
    }
};

int main(int argc, char** argv)
{
    if (argc > 1 && (strcmp(argv[1], "--grab") == 0 || strcmp(argv[1], "--hold") == 0))
        return grabHelper(argc, argv);
    QGuiApplication app(argc, argv);
    TestHotkey test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_hotkey.moc"
