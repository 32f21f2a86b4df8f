// What the user and the partner see when an event meets the session in each state it can be in:
// the real main window, driven the way the session engine drives it (a stand-in engine records
// what would go to the partner), on an X display of its own.

#include "mainwindow.h"

#include "businessService/lanenvelope.h"
#include "businessService/mainwindowproxy.h"
#include "businessService/reconnectproof.h"
#include "common/customdialog.h"
#include "common/settings.h"
#include "controllerwindow/i420frames.h"
#include "controllerwindow/recordingobserver.h"
#include "dbusConnect/loginaccountstatus.h"
#include "gui/connectionwidget.h"
#include "gui/controlledwidget.h"
#include "gui/controlviewmainwindow.h"

#include "quor/dapplication.h"

#include <QJsonDocument>
#include <QStackedWidget>
#include <QTest>

#include <functional>
#include <memory>

namespace {

using S = SessionState;

constexpr auto kPartner = "10.0.0.2";    // the computer this side controls
constexpr auto kHelped = "10.0.0.5";     // the computer that asks to control this side
constexpr auto kThird = "10.0.0.9";      // a third computer asking meanwhile
constexpr auto kOther = "10.0.0.7";      // the address of a second Connect

// Stands in for the session engine: keeps what the window side hands it for a partner.
class Engine : public RecordingObserver
{
public:
    QList<QJsonObject> payloads;   // the set-up payloads (answers, closes, requests)
    QList<QJsonObject> controlMessages;  // what went over the data channel
    QStringList signIns;           // the addresses a sign-in went to
    int peerConnections = 0;

    void sendDataToPeer(const QByteArray& data, TransferMode mode) override
    {
        if (mode == TransferMode::DataChannel)
            controlMessages.append(QJsonDocument::fromJson(data).object());
        if (mode != TransferMode::ConnectionManager)
            return;
        QString error;
        const auto envelope = LanEnvelope::read(data, &error);
        if (envelope && envelope->signal == LanEnvelope::Payload)
            payloads.append(QJsonDocument::fromJson(LanEnvelope::payloadData(envelope->object)).object());
    }
    void sendTextToPeer(const QString& peer, const QByteArray& message) override
    {
        if (QJsonDocument::fromJson(message).object().value("signal").toInt() == LanEnvelope::SignIn)
            signIns.append(peer);
    }
    void connectToPeer() override { ++peerConnections; }
};

// What one event left to see.
struct Seen {
    S state = S::Idle;
    QString answer;   // what went to a partner: busy, asked (the user refused), close, request, none
    QString page;     // home, session (the controlled side's page), loading, video, reconnect, ended
    int signIns = 0;
    int peerConnections = 0;
};

QString answerKind(const QList<QJsonObject>& sent)
{
    QStringList kinds;
    for (const QJsonObject& m : sent) {
        const int ack = m.value("ack").toInt();
        if (m.value("msg").toInt() == 1)
            kinds << "close";
        else if (ack == 5 && m.value("state").toInt() == 2)
            kinds << "busy";
        else if (ack == 3)
            kinds << "asked";
        else if (ack == 4)
            kinds << "accepted";
        else if (ack == 0)
            kinds << "request";
        else
            kinds << QString("ack %1").arg(ack);
    }
    return kinds.isEmpty() ? QStringLiteral("none") : kinds.join('+');
}

ControlViewMainWindow* controllerWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* view = qobject_cast<ControlViewMainWindow*>(w); view && view->isVisible())
            return view;
    return nullptr;
}

class Session
{
public:
    Session()
        : window(std::make_unique<MainWindow>())
        , proxy(window->getMainWindowProxy())
    {
        proxy->registerObserver(&engine);
        window->show();
    }
    ~Session()
    {
        dialogHandler = nullptr;
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A controller window the main window leaves behind would keep its timers and this
        // session's engine past it.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<ControlViewMainWindow*>(w))
                delete w;
    }

    ConnectionWidget* home() const { return window->findChild<ConnectionWidget*>(); }
    CustomDialog* dialog() const { return window->getCustomDialog(); }

