// Value types, pause generator and key-sequence compiler of the native input library, plus what
// the injectors do without a display (this test runs with none).
#include "nativeinput/inputinjector.h"
#include "nativeinput/keysequence.h"
#include "nativeinput/monotonictimer.h"
#include "nativeinput/screenrect.h"

#include <QtTest>

#include <X11/keysym.h>

Q_DECLARE_METATYPE(ScreenRect)

namespace {
using Events = std::vector<KeyEvent>;
KeyEvent dn(int k) { return {true, k}; }
KeyEvent up(int k) { return {false, k}; }
}
Q_DECLARE_METATYPE(Events)

class TestNativeValues : public QObject
{
    Q_OBJECT
private slots:
    void pointAndSize()
    {
        QVERIFY((ScreenPoint(3, 4) + ScreenPoint(1, -1)) == ScreenPoint(4, 3));
        QVERIFY(-ScreenPoint(3, 4) == ScreenPoint(-3, -4));
        QVERIFY(ScreenPoint(0, 0).isNull());
        QVERIFY(!ScreenPoint(0, 1).isNull());
        QVERIFY(ScreenSize(0, 5).isEmpty() && !ScreenSize(0, 5).isNull());
        QVERIFY(ScreenSize(0, 0).isEmpty() && ScreenSize(0, 0).isNull());
        QVERIFY(!ScreenSize(-1, 2).isEmpty() && !ScreenSize(-1, 2).isNull());
        ScreenPoint wrap(INT_MAX, 0);
        wrap += ScreenPoint(1, 0);
        QCOMPARE(wrap.x, INT_MIN);
    }

    void rectTests()
    {
        ScreenRect neg(10, 10, -5, 5);
        QVERIFY(neg.contains(7, 12));
        neg.normalize();
        QVERIFY(neg == ScreenRect(5, 10, 5, 5));

        const ScreenRect r(0, 0, 10, 10);
        QVERIFY(r.contains(10, 5, true));
        QVERIFY(!r.contains(10, 5, false));
        QVERIFY(r.contains(ScreenRect(2, 2, 3, 3), false));
        QVERIFY(!r.contains(ScreenRect(0, 0, 0, 0)));
        QVERIFY(r.intersects(ScreenRect(10, 0, 5, 5), true));
        QVERIFY(!r.intersects(ScreenRect(10, 0, 5, 5), false));
        QVERIFY(ScreenRect(0, 0, 0, 5).isEmpty());
        QVERIFY(r.intersects(ScreenRect(5, 0, 0, 5)));
        QVERIFY(!r.intersects(ScreenRect(5, 5, 0, 0)));

        QCOMPARE(ScreenRect(0, 0, 5, 5).center(), ScreenPoint(2, 2));
        QCOMPARE(ScreenRect(0, 0, -5, -5).center(), ScreenPoint(-2, -2));
        ScreenRect e(1, 2, 3, 4);
        e.setRight(10);
        QVERIFY(e == ScreenRect(1, 2, 9, 4));
    }

    void unitedAndIntersected_data()
    {
        QTest::addColumn<ScreenRect>("a");
        QTest::addColumn<ScreenRect>("b");
        QTest::addColumn<ScreenRect>("united");
        QTest::addColumn<ScreenRect>("intersected");
        QTest::newRow("zero rect position ignored") << ScreenRect(100, 100, 0, 0) << ScreenRect(0, 0, 10, 10)
                                                    << ScreenRect(0, 0, 10, 10) << ScreenRect();
        QTest::newRow("touching edge") << ScreenRect(0, 0, 10, 10) << ScreenRect(10, 0, 5, 5)
                                       << ScreenRect(0, 0, 15, 10) << ScreenRect(10, 0, 0, 5);
        QTest::newRow("apart") << ScreenRect(0, 0, 10, 10) << ScreenRect(11, 0, 5, 5)
                               << ScreenRect(0, 0, 16, 10) << ScreenRect();
        QTest::newRow("zero width takes part") << ScreenRect(0, 0, 0, 5) << ScreenRect(2, 2, 2, 2)
                                               << ScreenRect(0, 0, 4, 5) << ScreenRect();
        QTest::newRow("negative normalized") << ScreenRect(10, 10, -10, -10) << ScreenRect(5, 5, 10, 10)
                                             << ScreenRect(0, 0, 15, 15) << ScreenRect(5, 5, 5, 5);
    }
    void unitedAndIntersected()
    {
        QFETCH(ScreenRect, a);
        QFETCH(ScreenRect, b);
        QFETCH(ScreenRect, united);
        QFETCH(ScreenRect, intersected);
        QVERIFY((a | b) == united);
        QVERIFY((a & b) == intersected);
    }

