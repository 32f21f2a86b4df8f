// Local input over the remote picture: synthetic toolkit events in, the exact control messages
// handed to the session engine out.

#include "gui/videorenderwidgetopengl.h"

#include "controllerwindow/recordingobserver.h"
#include "media/logcapture.h"
#include "toolkit/toolkitmain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QtTest>

namespace {

constexpr int kWidth = 400, kHeight = 300;

struct Input
{
    enum Kind { Mouse, Wheel, Key, FilteredKey } kind;
    QEvent::Type type = QEvent::None;
    QPointF pos = {};
    Qt::MouseButton button = Qt::NoButton;
    Qt::MouseButtons buttons = {};
    QPoint angle = {};
    int key = 0;
    bool autoRepeat = false;
    quint32 scanCode = 0;
};

Input press(double x, double y, Qt::MouseButton b, Qt::MouseButtons held = {})
{
    return {.kind = Input::Mouse, .type = QEvent::MouseButtonPress, .pos = {x, y}, .button = b, .buttons = held | b};
}
Input release(double x, double y, Qt::MouseButton b, Qt::MouseButtons held = {})
{
    return {.kind = Input::Mouse, .type = QEvent::MouseButtonRelease, .pos = {x, y}, .button = b, .buttons = held};
}
Input doubleClick(double x, double y, Qt::MouseButton b)
{
    return {.kind = Input::Mouse, .type = QEvent::MouseButtonDblClick, .pos = {x, y}, .button = b, .buttons = b};
}
Input move(double x, double y, Qt::MouseButtons held = {})
{
    return {.kind = Input::Mouse, .type = QEvent::MouseMove, .pos = {x, y}, .buttons = held};
}
Input wheel(int dx, int dy, double x = 200, double y = 150)
{
    return {.kind = Input::Wheel, .type = QEvent::Wheel, .pos = {x, y}, .angle = {dx, dy}};
}
Input key(QEvent::Type type, int code, bool autoRepeat = false)
{
    return {.kind = Input::Key, .type = type, .key = code, .autoRepeat = autoRepeat};
}
// A key of the keyboard, with the scan code the window system gives it.
Input physicalKey(QEvent::Type type, int code, quint32 scanCode)
{
    return {.kind = Input::Key, .type = type, .key = code, .scanCode = scanCode};
}
// What the controller window's event filter does with Tab before focus navigation sees it.
Input filteredTab(QEvent::Type type)
{
    Input in = key(type, Qt::Key_Tab);
    in.kind = Input::FilteredKey;
    return in;
}

void deliver(VideoRenderWidgetOpengl* widget, const Input& in)
{
    switch (in.kind) {
    case Input::Mouse: {
        QMouseEvent e(in.type, in.pos, widget->mapToGlobal(in.pos), in.button, in.buttons, Qt::NoModifier);
        QApplication::sendEvent(widget, &e);
        break;
    }
    case Input::Wheel: {
        QWheelEvent e(in.pos, widget->mapToGlobal(in.pos), QPoint(), in.angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget, &e);
        break;
    }
    case Input::Key: {
        QKeyEvent e(in.type, in.key, Qt::NoModifier, in.scanCode, 0, 0, QString(), in.autoRepeat);
        QApplication::sendEvent(widget, &e);
        break;
    }
    case Input::FilteredKey:
        widget->sendKeyboardEvent(in.type, in.key);
        break;
    }
}

// Expected messages; positions in widget pixels become fractions of the 400 x 300 widget.
QJsonObject mouse(int event, int button, int x, int y)
{
    return {{"msg", 4},
            {"content", QJsonObject{{"event", event}, {"button", button},
                                    {"pos", QJsonArray{double(x) / kWidth, double(y) / kHeight}}}}};
}
QJsonObject wheelMessage(int amount)
{
    return {{"msg", 4}, {"content", QJsonObject{{"event", 31}, {"amount", amount}, {"orientation", 2}}}};
}
QJsonObject keyMessage(int event, int code)
{
    return {{"msg", 5}, {"content", QJsonObject{{"event", event}, {"key", code}}}};
}

// Takes every input event that reaches it: the remote picture must not let any through.
class Parent : public QWidget
{
public:
    int received = 0;

protected:
    bool event(QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            ++received;
            return true;
        default:
            return QWidget::event(e);
        }
    }
};

} // namespace

Q_DECLARE_METATYPE(QList<Input>)

class TestRenderInput : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void sendsControlMessagesOnlyInControlMode_data();
    void sendsControlMessagesOnlyInControlMode();
    void withoutObserverDropsQuietlyExceptKeys();
    void lettingGoWhenInputStops_data();
    void lettingGoWhenInputStops();
    void checksWhileKeysAreHeld();
    void checksWhileButtonsAreHeld();