    // Lets the queued calls run: the window answers through queued connections.
    void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    // A request from `peer` arrives; `whileAsked` runs while its dialog is up, whose answer is
    // then the user's refusal.
    void requestArrives(const QString& peer, std::function<void()> whileAsked = {}, int result = 1,
                        QJsonObject request = {})
    {
        if (request.isEmpty())
            request = requestFrom(peer);
        // A request while a dialog is up finds it already taken.
        if (dialog()->isVisible()) {
            proxy->emitRequestData(peer, request);
            settle();
            return;
        }
        dialogHandler = [this, whileAsked, result] {
            if (whileAsked)
                whileAsked();
            dialog()->done(result);
        };
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [this, &poll] {
            if (dialog()->isVisible() && dialogHandler) {
                poll.stop();
                std::exchange(dialogHandler, nullptr)();
            }
        });
        poll.start();
        proxy->emitRequestData(peer, request);
        settle();
    }

    static QJsonObject requestFrom(const QString& peer)
    {
        return {{"msg", 0}, {"ack", 0}, {"msgtype", 0}, {"mode", 1}, {"state", 3},
                {"version", LanEnvelope::kProtocolVersion}, {"bIsControlMode", true},
                {"iSelectScreenRequest", 0}, {"NickName", peer}};
    }

    // The home page's request, handed to the window as its Connect press hands it.
    void connectTo(const QString& address)
    {
        ConnectionRecord record;
        record.connectionID = address;
        record.userInitiated = true;
        Q_EMIT home()->requestConnection(record);
        settle();
    }

    void partnerAnswers(int ack, int state)
    {
        proxy->emitRequestData(kPartner, {{"msg", 0}, {"ack", ack}, {"state", state}, {"msgtype", 1},
                                          {"mode", 1}, {"ScreenNum", "1"}, {"receiveChat", true}});
        settle();
    }

    void linkBreaks()
    {
        const bool connected = proxy->isConnected();
        proxy->handlerIceDisconnected();
        // A session up goes after the engine's grace for the partner's own close.
        if (connected)
            QTRY_VERIFY_WITH_TIMEOUT(!proxy->isConnected(), 10000);
        settle();
    }

    void partnerCloses()
    {
        proxy->closeSessionIfConnected(true);
        settle();
    }

    void reconnectPressed()
    {
        if (ControlViewMainWindow* view = controllerWindow())
            Q_EMIT view->reconnectRequest(false);
        settle();
    }

    // The states, reached as a user and the engine reach them.
    bool reach(const QString& name)
    {
        if (name == "idle")
            return true;
        if (name == "dialog" || name == "controlled")
            return true;  // reached in events(): the request dialog's own loop holds them
        // The first request goes as a history row's: the home page's Reconnect repeats it.
        ConnectionRecord record;
        record.connectionID = kPartner;
        record.userInitiated = true;
        home()->reconnectFromRecord(record);
        settle();
        if (engine.signIns != QStringList{kPartner})
            return false;
        proxy->handlerClientSignIn(kPartner);
        settle();
        if (name == "connecting")
            return window->sessionState() == S::OutgoingPending;
        partnerAnswers(4, 3);
        if (name == "loading")
            return window->sessionState() == S::ControllerLoading;
        window->updateVedioSink(makeFrame(64, 48, 0, [](int, int) { return kBlue; }).get());
        settle();
        if (name == "video")
            return window->sessionState() == S::ControllerVideo;
        if (name == "ended") {
            partnerCloses();
            return window->sessionState() == S::EndCountdown;
        }
        linkBreaks();
        if (name == "broken")
            return window->sessionState() == S::ControllerBroken;
        reconnectPressed();
        return name == "reconnecting" && window->sessionState() == S::OutgoingPending
               && engine.signIns.size() == 2;
    }

    Seen see(int sentBefore, int signInsBefore, int peersBefore) const
    {
        Seen seen;
        seen.state = window->sessionState();
        seen.answer = answerKind(engine.payloads.mid(sentBefore));
        seen.signIns = engine.signIns.size() - signInsBefore;
        seen.peerConnections = engine.peerConnections - peersBefore;
        if (ControlViewMainWindow* view = controllerWindow()) {
            switch (view->currentPage()) {
            case ControlViewMainWindow::LoadingPage:
                // The end counts down where the loading spinner was.
                seen.page = view->statusText().startsWith("Connection ended") ? "ended" : "loading";
                break;
            case ControlViewMainWindow::VideoPage: seen.page = "video"; break;
            case ControlViewMainWindow::NetErrorPage: seen.page = "reconnect"; break;
            default: seen.page = QString("controller page %1").arg(view->currentPage()); break;
            }
        } else {
            auto* pages = qobject_cast<QStackedWidget*>(window->centralWidget());
            seen.page = pages && pages->currentWidget() == home() ? "home" : "session";
        }
        return seen;
    }

    Engine engine;
    std::unique_ptr<MainWindow> window;
    MainWindowProxy* proxy;
    std::function<void()> dialogHandler;
};

} // namespace