    void monotonicTimer()
    {
        MonotonicTimer fresh;
        QCOMPARE(fresh.elapsed(), 0);
        QVERIFY(fresh.hasExpired(1000000));
        QCOMPARE(fresh.stop(), 0);
        MonotonicTimer started;
        started.start();
        QVERIFY(started.isStarted());
        QVERIFY(!started.hasExpired(-1)); // a negative timeout never expires
        QVERIFY(started < fresh);
        QVERIFY(!(fresh < started));
        MonotonicTimer other;
        QVERIFY(other == fresh && other <= fresh && other >= fresh);
        started.stop();
        QVERIFY(!started.isStarted());
        QCOMPARE(MonotonicTimer().restart(), 0);
    }

    void delayRange()
    {
        DelayRange same(5, 5);
        QCOMPARE(same.randomValue(), 5);
        DelayRange inverted(10, 5);
        QCOMPARE(inverted.randomValue(), 10);
        DelayRange zero(40, 90);
        zero.seed = 0;
        QCOMPARE(zero.randomValue(), 85);
        DelayRange many(40, 90);
        for (int i = 0; i < 1000; ++i) {
            const int v = many.randomValue();
            QVERIFY(v >= 40 && v < 90);
        }
        QVERIFY(IntRange(1, 5).contains(5, true) && !IntRange(1, 5).contains(5, false));
    }