private:
    Parent* m_parent = nullptr;
    VideoRenderWidgetOpengl* m_widget = nullptr;
    RecordingObserver m_observer;
};

void TestRenderInput::init()
{
    m_parent = new Parent;
    m_parent->resize(kWidth, kHeight);
    m_widget = new VideoRenderWidgetOpengl(m_parent);
    m_widget->setGeometry(0, 0, kWidth, kHeight);
    m_widget->setMouseTracking(true);
    m_widget->setObserver(&m_observer);
    m_parent->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_parent));
    m_observer.sent.clear();
}

void TestRenderInput::cleanup()
{
    delete m_parent;
}

void TestRenderInput::sendsControlMessagesOnlyInControlMode_data()
{
    using E = QEvent;
    QTest::addColumn<QList<Input>>("inputs");
    QTest::addColumn<QList<QJsonObject>>("expected");

    QTest::newRow("click at the top-left pixel")
        << QList<Input>{press(0, 0, Qt::LeftButton), release(0, 0, Qt::LeftButton)}
        << QList<QJsonObject>{mouse(2, 1, 0, 0), mouse(3, 1, 0, 0)};
    QTest::newRow("click at the bottom-right pixel")
        << QList<Input>{press(399, 299, Qt::LeftButton), release(399, 299, Qt::LeftButton)}
        << QList<QJsonObject>{mouse(2, 1, 399, 299), mouse(3, 1, 399, 299)};
    QTest::newRow("halves round away from zero, also outside the widget")
        << QList<Input>{press(10.5, 20.5, Qt::LeftButton), move(-0.5, 300.5, Qt::LeftButton),
                        move(-3.2, 1.49, Qt::LeftButton), release(-3.2, 1.49, Qt::LeftButton)}
        << QList<QJsonObject>{mouse(2, 1, 11, 21), mouse(5, 1, -1, 301), mouse(5, 1, -3, 1), mouse(3, 1, -3, 1)};
    QTest::newRow("left drag")
        << QList<Input>{press(100, 100, Qt::LeftButton), move(120, 110, Qt::LeftButton),
                        move(140, 120, Qt::LeftButton), release(140, 120, Qt::LeftButton)}
        << QList<QJsonObject>{mouse(2, 1, 100, 100), mouse(5, 1, 120, 110), mouse(5, 1, 140, 120),
                              mouse(3, 1, 140, 120)};
    QTest::newRow("right drag moves carry no button")
        << QList<Input>{press(100, 100, Qt::RightButton), move(120, 110, Qt::RightButton),
                        release(120, 110, Qt::RightButton)}
        << QList<QJsonObject>{mouse(2, 2, 100, 100), mouse(5, 0, 120, 110), mouse(3, 2, 120, 110)};
    QTest::newRow("left with another button held moves with none")
        << QList<Input>{press(50, 50, Qt::MiddleButton, Qt::LeftButton), move(60, 60, Qt::LeftButton | Qt::MiddleButton)}
        << QList<QJsonObject>{mouse(2, 4, 50, 50), mouse(5, 0, 60, 60)};
    QTest::newRow("tracked move without a button")
        << QList<Input>{move(200, 150)} << QList<QJsonObject>{mouse(5, 0, 200, 150)};
    QTest::newRow("double click is press, release, double click, release")
        << QList<Input>{press(30, 40, Qt::LeftButton), release(30, 40, Qt::LeftButton),
                        doubleClick(30, 40, Qt::LeftButton), release(30, 40, Qt::LeftButton)}
        << QList<QJsonObject>{mouse(2, 1, 30, 40), mouse(3, 1, 30, 40), mouse(4, 1, 30, 40), mouse(3, 1, 30, 40)};
    QTest::newRow("middle, back and forward buttons")
        << QList<Input>{press(1, 2, Qt::MiddleButton), press(1, 2, Qt::BackButton), press(1, 2, Qt::ForwardButton)}
        << QList<QJsonObject>{mouse(2, 4, 1, 2), mouse(2, 8, 1, 2), mouse(2, 16, 1, 2)};
    QTest::newRow("a notch is one step; finer deltas add up to whole steps, a reversal starts afresh")
        << QList<Input>{wheel(0, 120), wheel(0, -240), wheel(0, 40), wheel(0, 40), wheel(0, 40), wheel(0, 60),
                        wheel(0, -120), wheel(0, -119), wheel(30, 241)}
        << QList<QJsonObject>{wheelMessage(1), wheelMessage(-2), wheelMessage(1), wheelMessage(-1),
                              wheelMessage(2)};
    QTest::newRow("horizontal-only wheel turn is a mouse message without amount")
        << QList<Input>{wheel(120, 0, 100, 150)} << QList<QJsonObject>{mouse(31, 4, 100, 150)};
    QTest::newRow("key press and release")
        << QList<Input>{key(E::KeyPress, Qt::Key_A), key(E::KeyRelease, Qt::Key_A)}
        << QList<QJsonObject>{keyMessage(6, 65), keyMessage(7, 65)};
    QTest::newRow("modifiers travel as their own keys; a shifted symbol as itself")
        << QList<Input>{key(E::KeyPress, Qt::Key_Shift), key(E::KeyPress, Qt::Key_Exclam),
                        key(E::KeyRelease, Qt::Key_Exclam), key(E::KeyRelease, Qt::Key_Shift),
                        key(E::KeyPress, Qt::Key_Control)}
        << QList<QJsonObject>{keyMessage(6, 16777248), keyMessage(6, 33), keyMessage(7, 33),
                              keyMessage(7, 16777248), keyMessage(6, 16777249)};
    QTest::newRow("auto-repeat is sent like any press")
        << QList<Input>{key(E::KeyPress, Qt::Key_B), key(E::KeyPress, Qt::Key_B, true), key(E::KeyPress, Qt::Key_B, true),
                        key(E::KeyRelease, Qt::Key_B)}
        << QList<QJsonObject>{keyMessage(6, 66), keyMessage(6, 66), keyMessage(6, 66), keyMessage(7, 66)};
    QTest::newRow("a release names the key its press named, whatever Shift makes of it by then")
        << QList<Input>{physicalKey(E::KeyPress, Qt::Key_Shift, 50), physicalKey(E::KeyPress, Qt::Key_Slash, 16),
                        physicalKey(E::KeyRelease, Qt::Key_Shift, 50), physicalKey(E::KeyRelease, Qt::Key_7, 16),
                        physicalKey(E::KeyPress, Qt::Key_7, 16), physicalKey(E::KeyRelease, Qt::Key_7, 16)}
        << QList<QJsonObject>{keyMessage(6, 16777248), keyMessage(6, '/'), keyMessage(7, 16777248),
                              keyMessage(7, '/'), keyMessage(6, '7'), keyMessage(7, '7')};
    QTest::newRow("Tab from the window's filter")
        << QList<Input>{filteredTab(E::KeyPress), filteredTab(E::KeyRelease)}
        << QList<QJsonObject>{keyMessage(6, 16777217), keyMessage(7, 16777217)};
}