class TestSessionBehaviour : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void events_data();
    void events();
    void windowBroughtUpDuringReconnect_data();
    void windowBroughtUpDuringReconnect();
    void reconnectProvenBeforeTheBreak();
};

void TestSessionBehaviour::initTestCase()
{
    // Requests by address are let in and asked, as after the user's first start.
    Settings* settings = Settings::instance();
    settings->doInitialSetup();
    settings->setSettings("ConnectionMode/agreement", "true");
    settings->setSettings("ConnectionMode/agreementDate",
                          LoginAccountStatus::instance().getFileMd5(":/agreement/resource/agreement_CN.txt"));
    settings->setSettings("ConnectionMode/permissions", true);
    settings->setSettings("Security/connection", false);
}

void TestSessionBehaviour::events_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("event");
    QTest::addColumn<int>("after");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("signIns");
    QTest::addColumn<int>("peerConnections");

    struct Row {
        const char *state, *event;
        S after;
        const char *answer, *page;
        int signIns = 0, peerConnections = 0;
    };
    const QList<Row> rows{
        // A third computer asks: let in only where nothing is pending or running.
        {"idle", "request", S::Idle, "asked", "home"},
        {"connecting", "request", S::OutgoingPending, "busy", "home"},
        {"loading", "request", S::ControllerLoading, "busy", "loading"},
        {"video", "request", S::ControllerVideo, "busy", "video"},
        {"broken", "request", S::ControllerBroken, "busy", "reconnect"},
        {"reconnecting", "request", S::OutgoingPending, "busy", "reconnect"},
        {"ended", "request", S::Idle, "asked", "ended"},
        {"dialog", "request", S::IncomingDialog, "busy", "home"},
        {"controlled", "request", S::Controlled, "busy", "session"},
        // Connect: a request of this side's own starts only from rest.
        {"idle", "connect", S::OutgoingPending, "none", "home", 1},
        {"loading", "connect", S::ControllerLoading, "none", "loading"},
        {"video", "connect", S::ControllerVideo, "none", "video"},
        {"ended", "connect", S::OutgoingPending, "none", "ended", 1},
        {"dialog", "connect", S::IncomingDialog, "none", "home"},
        {"controlled", "connect", S::Controlled, "none", "session"},
        // The asked partner accepts: only a pending request becomes a session.
        {"idle", "accept", S::Idle, "none", "home"},
        {"connecting", "accept", S::ControllerLoading, "none", "loading", 0, 1},
        {"reconnecting", "accept", S::ControllerLoading, "none", "loading", 0, 1},
        {"video", "accept", S::ControllerVideo, "none", "video"},
        {"broken", "accept", S::ControllerBroken, "close", "reconnect"},
        {"ended", "accept", S::EndCountdown, "close", "ended"},
        {"dialog", "accept", S::IncomingDialog, "none", "home"},
        {"controlled", "accept", S::Controlled, "none", "session"},
        // The asked partner refuses: only a pending request ends with it.
        {"idle", "refuse", S::Idle, "none", "home"},
        {"connecting", "refuse", S::Idle, "none", "home"},
        {"reconnecting", "refuse", S::Idle, "none", "home"},
        {"video", "refuse", S::ControllerVideo, "none", "video"},
        {"broken", "refuse", S::ControllerBroken, "none", "reconnect"},
        {"controlled", "refuse", S::Controlled, "none", "session"},
        // The link breaks: a session on either side ends broken; nothing else has a link to lose.
        {"connecting", "break", S::OutgoingPending, "none", "home"},
        {"loading", "break", S::ControllerBroken, "none", "reconnect"},
        {"video", "break", S::ControllerBroken, "none", "reconnect"},
        {"broken", "break", S::ControllerBroken, "none", "reconnect"},
        {"controlled", "break", S::Idle, "none", "home"},
        // The partner closes: the controller counts down, the controlled side goes home.
        {"connecting", "close", S::OutgoingPending, "none", "home"},
        {"loading", "close", S::EndCountdown, "none", "ended"},
        {"video", "close", S::EndCountdown, "none", "ended"},
        {"broken", "close", S::ControllerBroken, "none", "reconnect"},
        {"controlled", "close", S::Idle, "none", "home"},
        // Reconnect on the disconnected page: one attempt at a time.
        {"broken", "reconnect", S::OutgoingPending, "none", "reconnect", 1},
        {"reconnecting", "reconnect", S::OutgoingPending, "none", "reconnect"},
    };
    for (const Row& r : rows)
        QTest::addRow("%s, %s", r.state, r.event) << r.state << r.event << int(r.after) << r.answer << r.page
                                                   << r.signIns << r.peerConnections;
}

