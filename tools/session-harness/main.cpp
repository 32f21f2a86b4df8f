// A headless session peer for tests, demos and benchmarks: one instance per process plays the
// window side of either role and prints one line per event (see HarnessWindow::event).

#include "harnesswindow.h"

#include "businessService/conductorobserver.h"
#include "businessService/mainwindowproxy.h"
#include "businessService/sessionservices.h"
#include "common/settings.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

namespace {

// Records the partner's input instead of injecting it, so a session can run on any display.
class PrintingDeviceControl : public DeviceControlService
{
public:
    explicit PrintingDeviceControl(HarnessWindow *window) : m_window(window) {}
    void handlerMouseMessage(const QJsonObject &content) override
    {
        m_window->noteChannelOpen();
        HarnessWindow::event("input mouse " + QString::fromUtf8(QJsonDocument(content).toJson(QJsonDocument::Compact)));
    }
    void handlerKeyboardMessage(const QJsonObject &content) override
    {
        m_window->noteChannelOpen();
        HarnessWindow::event("input key " + QString::fromUtf8(QJsonDocument(content).toJson(QJsonDocument::Compact)));
    }

private:
    HarnessWindow *m_window;
};

QByteArray indented(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    app.setApplicationName("remote-assistance");
    app.setOrganizationName("nimbra");

    QCommandLineParser parser;
    parser.setApplicationDescription("Headless remote-assistance session peer");
    parser.addHelpOption();
    const QCommandLineOption listen("listen", "Wait for requests and answer them (controlled side).");
    const QCommandLineOption answerOpt("answer", "Answer to requests: control, view or decline.", "answer", "control");
    const QCommandLineOption connectIp("connect-ip", "Connect to this IPv4 address (controller).", "ip");
    const QCommandLineOption viewOpt("view", "Ask for view mode instead of control.");
    const QCommandLineOption chat("chat", "Send this chat text once the session is up.", "text");
    const QCommandLineOption mouse("mouse", "Send a mouse move and click once the session is up.");
    const QCommandLineOption key("key", "Send a key press and release (A) once the session is up.");
    const QCommandLineOption sendJson("send-raw", "Send these bytes over the data channel once the session is up (repeatable).", "bytes");
    const QCommandLineOption saveFrame("save-frame", "Save the first received frame as PNG.", "path");
    const QCommandLineOption endOpt("end", "End the session: close or disconnect.", "how");
    const QCommandLineOption endAfter("end-after", "Seconds after the session is up to end it.", "seconds", "2");
    const QCommandLineOption sessions("sessions", "Controller: run this many sessions one after another.", "n", "1");
    const QCommandLineOption quitAfterEnd("quit-after-end", "Quit once the sessions have ended.");
    const QCommandLineOption runSeconds("run-seconds", "Quit after this many seconds.", "seconds", "0");
    parser.addOptions({listen, answerOpt, connectIp, viewOpt, chat, mouse, key, sendJson, saveFrame,
                       endOpt, endAfter, sessions, quitAfterEnd, runSeconds});
    parser.process(app);

    HarnessOptions options;
    options.answer = parser.value(answerOpt);
    options.framePath = parser.value(saveFrame);
    options.requestControl = !parser.isSet(viewOpt);

    Settings::instance()->doInitialSetup();

    HarnessWindow window(options);
    PrintingDeviceControl input(&window);
    SessionServices::setDeviceControl(&input);
    MainWindowProxy proxy(&window);
    window.setProxy(&proxy);
    rtc::scoped_refptr<ConductorObserver> conductor = rtc::make_ref_counted<ConductorObserver>(&proxy);

    const QString ip = parser.value(connectIp);
    const int wanted = qMax(1, parser.value(sessions).toInt());
    auto startRequest = [&] {
        ConnectionRecord record;
        record.type = 0;
        record.connectionID = ip;
        HarnessWindow::event("connect ip=" + ip);
        proxy.onRequestConnectionPeer(record, options.requestControl);
    };

    QObject::connect(&window, &HarnessWindow::sessionReady, &app, [&] {
        MainWindowObserver *observer = window.observer();
        auto sendControl = [observer](const QJsonObject &object) {
            observer->sendDataToPeer(indented(object), TransferMode::DataChannel);
        };
        if (parser.isSet(chat))
            proxy.onWordChat(parser.value(chat));
        if (parser.isSet(mouse)) {
            sendControl({{"msg", 4}, {"content", QJsonObject{{"event", 5}, {"button", 0}, {"pos", QJsonArray{0.5, 0.5}}}}});
            sendControl({{"msg", 4}, {"content", QJsonObject{{"event", 2}, {"button", 1}, {"pos", QJsonArray{0.5, 0.5}}}}});
            sendControl({{"msg", 4}, {"content", QJsonObject{{"event", 3}, {"button", 1}, {"pos", QJsonArray{0.5, 0.5}}}}});
        }
        if (parser.isSet(key)) {
            sendControl({{"msg", 5}, {"content", QJsonObject{{"event", 6}, {"key", int(Qt::Key_A)}}}});
            sendControl({{"msg", 5}, {"content", QJsonObject{{"event", 7}, {"key", int(Qt::Key_A)}}}});
        }
        for (const QString &raw : parser.values(sendJson))
            observer->sendDataToPeer(raw.toUtf8(), TransferMode::DataChannel);
        if (parser.isSet(endOpt)) {
            const QString how = parser.value(endOpt);
            QTimer::singleShot(int(parser.value(endAfter).toDouble() * 1000), &proxy, [&proxy, how] {
                HarnessWindow::event("ending " + how);
                if (how == "disconnect")
                    proxy.onDisconnectRemote();
                else
                    proxy.onCloseSession();
            });
        }
    });

    auto finishedOne = [&] {
        if (!ip.isEmpty() && window.sessionsEnded() < wanted) {
            QTimer::singleShot(500, &app, startRequest);
        } else if (parser.isSet(quitAfterEnd)) {
            QTimer::singleShot(200, &app, &QCoreApplication::quit);
        }
    };
    QObject::connect(&window, &HarnessWindow::sessionEnded, &app, finishedOne);
    QObject::connect(&window, &HarnessWindow::refused, &app, [&] {
        if (parser.isSet(quitAfterEnd))
            QTimer::singleShot(200, &app, &QCoreApplication::quit);
    });

    if (const int seconds = parser.value(runSeconds).toInt(); seconds > 0)
        QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);

    HarnessWindow::event("ready ip=" + proxy.localIp());
    if (!ip.isEmpty())
        QTimer::singleShot(0, &app, startRequest);

    const int rc = app.exec();
    conductor = nullptr;
    HarnessWindow::event("exit");
    return rc;
}
