// The remote input handler on a real X server with two screens side by side: what an X client
// receives for the controller's messages, the access-right gate, and the launcher call over D-Bus.
#include <QtTest>

#include "businessService/devicecontroller.h"
#include "common/commondata.h"
#include "dbusConnect/loginaccountstatus.h"
#include "fakedesktopservices.h"
#include "nativeinput/inputinjector.h"
#include "xprobe.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QProcess>
#include <QScreen>

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>

namespace {

QJsonObject mouse(int event, int button, double px = 0.5, double py = 0.5)
{
    return {{"event", event}, {"button", button}, {"pos", QJsonArray{px, py}}};
}
QJsonObject wheelTurn(int amount, int orientation)
{
    QJsonObject o{{"event", 31}, {"amount", amount}};
    if (orientation)
        o.insert("orientation", orientation);
    return o;
}
QJsonObject key(int event, int k)
{
    return {{"event", event}, {"key", k}};
}

void useQtScreens(int index)
{
    QList<QRect> rects{QGuiApplication::primaryScreen()->geometry()};
    for (QScreen* s : QGuiApplication::screens())
        if (s != QGuiApplication::primaryScreen())
            rects << s->geometry();
    LoginAccountStatus::instance().setScreenRects(rects);
    LoginAccountStatus::instance().setScreenIndex(index);
}

void grant(ControlStatus role, int mode)
{
    CommonData::instance()->setControlStatus(role);
    CommonData::instance()->setSwitchMode(mode);
}

// Child mode "--move INDEX PX PY": one move message in a process of its own, so the device
// pixel ratio can differ (QT_SCALE_FACTOR) from the test's.
int moveChild(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    useQtScreens(atoi(argv[2]));
    grant(BeControlled, 1);
    DeviceController::instance()->handlerMouseMessage(mouse(5, 0, atof(argv[3]), atof(argv[4])));
    return 0;
}

QPoint pointer()
{
    QProcess p;
    p.start("xdotool", {"getmouselocation", "--shell"});
    p.waitForFinished(5000);
    QPoint pt(-1, -1);
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        if (line.startsWith("X="))
            pt.setX(line.mid(2).toInt());
        if (line.startsWith("Y="))
            pt.setY(line.mid(2).toInt());
    }
    return pt;
}

QJsonObject heldCheck(std::initializer_list<int> keys)
{
    QJsonArray list;
    for (int k : keys)
        list.append(k);
    return {{"msg", 14}, {"seq", 1}, {"keys", list}};
}

int count(const std::vector<ProbeEvent>& ev, int type)
{
    return int(std::count_if(ev.begin(), ev.end(), [&](const ProbeEvent& e) { return e.type == type; }));
}

} // namespace