    void compileSequence_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<Events>("events");
        const int a = XK_a, b = XK_b, c = XK_c;
        const int sh = XK_Shift_L, ct = XK_Control_L, al = XK_Alt_L, su = XK_Super_L;
        QTest::newRow("empty") << QByteArray("") << true << Events{};
        QTest::newRow("abc") << QByteArray("abc") << true << Events{dn(a), up(a), dn(b), up(b), dn(c), up(c)};
        QTest::newRow("ABC not shifted") << QByteArray("ABC") << true << Events{dn(a), up(a), dn(b), up(b), dn(c), up(c)};
        QTest::newRow("+a") << QByteArray("+a") << true << Events{dn(sh), dn(a), up(a), up(sh)};
        QTest::newRow("^(ac)") << QByteArray("^(ac)") << true << Events{dn(ct), dn(a), up(a), dn(c), up(c), up(ct)};
        QTest::newRow("all modifiers") << QByteArray("%^+$a") << true
                                       << Events{dn(al), dn(ct), dn(sh), dn(su), dn(a), up(a), up(al), up(ct), up(sh), up(su)};
        QTest::newRow("nested groups") << QByteArray("+(a^(b)c)") << true
                                       << Events{dn(sh), dn(a), up(a), dn(ct), dn(b), up(b), up(ct), dn(c), up(c), up(sh)};
        QTest::newRow("{TAB 3}") << QByteArray("{TAB 3}") << true
                                 << Events{dn(XK_Tab), up(XK_Tab), dn(XK_Tab), up(XK_Tab), dn(XK_Tab), up(XK_Tab)};
        QTest::newRow("{tab}") << QByteArray("{tab}") << true << Events{dn(XK_Tab), up(XK_Tab)};
        QTest::newRow("{TAB 0}") << QByteArray("{TAB 0}") << true << Events{};
        QTest::newRow("{TAB 100}") << QByteArray("{TAB 100}") << false << Events{};
        QTest::newRow("{TAB -1}") << QByteArray("{TAB -1}") << false << Events{};
        QTest::newRow("{TAB 1000}") << QByteArray("{TAB 1000}") << false << Events{};
        QTest::newRow("{ENTER} keypad") << QByteArray("{ENTER}") << true << Events{dn(XK_KP_Enter), up(XK_KP_Enter)};
        QTest::newRow("~ return") << QByteArray("~") << true << Events{dn(XK_Return), up(XK_Return)};
        QTest::newRow("{RETURN}") << QByteArray("{RETURN}") << true << Events{dn(XK_Return), up(XK_Return)};
        QTest::newRow("< backspace") << QByteArray("<") << true << Events{dn(XK_BackSpace), up(XK_BackSpace)};
        QTest::newRow("space key") << QByteArray(" ") << true << Events{dn(XK_space), up(XK_space)};
        QTest::newRow("control bytes skipped") << QByteArray("\ta\n\r") << true << Events{dn(a), up(a)};
        QTest::newRow("four groups") << QByteArray("((((a))))") << true << Events{dn(a), up(a)};
        QTest::newRow("five groups") << QByteArray("(((((a)))))") << false << Events{};
        QTest::newRow("(a") << QByteArray("(a") << false << Events{dn(a), up(a)};
        QTest::newRow("a)") << QByteArray("a)") << false << Events{dn(a), up(a)};
        QTest::newRow("++a") << QByteArray("++a") << false << Events{dn(sh)};
        QTest::newRow("+(+a)") << QByteArray("+(+a)") << false << Events{dn(sh)};
        QTest::newRow("! unknown") << QByteArray("!") << false << Events{};
        QTest::newRow("} alone") << QByteArray("a}") << false << Events{dn(a), up(a)};
        QTest::newRow("a+ leaves shift") << QByteArray("a+") << true << Events{dn(a), up(a), dn(sh)};
        QTest::newRow("16-byte name") << QByteArray("{ABCDEFGHIJKLMNOP}") << false << Events{};
        QTest::newRow("15-byte unknown name") << QByteArray("{ABCDEFGHIJKLMNO}") << false << Events{};
        QTest::newRow("unterminated") << QByteArray("{A") << false << Events{};
        QTest::newRow("{A } empty count") << QByteArray("{A }") << true << Events{};
        QTest::newRow("empty name") << QByteArray("{}") << false << Events{};
        QTest::newRow("braced releases pending") << QByteArray("^{F5 2}") << true
                                                 << Events{dn(ct), dn(XK_F5), up(XK_F5), dn(XK_F5), up(XK_F5), up(ct)};
        QTest::newRow("keypad name") << QByteArray("{NUM+}{num7}") << true
                                     << Events{dn(XK_KP_Add), up(XK_KP_Add), dn(XK_KP_7), up(XK_KP_7)};
    }
    void compileSequence()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, ok);
        QFETCH(Events, events);
        Events out{dn(1)}; // must be cleared
        QCOMPARE(compileKeySequence(text.constData(), out), ok);
        QVERIFY2(out == events, qPrintable(QString::number(out.size())));
    }

    void nullSequenceAndTable()
    {
        Events out{dn(1)};
        QVERIFY(!compileKeySequence(nullptr, out));
        QCOMPARE(out.size(), size_t(1)); // untouched
        QVERIFY(compileKeySequence("a", out));
        QCOMPARE(KeyNameTable.size(), size_t(138));
    }

    void withoutDisplay()
    {
        QVERIFY(!XInputDisplay);
        MouseInjector mouse;
        QCOMPARE(mouse.pointerPosition(), ScreenPoint(0, 0));
        std::unordered_map<int, bool> states{{1, true}};
        KeyboardInjector keys;
        QVERIFY(!keys.keyStates(states));
        QVERIFY(states.empty());
        QVERIFY(!mouse.buttonStates(states));
        QCOMPARE(mouseXTestState, 0); // tested once, unavailable
        QCOMPARE(keyboardXTestState, 0);
        mouse.press(MouseLeft);
        QCOMPARE(mouseXTestState, 0);
        QVERIFY(!keys.typeSequence("(a"));
        QVERIFY(keys.typeSequence("a"));
        buildButtonNameTable();
        QCOMPARE(ButtonNameTable.size(), size_t(6));
        QCOMPARE(ButtonNameTable.at("MIDDLE"), 1);
    }
};

QTEST_GUILESS_MAIN(TestNativeValues)
#include "tst_nativevalues.moc"