void TestRenderInput::sendsControlMessagesOnlyInControlMode()
{
    QFETCH(QList<Input>, inputs);
    QFETCH(QList<QJsonObject>, expected);

    // View mode: nothing leaves, and nothing reaches the window behind the picture either.
    for (const Input& in : inputs)
        deliver(m_widget, in);
    QCOMPARE(m_observer.sent.size(), 0);
    QCOMPARE(m_parent->received, 0);

    m_widget->currentMode() = 1;
    for (const Input& in : inputs)
        deliver(m_widget, in);
    QCOMPARE(m_parent->received, 0);
    QCOMPARE(m_observer.sent.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(m_observer.sent[i].second, TransferMode::DataChannel);
        // Indented JSON text, byte for byte.
        QCOMPARE(QString::fromUtf8(m_observer.sent[i].first),
                 QString::fromUtf8(QJsonDocument(expected[i]).toJson(QJsonDocument::Indented)));
    }
}

void TestRenderInput::withoutObserverDropsQuietlyExceptKeys()
{
    m_widget->setObserver(nullptr);
    LogCapture log;
    deliver(m_widget, filteredTab(QEvent::KeyPress));
    QCOMPARE(log.lines(), QStringList());

    m_widget->currentMode() = 1;
    log.clear();
    for (const Input& in : {press(5, 5, Qt::LeftButton), release(5, 5, Qt::LeftButton), move(6, 6), wheel(0, 120)})
        deliver(m_widget, in);
    QCOMPARE(log.lines(), QStringList());

    deliver(m_widget, key(QEvent::KeyPress, Qt::Key_A));
    QCOMPARE(log.lines(), QStringList{"No observer to handle keyboard event"});
}

// What takes the window's input away from the picture while a key and a button are held.
enum class Stop { FocusOut, Hidden, View, Minimised, FullScreen, Closed };
Q_DECLARE_METATYPE(Stop)

void TestRenderInput::lettingGoWhenInputStops_data()
{
    QTest::addColumn<Stop>("stop");
    QTest::newRow("focus goes to another window") << Stop::FocusOut;
    QTest::newRow("picture hidden") << Stop::Hidden;
    QTest::newRow("View") << Stop::View;
    QTest::newRow("window minimised") << Stop::Minimised;
    QTest::newRow("full screen entered") << Stop::FullScreen;
    QTest::newRow("window closed") << Stop::Closed;
}