void TestSessionBehaviour::events()
{
    QFETCH(QString, state);
    QFETCH(QString, event);
    QFETCH(int, after);
    QFETCH(QString, answer);
    QFETCH(QString, page);
    QFETCH(int, signIns);
    QFETCH(int, peerConnections);

    Session session;
    QVERIFY2(session.reach(state), qPrintable("state not reached: " + state));
    const int sent = session.engine.payloads.size();
    const int signed_ = session.engine.signIns.size();
    const int peers = session.engine.peerConnections;

    const auto fire = [&] {
        if (event == "request")
            session.requestArrives(kThird);
        else if (event == "connect")
            session.connectTo(kOther);
        else if (event == "accept")
            session.partnerAnswers(4, 3);
        else if (event == "refuse")
            session.partnerAnswers(3, 3);
        else if (event == "break")
            session.linkBreaks();
        else if (event == "close")
            session.partnerCloses();
        else if (event == "reconnect")
            session.reconnectPressed();
    };

    Seen seen;
    bool dialogUp = false;
    if (state == "dialog") {
        // The event meets the request dialog while it is up; the user refuses afterwards.
        session.requestArrives(kHelped, [&] {
            const int asked = session.engine.payloads.size();
            fire();
            seen = session.see(asked, signed_, peers);
            dialogUp = session.dialog()->isVisible();
        });
        QVERIFY2(dialogUp, "the request dialog went with the event");
    } else if (state == "controlled") {
        session.requestArrives(kHelped, {}, /*allowed=*/2);
        QCOMPARE(session.window->sessionState(), S::Controlled);
        const int allowed = session.engine.payloads.size();
        fire();
        seen = session.see(allowed, signed_, peers);
    } else {
        fire();
        seen = session.see(sent, signed_, peers);
    }

    QCOMPARE(sessionStateName(seen.state), sessionStateName(S(after)));
    QCOMPARE(seen.answer, answer);
    QCOMPARE(seen.page, page);
    QCOMPARE(seen.signIns, signIns);
    QCOMPARE(seen.peerConnections, peerConnections);
}

void TestSessionBehaviour::windowBroughtUpDuringReconnect_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("disconnected page") << "broken";
    QTest::newRow("reconnect under way") << "reconnecting";
}