class TestDeviceController : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(XInputDisplay);
        QCOMPARE(QGuiApplication::screens().size(), 2);
        QVERIFY(m_probe.ok());
        QVERIFY(m_services.start());
        MouseInjector().moveTo(700, 500);
        DeviceControlForwarder engineSide;
        engineSide.releaseAll(); // a session end before any input makes no controller
        QVERIFY(!DeviceController::existing());
        // Input while control is not granted makes no controller either, so the pointer stays.
        engineSide.handlerMouseMessage({{"event", 5}, {"pos", QJsonArray{0.5, 0.5}}});
        engineSide.handlerKeyboardMessage({{"event", 6}, {"key", int(Qt::Key_A)}});
        QVERIFY(!DeviceController::existing());
        QCOMPARE(pointer(), QPoint(700, 500));
        // Made, the controller still moves nothing for a partner without control; the start-up
        // move to the corner comes with the first message it injects.
        grant(BeControlled, 0);
        DeviceController::instance()->handlerMouseMessage({{"event", 5}, {"pos", QJsonArray{0.5, 0.5}}});
        QCOMPARE(pointer(), QPoint(700, 500));
        grant(BeControlled, 1);
        DeviceController::instance()->handlerMouseMessage({{"event", 31}, {"amount", 0}, {"orientation", 2}});
        QCOMPARE(pointer(), QPoint(0, 0));
    }

    void init()
    {
        // Each test starts with the pause of the last one's input over.
        if (DeviceController* dc = DeviceController::existing())
            QTRY_VERIFY_WITH_TIMEOUT(!dc->hasPendingInput() && !dc->pauseRunning(), 10000);
        useQtScreens(0);
        grant(BeControlled, 1);
        m_probe.clear();
    }

    void pointerPosition_data()
    {
        QTest::addColumn<QString>("scale");
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("px");
        QTest::addColumn<double>("py");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("first screen centre") << "1" << 0 << 0.5 << 0.5 << QPoint(960, 540);
        QTest::newRow("second screen centre") << "1" << 1 << 0.5 << 0.5 << QPoint(2880, 540);
        QTest::newRow("second screen origin") << "1" << 1 << 0.0 << 0.0 << QPoint(1920, 0);
        QTest::newRow("second screen ratio 2") << "2" << 1 << 0.25 << 0.75 << QPoint(2400, 810);
        QTest::newRow("first screen ratio 2") << "2" << 0 << 0.999 << 0.5 << QPoint(1918, 540);
        QTest::newRow("no screen chosen") << "1" << -1 << 0.5 << 0.5 << QPoint(0, 0);
        QTest::newRow("index beyond list") << "1" << 5 << 0.5 << 0.5 << QPoint(0, 0);
    }
    void pointerPosition()
    {
        QFETCH(QString, scale);
        QFETCH(int, index);
        QFETCH(double, px);
        QFETCH(double, py);
        QFETCH(QPoint, expected);
        MouseInjector().moveTo(123, 45);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_SCALE_FACTOR", scale);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--move", QString::number(index), QString::number(px), QString::number(py)});
        QVERIFY(child.waitForFinished(20000));
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(pointer(), expected);
    }

    void pressAtOriginRefused()
    {
        DeviceController* dc = DeviceController::instance();
        QTest::ignoreMessage(QtWarningMsg, "Invalid mouse position (0,0)");
        dc->handlerMouseMessage(mouse(2, 1, 0.0, 0.0));
        QCOMPARE(count(take(), ButtonPress), 0);
        dc->handlerMouseMessage(mouse(2, 1, 0.0, 1.0 / 1080)); // (0, 1) is a real position
        dc->handlerMouseMessage(mouse(3, 1, 0.0, 1.0 / 1080));
        const auto ev = take();
        QCOMPARE(ev.size(), size_t(2));
        QCOMPARE(ev[0].type, ButtonPress);
        QCOMPARE(QPoint(ev[0].x, ev[0].y), QPoint(0, 1));
    }

    void buttonsAndDoubleClick()
    {
        DeviceController* dc = DeviceController::instance();
        dc->handlerMouseMessage(mouse(5, 0, 0.25, 0.25));
        dc->handlerMouseMessage(mouse(4, 2)); // double click: where the pointer is, no move
        dc->handlerMouseMessage(mouse(2, 4, 0.5, 0.5));
        dc->handlerMouseMessage(mouse(3, 4, 0.5, 0.5));
        QTest::ignoreMessage(QtWarningMsg, "Ignoring unsupported mouse button: QFlags<Qt::MouseButton>(BackButton|XButton1|ExtraButton1)");
        dc->handlerMouseMessage(mouse(2, 8, 0.5, 0.5));
        QTest::ignoreMessage(QtWarningMsg, "Ignoring unsupported mouse button: QFlags<Qt::MouseButton>(NoButton)");
        dc->handlerMouseMessage(QJsonObject{{"event", 2}, {"pos", QJsonArray{0.5, 0.5}}});
        const auto ev = take();
        QCOMPARE(ev.size(), size_t(4));
        QCOMPARE(ev[0].button, 3u);
        QCOMPARE(ev[1].button, 3u);
        QCOMPARE(QPoint(ev[0].x, ev[0].y), QPoint(480, 270));
        QCOMPARE(ev[2].button, 2u);
        QCOMPARE(QPoint(ev[2].x, ev[2].y), QPoint(960, 540));
    }

    void wheel_data()
    {
        QTest::addColumn<QJsonObject>("message");
        QTest::addColumn<unsigned int>("button");
        QTest::addColumn<int>("clicks");
        QTest::newRow("up") << wheelTurn(3, 2) << 4u << 3;
        QTest::newRow("down, no orientation") << wheelTurn(-3, 0) << 5u << 3;
        QTest::newRow("left") << wheelTurn(-3, 1) << 6u << 3;
        QTest::newRow("right") << wheelTurn(2, 1) << 7u << 2;
        QTest::newRow("zero") << wheelTurn(0, 2) << 0u << 0;
        QTest::newRow("no amount") << QJsonObject{{"event", 31}, {"button", 4}, {"pos", QJsonArray{0.5, 0.5}}} << 0u << 0;
        QTest::newRow("huge amount clamped") << wheelTurn(50000000, 2) << 4u << 100;
        QTest::newRow("huge negative clamped") << wheelTurn(-50000000, 1) << 6u << 100;
    }
    void wheel()
    {
        QFETCH(QJsonObject, message);
        QFETCH(unsigned int, button);
        QFETCH(int, clicks);
        DeviceController::instance()->handlerMouseMessage(message);
        const auto ev = take();
        QCOMPARE(count(ev, ButtonPress), clicks);
        QCOMPARE(count(ev, ButtonRelease), clicks);
        for (const ProbeEvent& e : ev)
            QCOMPARE(e.button, button);
    }

    // Each key alone, on the US layout: what a client receives for it (a symbol at the level
    // that carries it, the Shift for that level set for the press only).
    void keyTable_data()
    {
        QTest::addColumn<int>("qtKey");
        QTest::addColumn<int>("keysym");
        QTest::newRow("A") << int(Qt::Key_A) << XK_a;
        QTest::newRow("Z") << int(Qt::Key_Z) << XK_z;
        QTest::newRow("5") << int(Qt::Key_5) << XK_5;
        QTest::newRow("F1") << int(Qt::Key_F1) << XK_F1;
        QTest::newRow("F12") << int(Qt::Key_F12) << XK_F12;
        QTest::newRow("F13") << int(Qt::Key_F13) << XK_F13;
        QTest::newRow("Exclam") << int(Qt::Key_Exclam) << XK_exclam;
        QTest::newRow("ParenRight") << int(Qt::Key_ParenRight) << XK_parenright;
        QTest::newRow("Plus") << int(Qt::Key_Plus) << XK_plus;
        QTest::newRow("Asterisk") << int(Qt::Key_Asterisk) << XK_asterisk;
        QTest::newRow("Question") << int(Qt::Key_Question) << XK_question;
        QTest::newRow("QuoteLeft") << int(Qt::Key_QuoteLeft) << XK_grave;
        QTest::newRow("AsciiTilde") << int(Qt::Key_AsciiTilde) << XK_asciitilde;
        QTest::newRow("Enter") << int(Qt::Key_Enter) << XK_KP_Enter;
        QTest::newRow("Return") << int(Qt::Key_Return) << XK_Return;
        QTest::newRow("PageUp") << int(Qt::Key_PageUp) << XK_Prior;
        QTest::newRow("Colon") << int(Qt::Key_Colon) << XK_colon;
        QTest::newRow("AltGr") << int(Qt::Key_AltGr) << XK_ISO_Level3_Shift;
        QTest::newRow("NumLock none") << int(Qt::Key_NumLock) << 0;
        QTest::newRow("unknown none") << int(Qt::Key_unknown) << 0;
    }
    void keyTable()
    {
        QFETCH(int, qtKey);
        QFETCH(int, keysym);
        DeviceController* dc = DeviceController::instance();
        dc->handlerKeyboardMessage(key(6, qtKey));
        dc->handlerKeyboardMessage(key(7, qtKey));
        const auto ev = take();
        if (!keysym) {
            QCOMPARE(ev.size(), size_t(0));
            return;
        }
        QCOMPARE(typedKeys(ev, !IsModifierKey(keysym)), std::vector<unsigned long>{(unsigned long)keysym});
        QCOMPARE(count(ev, KeyPress), count(ev, KeyRelease));
        QVERIFY(nothingPressed());
    }

    // The partner's keys as a helper on one layout sends them, typed here on another: what a
    // client receives is what the helper meant. Modifiers travel as their own key messages.
    void layouts_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QList<int>>("keys"); // presses; a negative value is that key's release
        QTest::addColumn<QList<int>>("typed");
        const int shift = Qt::Key_Shift, altGr = Qt::Key_AltGr;
        QTest::newRow("de->us slash, Shift+7") << "us" << QList<int>{shift, '/', -'/', -shift} << QList<int>{XK_slash};
        QTest::newRow("de->us at, AltGr+Q") << "us" << QList<int>{altGr, '@', -'@', -altGr} << QList<int>{XK_at};
        QTest::newRow("de->us a umlaut, then with Shift")
            << "us" << QList<int>{0xc4, -0xc4, shift, 0xc4, -0xc4, -shift} << QList<int>{XK_adiaeresis, XK_Adiaeresis};
        QTest::newRow("de->us euro, AltGr+E") << "us" << QList<int>{altGr, 0x20ac, -0x20ac, -altGr} << QList<int>{XK_EuroSign};
        QTest::newRow("de->us brace, AltGr+7") << "us" << QList<int>{altGr, '{', -'{', -altGr} << QList<int>{XK_braceleft};
        QTest::newRow("Shift held over a symbol, then a letter")
            << "us" << QList<int>{shift, '/', -'/', 'A', -'A', -shift} << QList<int>{XK_slash, XK_A};
        QTest::newRow("us->de slash") << "de" << QList<int>{'/', -'/'} << QList<int>{XK_slash};
        QTest::newRow("us->de at, Shift+2") << "de" << QList<int>{shift, '@', -'@', -shift} << QList<int>{XK_at};
        QTest::newRow("us->de brace, Shift+[") << "de" << QList<int>{shift, '{', -'{', -shift} << QList<int>{XK_braceleft};
        QTest::newRow("us->de y, z") << "de" << QList<int>{'Y', -'Y', 'Z', -'Z'} << QList<int>{XK_y, XK_z};
        QTest::newRow("de->de euro, AltGr+E") << "de" << QList<int>{altGr, 0x20ac, -0x20ac, -altGr} << QList<int>{XK_EuroSign};
        QTest::newRow("de dead circumflex, e")
            << "de" << QList<int>{Qt::Key_Dead_Circumflex, -Qt::Key_Dead_Circumflex, 'E', -'E'}
            << QList<int>{XK_dead_circumflex, XK_e};
        QTest::newRow("fr->de dead diaeresis (Shift), a")
            << "de" << QList<int>{shift, Qt::Key_Dead_Diaeresis, -Qt::Key_Dead_Diaeresis, -shift, 'A', -'A'}
            << QList<int>{XK_dead_diaeresis, XK_a};
        QTest::newRow("us->fr ampersand, 1, q")
            << "fr" << QList<int>{'&', -'&', shift, '!', -'!', -shift, '1', -'1', 'Q', -'Q'}
            << QList<int>{XK_ampersand, XK_exclam, XK_1, XK_q};
        QTest::newRow("fr->us 1 typed with Shift") << "us" << QList<int>{shift, '1', -'1', -shift} << QList<int>{XK_1};
    }
    void layouts()
    {
        QFETCH(QString, layout);
        QFETCH(QList<int>, keys);
        QFETCH(QList<int>, typed);
        setLayout(layout);
        DeviceController* dc = DeviceController::instance();
        for (int k : keys)
            dc->handlerKeyboardMessage(key(k > 0 ? 6 : 7, std::abs(k)));
        const auto ev = take();
        setLayout("us");
        QCOMPARE(typedKeys(ev, true), std::vector<unsigned long>(typed.begin(), typed.end()));
        QVERIFY(nothingPressed());
    }

    // Shortcuts keep their modifiers: Control and Alt stay down over the key, and a letter
    // typed with Control on a layout with another letter there is still that letter.
    void shortcuts()
    {
        setLayout("de");
        DeviceController* dc = DeviceController::instance();
        for (int k : {int(Qt::Key_Control), int('Z'), -int('Z'), -int(Qt::Key_Control), int(Qt::Key_Alt),
                      int(Qt::Key_F4), -int(Qt::Key_F4), -int(Qt::Key_Alt)})
            dc->handlerKeyboardMessage(key(k > 0 ? 6 : 7, std::abs(k)));
        const auto ev = take();
        setLayout("us");
        std::vector<ProbeEvent> presses;
        for (const ProbeEvent& e : ev)
            if (e.type == KeyPress && !IsModifierKey(e.typed))
                presses.push_back(e);
        QCOMPARE(presses.size(), size_t(2));
        QCOMPARE(presses[0].typed, (unsigned long)XK_z);
        QVERIFY(presses[0].state & ControlMask);
        QCOMPARE(presses[1].typed, (unsigned long)XK_F4);
        QVERIFY(presses[1].state & Mod1Mask);
        QVERIFY(nothingPressed());
    }

    // A symbol the layout lacks gets a spare keycode while the partner has control; leaving
    // control gives it back, and a key still held then goes up.
    void spareKeyGoesBackWithControl()
    {
        DeviceController* dc = DeviceController::instance();
        dc->handlerKeyboardMessage(key(6, 0x20ac));
        const auto ev = take();
        QCOMPARE(typedKeys(ev, false), std::vector<unsigned long>{XK_EuroSign});
        QVERIFY(XKeysymToKeycode(XInputDisplay, XK_EuroSign) != 0);
        dc->releaseHeldInput();
        QVERIFY(nothingPressed());
        // A client that reads the keymap now finds no key for it.
        Display* fresh = XOpenDisplay(nullptr);
        QCOMPARE(int(XKeysymToKeycode(fresh, XK_EuroSign)), 0);
        XCloseDisplay(fresh);
    }

    // The partner's repeats are the only ones: a key held past the X server's repeat delay has
    // typed once, and each repeat from the partner once more. From a controller that sends input
    // checks the key is let go once they stop; from one that sends none it stays down.
    void heldKeyRepeatsOnlyAsSent_data()
    {
        QTest::addColumn<bool>("checks");
        QTest::newRow("controller sending checks") << true;
        QTest::newRow("controller sending none") << false;
    }
    void heldKeyRepeatsOnlyAsSent()
    {
        QFETCH(bool, checks);
        DeviceController* dc = DeviceController::instance();
        dc->releaseHeldInput();
        dc->handlerKeyboardMessage(key(6, Qt::Key_X));
        if (checks)
            dc->handlerHeldMessage(heldCheck({Qt::Key_X}));
        // Past the X server's repeat delay (660 ms) and the silence.
        QTest::qWait(1000);
        QCOMPARE(nothingPressed(), checks);
        dc->handlerKeyboardMessage(key(6, Qt::Key_X));
        dc->handlerKeyboardMessage(key(7, Qt::Key_X));
        const auto ev = take();
        QCOMPARE(typedKeys(ev, false), (std::vector<unsigned long>{XK_x, XK_x}));
        QVERIFY(nothingPressed());
    }

    // A button held here is let go once the checks stop, as a key is, from a controller whose
    // checks name its buttons (it sends them while one is held); from one whose checks do not
    // (they come only while keys are held), or that sends none, a drag held still stays down.
    // The controller's own release later is the only one its client sees as such.
    void heldButtonLetGoAfterSilence_data()
    {
        QTest::addColumn<int>("checks"); // 0 none, 1 of keys only, 2 naming buttons
        QTest::addColumn<bool>("letGo");
        QTest::newRow("checks naming buttons") << 2 << true;
        QTest::newRow("checks of keys only") << 1 << false;
        QTest::newRow("no checks") << 0 << false;
    }
    void heldButtonLetGoAfterSilence()
    {
        QFETCH(int, checks);
        QFETCH(bool, letGo);
        DeviceController* dc = DeviceController::instance();
        dc->releaseHeldInput();
        dc->handlerMouseMessage(mouse(2, Qt::LeftButton, 0.5, 0.5));
        if (checks == 2)
            dc->handlerHeldMessage({{"msg", 14}, {"seq", 1}, {"keys", QJsonArray()}, {"buttons", QJsonArray{1}}});
        else if (checks == 1)
            dc->handlerHeldMessage(heldCheck({}));
        MouseInjector buttons;
        if (letGo) {
            QTRY_VERIFY_WITH_TIMEOUT(!buttons.isPressed(MouseLeft), 5000);
        } else {
            QTest::qWait(1000); // past the silence
            QVERIFY(buttons.isPressed(MouseLeft));
        }
        dc->handlerMouseMessage(mouse(3, Qt::LeftButton, 0.5, 0.5));
        const auto ev = take();
        QCOMPARE(count(ev, ButtonPress), 1);
        QVERIFY(!buttons.isPressed(MouseLeft));
    }

    // Shift let go for the silence goes down again with the next check that names it.
    void modifierHeldAgainWithTheNextCheck()
    {
        DeviceController* dc = DeviceController::instance();
        dc->handlerKeyboardMessage(key(6, Qt::Key_Shift));
        dc->handlerHeldMessage(heldCheck({Qt::Key_Shift}));
        QTRY_VERIFY_WITH_TIMEOUT(nothingPressed(), 5000);
        dc->handlerHeldMessage(heldCheck({Qt::Key_Shift}));
        dc->handlerKeyboardMessage(key(6, Qt::Key_A));
        dc->handlerKeyboardMessage(key(7, Qt::Key_A));
        dc->handlerKeyboardMessage(key(7, Qt::Key_Shift));
        const auto ev = take();
        QCOMPARE(typedKeys(ev, true), std::vector<unsigned long>{XK_A});
        QVERIFY(nothingPressed());
        dc->releaseHeldInput();
    }

    void shiftedSymbol()
    {
        DeviceController* dc = DeviceController::instance();
        dc->handlerKeyboardMessage(key(6, Qt::Key_Shift));
        dc->handlerKeyboardMessage(key(6, Qt::Key_Exclam));
        dc->handlerKeyboardMessage(key(7, Qt::Key_Exclam));
        dc->handlerKeyboardMessage(key(7, Qt::Key_Shift));
        const auto ev = take();
        QCOMPARE(ev.size(), size_t(4));
        QCOMPARE(ev[1].keysym, (unsigned long)XK_1);
        QVERIFY(ev[1].state & ShiftMask);
    }

    void controlQNotTyped()
    {
        DeviceController* dc = DeviceController::instance();
        dc->handlerKeyboardMessage(key(6, Qt::Key_Control));
        dc->handlerKeyboardMessage(key(6, Qt::Key_Q));
        dc->handlerKeyboardMessage(key(7, Qt::Key_Q));
        dc->handlerKeyboardMessage(key(7, Qt::Key_Control));
        dc->handlerKeyboardMessage(key(6, Qt::Key_Q)); // Control is up again: typed
        dc->handlerKeyboardMessage(key(7, Qt::Key_Q));
        // The Q release is injected too, but the server drops a release of a key that is up.
        const auto ev = take();
        const std::pair<int, unsigned long> expected[] = {{KeyPress, XK_Control_L}, {KeyRelease, XK_Control_L},
                                                          {KeyPress, XK_q}, {KeyRelease, XK_q}};
        QCOMPARE(ev.size(), std::size(expected));
        for (size_t i = 0; i < ev.size(); ++i) {
            QCOMPARE(ev[i].type, expected[i].first);
            QCOMPARE(ev[i].keysym, expected[i].second);
        }
        QVERIFY(!(ev[2].state & ControlMask));
    }

    void metaOpensLauncher()
    {
        m_services.clearCalls();
        DeviceController* dc = DeviceController::instance();
        dc->handlerKeyboardMessage(key(6, Qt::Key_Meta));
        dc->handlerKeyboardMessage(key(7, Qt::Key_Meta));
        QCOMPARE(take().size(), size_t(0));
        QCOMPARE(m_services.callsTo("Show", "org.nimbra.orlet.Launcher1").size(), 1);
    }

    void gate_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<int>("mode");
        QTest::newRow("view mode") << int(BeControlled) << 0;
        QTest::newRow("controller") << int(Controlling) << 1;
        QTest::newRow("no session") << int(ControlNone) << 1;
    }
    void gate()
    {
        QFETCH(int, role);
        QFETCH(int, mode);
        grant(ControlStatus(role), mode);
        m_services.clearCalls();
        DeviceController* dc = DeviceController::instance();
        MouseInjector().moveTo(10, 10);
        m_probe.clear();
        QTest::ignoreMessage(QtWarningMsg, "Remote control not granted, dropping mouse message");
        dc->handlerMouseMessage(mouse(5, 0, 0.5, 0.5));
        QTest::ignoreMessage(QtWarningMsg, "Remote control not granted, dropping mouse message");
        dc->handlerMouseMessage(mouse(2, 1, 0.5, 0.5));
        QTest::ignoreMessage(QtWarningMsg, "Remote control not granted, dropping mouse message");
        dc->handlerMouseMessage(wheelTurn(3, 2));
        QTest::ignoreMessage(QtWarningMsg, "Remote control not granted, dropping keyboard message");
        dc->handlerKeyboardMessage(key(6, Qt::Key_A));
        QTest::ignoreMessage(QtWarningMsg, "Remote control not granted, dropping keyboard message");
        dc->handlerKeyboardMessage(key(6, Qt::Key_Meta));
        QCOMPARE(take(true).size(), size_t(0));
        QCOMPARE(pointer(), QPoint(10, 10));
        QCOMPARE(m_services.callsTo("Show").size(), 0);
    }

    void sessionEndReleasesHeldInput()
    {
        DeviceController* dc = DeviceController::instance();
        dc->handlerKeyboardMessage(key(6, Qt::Key_Control));
        dc->handlerKeyboardMessage(key(6, Qt::Key_A));
        dc->handlerMouseMessage(mouse(2, 2, 0.5, 0.5));
        take();
        KeyboardInjector keys;
        MouseInjector buttons;
        QVERIFY(keys.isPressed(XK_a) && keys.isPressed(XK_Control_L));
        QVERIFY(buttons.isPressed(MouseRight));

        grant(ControlNone, 0);
        DeviceControlForwarder engineSide; // what the engine calls when the peer connection ends
        engineSide.releaseAll();
        QVERIFY(!keys.isPressed(XK_a));
        QVERIFY(!keys.isPressed(XK_Control_L));
        QVERIFY(!buttons.isPressed(MouseRight));
        auto ev = m_probe.take();
        QCOMPARE(count(ev, KeyRelease), 2);
        QCOMPARE(count(ev, ButtonRelease), 1);

        dc->releaseHeldInput(); // nothing left: nothing sent
        QCOMPARE(take().size(), size_t(0));
        grant(BeControlled, 1);
        dc->handlerKeyboardMessage(key(6, Qt::Key_Q)); // the Control state went with the session
        dc->handlerKeyboardMessage(key(7, Qt::Key_Q));
        ev = take();
        QCOMPARE(ev.size(), size_t(2));
        QCOMPARE(ev[0].keysym, (unsigned long)XK_q);
    }

    // The pause after a press holds back what follows, in order, without blocking the caller
    // (the GUI thread, which also captures and reads the data channel).
    void pauseDoesNotBlock()
    {
        DeviceController* dc = DeviceController::instance();
        dc->handlerMouseMessage(mouse(2, 1, 0.25, 0.25));
        dc->handlerMouseMessage(mouse(5, 0, 0.75, 0.75));
        dc->handlerMouseMessage(mouse(3, 1, 0.75, 0.75));
        dc->handlerMouseMessage(mouse(5, 0, 0.5, 0.5));
        // The calls returned within the press's pause: only the press is in, the rest waits.
        QVERIFY(dc->hasPendingInput());
        std::vector<ProbeEvent> ev = m_probe.take(true);
        QCOMPARE(count(ev, ButtonPress), 1);
        QCOMPARE(count(ev, ButtonRelease), 0);
        for (const ProbeEvent& e : take(true))
            ev.push_back(e);
        QCOMPARE(pointer(), QPoint(960, 540));
        std::vector<std::pair<int, QPoint>> seen;
        for (const ProbeEvent& e : ev) {
            // A release moves to where the pointer already is, which may report the place again.
            if (seen.empty() || seen.back() != std::pair(e.type, QPoint(e.x, e.y)))
                seen.emplace_back(e.type, QPoint(e.x, e.y));
        }
        const std::vector<std::pair<int, QPoint>> expected{{ButtonPress, {480, 270}}, {MotionNotify, {1440, 810}},
            {ButtonRelease, {1440, 810}}, {MotionNotify, {960, 540}}};
        // Motion before the press (the pointer reaching its place) is not what this is about.
        while (!seen.empty() && seen.front().first == MotionNotify)
            seen.erase(seen.begin());
        QCOMPARE(seen, expected);
    }

    void badMessages()
    {
        DeviceController* dc = DeviceController::instance();
        QTest::ignoreMessage(QtWarningMsg, "Received empty mouse message");
        dc->handlerMouseMessage({});
        QTest::ignoreMessage(QtWarningMsg, "Received empty keyboard message");
        dc->handlerKeyboardMessage({});
        QTest::ignoreMessage(QtWarningMsg, "Unknown mouse event type: QEvent::KeyPress");
        dc->handlerMouseMessage(mouse(6, 1));
        QTest::ignoreMessage(QtWarningMsg, "Unknown keyboard event type: QEvent::MouseButtonPress");
        dc->handlerKeyboardMessage(key(2, Qt::Key_A));
        // Wrong types read as 0: a press at "pos" strings is at (0, 0) and refused.
        QTest::ignoreMessage(QtWarningMsg, "Invalid mouse position (0,0)");
        dc->handlerMouseMessage({{"event", 2}, {"button", 1}, {"pos", "x"}});
        QCOMPARE(take().size(), size_t(0));
    }