void TestRenderInput::lettingGoWhenInputStops()
{
    QFETCH(Stop, stop);
    m_widget->currentMode() = 1;
    deliver(m_widget, physicalKey(QEvent::KeyPress, Qt::Key_Shift, 50));
    deliver(m_widget, physicalKey(QEvent::KeyPress, Qt::Key_A, 38));
    deliver(m_widget, press(10, 20, Qt::LeftButton));
    m_observer.sent.clear();
    const auto stopInput = [&] {
        switch (stop) {
        case Stop::FocusOut: {
            QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
            QApplication::sendEvent(m_widget, &out);
            break;
        }
        case Stop::Hidden:
            m_widget->hide();
            break;
        case Stop::View:
            m_widget->setMode(0);
            break;
        case Stop::Minimised:
            m_parent->setWindowState(Qt::WindowMinimized);
            break;
        case Stop::FullScreen:
            m_parent->setWindowState(Qt::WindowFullScreen);
            break;
        case Stop::Closed:
            m_parent->close();
            break;
        }
    };
    stopInput();
    const QList<QJsonObject> expected{keyMessage(7, 'A'), keyMessage(7, Qt::Key_Shift),
                                      mouse(3, int(Qt::LeftButton), 10, 20)};
    QCOMPARE(m_observer.sent.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(QJsonDocument::fromJson(m_observer.sent[i].first).object(), expected[i]);
    // Nothing held any more: nothing more to let go of.
    m_observer.sent.clear();
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(m_widget, &out);
    QCOMPARE(m_observer.sent.size(), 0);
}

// While keys are held the partner gets a check now and then naming them, and answers each. One
// that has answered and then stops is in trouble after a second; one that never answered (it
// does not know the checks) is not; the checks stop with the last key.
void TestRenderInput::checksWhileKeysAreHeld()
{
    QList<QJsonObject> out;
    RemoteInputLink link([&](const QJsonObject& message) { out.append(message); });
    QSignalSpy trouble(&link, &RemoteInputLink::troubleChanged);
    const auto lastSeq = [&] { return out.last().value("seq").toInt(); };

    link.inputSent(keyMessage(6, 'A'));
    QCOMPARE(out.size(), 1);
    QCOMPARE(out[0].value("msg").toInt(), 14);
    QCOMPARE(out[0].value("keys").toArray(), QJsonArray{'A'});
    QTRY_VERIFY(out.size() >= 3);
    QTest::qWait(RemoteInputLink::kTroubleMs + 2 * RemoteInputLink::kCheckMs);
    QCOMPARE(trouble.size(), 0);

    link.onInputAnswer(lastSeq());
    QTRY_COMPARE_WITH_TIMEOUT(trouble.size(), 1, 5000);
    QCOMPARE(trouble[0][0].toBool(), true);
    QVERIFY(link.inTrouble());
    link.onInputAnswer(lastSeq());
    QCOMPARE(trouble.size(), 2);
    QCOMPARE(trouble[1][0].toBool(), false);

    link.inputSent(keyMessage(7, 'A'));
    link.onInputAnswer(lastSeq());
    const qsizetype sent = out.size();
    QTest::qWait(3 * RemoteInputLink::kCheckMs);
    QCOMPARE(out.size(), sent);
    QCOMPARE(out.last().value("keys").toArray(), QJsonArray());
}

// A button held (a drag held still) keeps the checks going too, each naming the buttons, so the
// partner can tell a stall from a drag at rest; they stop with the release.
void TestRenderInput::checksWhileButtonsAreHeld()
{
    QList<QJsonObject> out;
    RemoteInputLink link([&](const QJsonObject& message) { out.append(message); });
    link.inputSent(mouse(2, int(Qt::LeftButton), 10, 20));
    QCOMPARE(out.size(), 1);
    QCOMPARE(out[0].value("msg").toInt(), 14);
    QCOMPARE(out[0].value("keys").toArray(), QJsonArray());
    QCOMPARE(out[0].value("buttons").toArray(), QJsonArray{int(Qt::LeftButton)});
    link.onInputAnswer(out.last().value("seq").toInt());
    QTRY_VERIFY(out.size() >= 3);
    QCOMPARE(out.last().value("buttons").toArray(), QJsonArray{int(Qt::LeftButton)});

    link.onInputAnswer(out.last().value("seq").toInt());
    link.inputSent(mouse(3, int(Qt::LeftButton), 10, 20));
    link.onInputAnswer(out.last().value("seq").toInt());
    const qsizetype sent = out.size();
    QTest::qWait(3 * RemoteInputLink::kCheckMs);
    QCOMPARE(out.size(), sent);
    QCOMPARE(out.last().value("buttons").toArray(), QJsonArray());
}

QUOR_TEST_MAIN(TestRenderInput)
#include "tst_renderinput.moc"