// The main window brought up (a second start, a request over D-Bus) while the disconnected page
// offers its Reconnect: the home page keeps its Connect for after the reconnect, from the first
// second of the page on.
void TestSessionBehaviour::windowBroughtUpDuringReconnect()
{
    QFETCH(QString, state);
    Session session;
    QVERIFY(session.reach(state));
    QVERIFY(session.home()->isReconnecting());
    Q_EMIT LoginAccountStatus::instance().signalNoticeWindowIsShow(true);
    session.settle();
    QVERIFY(session.home()->isReconnecting());
}

// The broken session's controller saw the break first: its reconnect, proving the session that
// still runs here, is answered busy and uses its nonce up. After the break here the same request
// is asked like anyone's, and so are others from that address until three refusals a minute
// refuse it unasked; the nonce the busy answer brought still lets the controller in without the
// dialog, in the broken session's mode.
void TestSessionBehaviour::reconnectProvenBeforeTheBreak()
{
    Session session;
    session.requestArrives(kHelped, {}, /*allowed=*/2);
    QCOMPARE(session.window->sessionState(), S::Controlled);
    session.proxy->setSignedInPeer(kHelped);
    session.proxy->onControlChannelOpen();
    QVERIFY(!session.engine.controlMessages.isEmpty());
    const QJsonObject keyMessage = session.engine.controlMessages.last();
    QCOMPARE(keyMessage.value("msg").toInt(), 16);
    const QByteArray key = keyMessage.value("key").toString().toLatin1();
    const auto proving = [&](const QByteArray& nonce) {
        QJsonObject request = Session::requestFrom(kHelped);
        request["reconnect"] = true;
        request["sessionNonce"] = QString::fromLatin1(nonce);
        request["sessionProof"] = QString::fromLatin1(ReconnectProof::make(key, nonce));
        return request;
    };
    const QJsonObject early = proving(keyMessage.value("nonce").toString().toLatin1());

    int sent = session.engine.payloads.size();
    session.proxy->emitRequestData(kHelped, early);
    session.settle();
    QCOMPARE(answerKind(session.engine.payloads.mid(sent)), QStringLiteral("busy"));
    const QJsonObject busy = session.engine.payloads.last();
    const QByteArray next = busy.value("sessionNonce").toString().toLatin1();
    QVERIFY(ReconnectProof::isSecret(next));
    QVERIFY(!busy.contains("sessionProof"));
    QCOMPARE(session.window->sessionState(), S::Controlled);

    session.linkBreaks();
    QCOMPARE(session.window->sessionState(), S::Idle);
    QJsonObject plain = Session::requestFrom(kHelped);
    plain["reconnect"] = true;
    for (const QJsonObject& request : {early, plain, plain}) {
        sent = session.engine.payloads.size();
        bool asked = false;
        session.requestArrives(kHelped, [&] { asked = true; }, /*declined=*/1, request);
        QVERIFY(asked);
        QCOMPARE(answerKind(session.engine.payloads.mid(sent)), QStringLiteral("asked"));
        QVERIFY(!session.engine.payloads.last().contains("sessionNonce"));
    }
    sent = session.engine.payloads.size();
    session.proxy->emitRequestData(kHelped, plain);
    session.settle();
    QCOMPARE(answerKind(session.engine.payloads.mid(sent)), QStringLiteral("ack 5"));

    sent = session.engine.payloads.size();
    session.proxy->emitRequestData(kHelped, proving(next));
    session.settle();
    QCOMPARE(answerKind(session.engine.payloads.mid(sent)), QStringLiteral("accepted"));
    // View, as the broken session was, although the request asks for Control.
    QCOMPARE(session.engine.payloads.last().value("mode").toInt(), 0);
    QVERIFY(!session.engine.payloads.last().contains("sessionNonce"));
    QCOMPARE(session.window->sessionState(), S::Controlled);
}

int main(int argc, char** argv)
{
    Quor::Widget::DApplication app(argc, argv);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    TestSessionBehaviour test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_sessionbehaviour.moc"