private:
    // What the server delivered once every message handed over so far has been injected (input
    // after a key or button waits out that event's pause).
    std::vector<ProbeEvent> take(bool withMotion = false)
    {
        DeviceController* dc = DeviceController::existing();
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!dc || !dc->hasPendingInput(), 10000); }();
        return m_probe.take(withMotion);
    }

    // The key presses a client saw, as it read them; modifier keys left out when asked.
    static std::vector<unsigned long> typedKeys(const std::vector<ProbeEvent>& ev, bool withoutModifiers)
    {
        std::vector<unsigned long> out;
        for (const ProbeEvent& e : ev)
            if (e.type == KeyPress && !(withoutModifiers && IsModifierKey(e.typed)))
                out.push_back(e.typed);
        return out;
    }
    static bool nothingPressed()
    {
        char keys[32] = {};
        XQueryKeymap(XInputDisplay, keys);
        return std::all_of(std::begin(keys), std::end(keys), [](char c) { return c == 0; });
    }
    static void setLayout(const QString& layout)
    {
        QCOMPARE(QProcess::execute("setxkbmap", {layout}), 0);
    }

    XProbe m_probe;
    FakeDesktopServices m_services;
};

int main(int argc, char** argv)
{
    if (argc == 5 && strcmp(argv[1], "--move") == 0)
        return moveChild(argc, argv);
    QGuiApplication app(argc, argv);
    TestDeviceController test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_devicecontroller.moc"
