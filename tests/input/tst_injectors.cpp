// XTest injectors against a real X server: what a test X client receives.
#include <QtTest>

#include "nativeinput/inputinjector.h"
#include "xprobe.h"

#include <X11/keysym.h>

class TestInjectors : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(XInputDisplay, "the library's display did not open");
        QVERIFY(m_probe.ok());
    }
    void init() { m_probe.clear(); }

    void buttonsAndPosition()
    {
        MouseInjector mouse;
        mouse.moveTo(300, 200);
        QCOMPARE(mouse.pointerPosition(), ScreenPoint(300, 200));
        mouse.press(MouseLeft);
        QVERIFY(mouse.isPressed(MouseLeft));
        QVERIFY(!mouse.isPressed(MouseMiddle));
        QVERIFY(!mouse.isPressed(MouseRight));
        std::unordered_map<int, bool> states;
        QVERIFY(mouse.buttonStates(states));
        const std::unordered_map<int, bool> expected{{0, true}, {1, false}, {2, false}, {3, false}, {4, false}};
        QVERIFY(states == expected);
        mouse.release(MouseLeft);
        mouse.click(MouseMiddle);
        mouse.click(MouseRight);
        mouse.press(MouseX1); // no event, no XTest use
        mouse.press(7);       // no event
        const auto ev = m_probe.take();
        QCOMPARE(ev.size(), size_t(6));
        const unsigned int buttons[] = {1, 1, 2, 2, 3, 3};
        for (size_t i = 0; i < ev.size(); ++i) {
            QCOMPARE(ev[i].type, i % 2 ? ButtonRelease : ButtonPress);
            QCOMPARE(ev[i].button, buttons[i]);
            QCOMPARE(ev[i].x, 300);
        }
    }

    void wheel_data()
    {
        QTest::addColumn<bool>("vertical");
        QTest::addColumn<int>("amount");
        QTest::addColumn<unsigned int>("button");
        QTest::newRow("up 3") << true << 3 << 4u;
        QTest::newRow("down 2") << true << -2 << 5u;
        QTest::newRow("left 1") << false << -1 << 6u;
        QTest::newRow("right 4") << false << 4 << 7u;
        QTest::newRow("zero") << true << 0 << 0u;
    }
    void wheel()
    {
        QFETCH(bool, vertical);
        QFETCH(int, amount);
        QFETCH(unsigned int, button);
        MouseInjector mouse;
        if (vertical)
            mouse.scrollVertical(amount);
        else
            mouse.scrollHorizontal(amount);
        const auto ev = m_probe.take();
        QCOMPARE(ev.size(), size_t(2 * std::abs(amount)));
        for (size_t i = 0; i < ev.size(); ++i) {
            QCOMPARE(ev[i].button, button);
            QCOMPARE(ev[i].type, i % 2 ? ButtonRelease : ButtonPress);
        }
    }

    void keys()
    {
        KeyboardInjector keys;
        keys.press(XK_Control_L);
        QVERIFY(keys.isPressed(XK_Control_L));
        std::unordered_map<int, bool> states;
        QVERIFY(keys.keyStates(states));
        QCOMPARE(states.size(), size_t(103));
        QVERIFY(states.at(XK_Control_L));
        QVERIFY(!states.at(XK_a));
        keys.release(XK_Control_L);
        QVERIFY(!keys.isPressed(XK_Control_L));
        keys.click(XK_F5);
        keys.press(0x1234567); // no keycode: nothing sent
        const auto ev = m_probe.take();
        QCOMPARE(ev.size(), size_t(4));
        QCOMPARE(ev[0].keysym, (unsigned long)XK_Control_L);
        QCOMPARE(ev[2].keysym, (unsigned long)XK_F5);
        QCOMPARE(ev[3].type, KeyRelease);
    }

    void sequenceReplay()
    {
        KeyboardInjector keys;
        QVERIFY(keys.typeSequence("+(hi){TAB}"));
        QVERIFY(!keys.typeSequence("x("));
        const auto ev = m_probe.take();
        const unsigned long order[] = {XK_Shift_L, XK_h, XK_h, XK_i, XK_i, XK_Shift_L, XK_Tab, XK_Tab};
        QCOMPARE(ev.size(), std::size(order));
        for (size_t i = 0; i < ev.size(); ++i)
            QCOMPARE(ev[i].keysym, order[i]);
        QVERIFY(ev[1].state & ShiftMask);
        QVERIFY(!(ev[6].state & ShiftMask));
    }

private:
    XProbe m_probe;
};

QTEST_GUILESS_MAIN(TestInjectors)
#include "tst_injectors.moc"
