// A headless session peer for tests, demos and benchmarks: one instance per process plays the
// window side of either role and prints one line per event (see HarnessWindow::event).

#include "harnesscommands.h"
#include "harnessfiles.h"
#include "harnesswindow.h"

#include "businessService/conductorobserver.h"
#include "businessService/devicecontroller.h"
#include "businessService/filetransfer.h"
#include "businessService/mainwindowproxy.h"
#include "businessService/lanenvelope.h"
#include "businessService/sessionservices.h"
#include "common/settings.h"
#include "dbusConnect/loginaccountstatus.h"
#include "service/desktopsession.h"
#include "service/signalingservicemanager.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Prints the partner's input; with `inject` it also goes through the program's device
// controller, with its control-mode gate, into this display.
class PrintingDeviceControl : public DeviceControlService
{
public:
    PrintingDeviceControl(HarnessWindow *window, bool inject) : m_window(window), m_inject(inject) {}
    void handlerMouseMessage(const QJsonObject &content) override
    {
        m_window->noteChannelOpen();
        HarnessWindow::event("input mouse " + QString::fromUtf8(QJsonDocument(content).toJson(QJsonDocument::Compact)));
        if (m_inject)
            m_real.handlerMouseMessage(content);
    }
    void handlerKeyboardMessage(const QJsonObject &content) override
    {
        m_window->noteChannelOpen();
        HarnessWindow::event("input key " + QString::fromUtf8(QJsonDocument(content).toJson(QJsonDocument::Compact)));
        if (m_inject)
            m_real.handlerKeyboardMessage(content);
    }
    void releaseAll() override
    {
        if (m_inject)
            m_real.releaseAll();
    }

private:
    HarnessWindow *m_window;
    bool m_inject;
    DeviceControlForwarder m_real;
};

QByteArray indented(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

// A desktop session that is always online and signed in to the given test account, so the
// signaling manager signs in without the desktop's account service.
class TestAccountSession : public signaling::DesktopSession
{
public:
    TestAccountSession(const QString &uid, const QString &name) : m_info{uid, name} {}
    int networkState() const override { return signaling::kGlobalConnect; }
    bool accountSignedIn() const override { return true; }
    signaling::PellamIdInfo account() const override { return m_info; }

private:
    signaling::PellamIdInfo m_info;
};

// Counts what arrives on the file channel instead of writing files, for the throughput benchmark.
class CountingFileTransfer : public FileTransferService
{
public:
    explicit CountingFileTransfer(qint64 expected) : m_expected(expected) {}
    void init() override {}
    void setObserver(MainWindowObserver *) override {}
    void onMessage(QByteArray &message) override
    {
        if (m_received == 0)
            HarnessWindow::event("file-first");
        m_received += message.size();
        if (m_expected > 0 && m_received >= m_expected && !m_reported) {
            m_reported = true;
            HarnessWindow::event(QString("file-received bytes=%1").arg(m_received));
        }
    }
    void cancelAll() override {}
    void setSessionActive(int) override {}
    void setKeepSyncChoice(bool) override {}
    void setSyncEnabled(bool) override {}

private:
    qint64 m_expected;
    qint64 m_received = 0;
    bool m_reported = false;
};

// "@path" reads the bytes from a file (command-line arguments cannot hold a large message).
QByteArray rawBytes(const QString &value)
{
    if (!value.startsWith('@'))
        return value.toUtf8();
    QFile file(value.mid(1));
    if (!file.open(QIODevice::ReadOnly)) {
        HarnessWindow::event("error cannot read " + value.mid(1));
        return {};
    }
    return file.readAll();
}

// Set-up messages ("msg" 2) as the partner's conductor writes them: an offer and a candidate.
QList<QByteArray> earlySetupMessages()
{
    const QJsonObject offer{{"msg", 2}, {"msgtype", 2}, {"type", "offer"},
                            {"sdp", "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n"}};
    const QJsonObject candidate{{"msg", 2}, {"msgtype", 2}, {"sdpMid", "0"}, {"sdpMLineIndex", 0},
                                {"candidate", "candidate:1 1 udp 2122260223 127.0.0.1 50000 typ host"}};
    return {LanEnvelope::payload(offer), LanEnvelope::payload(candidate)};
}

// Sends `total` bytes as 16 KiB file-channel messages, keeping at most 1 MiB queued on the
// channel. GUI thread.
void sendFileBytes(MainWindowObserver *observer, qint64 total)
{
    constexpr int kChunk = 16 * 1024;
    constexpr uint64_t kQueued = 1024 * 1024;
    QByteArray chunk(kChunk, '\x5a');
    qToBigEndian<qint32>(2, chunk.data());
    auto sent = std::make_shared<qint64>(0);
    auto pump = std::make_shared<std::function<void()>>();
    *pump = [observer, total, chunk, sent, pump] {
        while (*sent < total && observer->fileChannelBufferedAmount() < kQueued) {
            observer->sendDataToPeer(chunk, TransferMode::FileChannel);
            *sent += chunk.size();
        }
        if (*sent < total)
            QTimer::singleShot(1, *pump);
        else
            HarnessWindow::event(QString("file-sent bytes=%1").arg(*sent));
    };
    HarnessWindow::event("file-send-start");
    (*pump)();
}

void sendControl(MainWindowObserver *observer, const QJsonObject &object)
{
    if (observer)
        observer->sendDataToPeer(indented(object), TransferMode::DataChannel);
}

// A move to the middle of the partner's screen and a left click there.
void sendMouse(MainWindowObserver *observer)
{
    const QJsonArray middle{0.5, 0.5};
    sendControl(observer, {{"msg", 4}, {"content", QJsonObject{{"event", 5}, {"button", 0}, {"pos", middle}}}});
    sendControl(observer, {{"msg", 4}, {"content", QJsonObject{{"event", 2}, {"button", 1}, {"pos", middle}}}});
    sendControl(observer, {{"msg", 4}, {"content", QJsonObject{{"event", 3}, {"button", 1}, {"pos", middle}}}});
}

// A press and release of the A key.
void sendKey(MainWindowObserver *observer)
{
    sendControl(observer, {{"msg", 5}, {"content", QJsonObject{{"event", 6}, {"key", int(Qt::Key_A)}}}});
    sendControl(observer, {{"msg", 5}, {"content", QJsonObject{{"event", 7}, {"key", int(Qt::Key_A)}}}});
}

// Signs in to the partner's LAN server as a controller would, but then sends an answer ("msgtype"
// 1) that the partner never asked for, as a hostile peer could.
// Signs in to the partner at IP as a request would, then (instead of the request) runs SEND.
void signInThen(MainWindowProxy &proxy, const QString &ip, const QString &what,
                std::function<void(MainWindowObserver *)> send)
{
    MainWindowObserver *observer = proxy.observer();
    HarnessWindow::event(QString("%1 sign-in ip=%2").arg(what, ip));
    observer->switchConnectManager(ConnectMode::LocalClient);
    const QJsonObject signIn{{"signal", 0}, {"ack", 0}, {"data", QJsonObject{{"version", LanEnvelope::kProtocolVersion}}}};
    observer->sendTextToPeer(ip, indented(signIn));
    auto poll = std::make_shared<std::function<void(int)>>();
    *poll = [&proxy, observer, what, send, poll](int left) {
        if (!proxy.isPeerSignedIn()) {
            if (left > 0)
                QTimer::singleShot(50, &proxy, [poll, left] { (*poll)(left - 1); });
            else
                HarnessWindow::event(QString("error %1: not signed in").arg(what));
            return;
        }
        send(observer);
    };
    (*poll)(200);
}

void forgeUnaskedAnswer(MainWindowProxy &proxy, const QString &ip, int ack)
{
    signInThen(proxy, ip, "forge", [ack](MainWindowObserver *observer) {
        const QJsonObject answer{{"msg", 0}, {"msgtype", 1}, {"ack", ack}, {"mode", 1}, {"state", 0},
                                 {"ScreenNum", "1"}, {"receiveChat", true}, {"NickName", "forger"}};
        observer->sendDataToPeer(LanEnvelope::payload(answer), TransferMode::ConnectionManager);
        HarnessWindow::event(QString("forged ack=%1").arg(ack));
    });
}

// A request captured elsewhere, sent as it stands once signed in to the partner; its answer is
// taken as the answer to a request of this harness's own.
void replayRequest(MainWindowProxy &proxy, const QString &ip, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        HarnessWindow::event("error replay: cannot read " + path);
        return;
    }
    const QByteArray request = file.readAll().trimmed();
    signInThen(proxy, ip, "replay", [request](MainWindowObserver *observer) {
        observer->sendDataToPeer(request, TransferMode::ConnectionManager);
        HarnessWindow::event("replayed");
    });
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
    const QCommandLineOption earlySetup("early-setup", "Controller: send set-up messages (\"msg\" 2) right after the request, before any answer.");
    const QCommandLineOption answerDelay("answer-delay", "Listen side: seconds to wait before answering.", "seconds", "0");
    const QCommandLineOption answerWithdrawn("answer-when-withdrawn", "Listen side: hold the answer to a request until the requester withdraws it, then answer (late, as when the answer crosses the withdrawal).");
    const QCommandLineOption echo("echo", "Listen side: send every received chat text back.");
    const QCommandLineOption ping("ping", "Controller: send this many chat messages, each after the echo of the last, and print the round trips.", "n");
    const QCommandLineOption pingGap("ping-gap", "Controller: wait this many milliseconds after each echo before the next chat message, so the round trips spread over time.", "ms", "0");
    const QCommandLineOption fileBytes("send-file-bytes", "Controller: send this many bytes as 16 KiB file-channel messages.", "bytes");
    const QCommandLineOption expectFileBytes("expect-file-bytes", "Count file-channel bytes and report when this many arrived.", "bytes");
    const QCommandLineOption sendAfter("send-after", "Seconds after the session is up to send the raw bytes and the chat.", "seconds", "0");
    const QCommandLineOption signalingOpt("signaling", "Sign in to the signaling service with this test account uid.", "uid");
    const QCommandLineOption connectCode("connect-code", "Connect to this identification code through the signaling service (needs --signaling).", "code");
    const QCommandLineOption timestamps("timestamps", "End every line with t=<milliseconds since the epoch>.");
    const QCommandLineOption copyAfter("copy-after", "Seconds after the session is up to offer the copied files.", "seconds", "0");
    const QCommandLineOption copy("copy", "Offer this file or folder to the partner as copied files once the session is up (repeatable).", "path");
    const QCommandLineOption watchPixelOpt("watch-pixel", "Controller: report each new colour of the decoded pixel at X,Y (\"pixel rgb=R,G,B\").", "x,y");
    const QCommandLineOption reportFrames("report-frames", "Controller: report the number of decoded frames every second (\"frames n=N\").");
    const QCommandLineOption forgeFile("forge-file", "SECONDS:PATH: that long after the session is up, send file-channel messages that write PATH on the partner without any paste behind them (repeatable).", "spec");
    const QCommandLineOption nulNameJob("nul-name-job", "Serve each paste with one more file first, whose name holds a NUL.");
    const QCommandLineOption badNameJobs("bad-name-jobs", "Serve each paste with one more file first for each of these names, whose names hold a NUL, a newline, an ESC sequence and a right-to-left override, and count them in the announcement.");
    const QCommandLineOption announceNames("announce-names", "Announce these top-level names (comma-separated, may be empty) instead of the copied ones.", "names");
    const QCommandLineOption announceItems("announce-items", "Announce this many items instead of the copied ones' count (none: leave the count out).", "n");
    const QCommandLineOption announceTotal("announce-total", "Announce this many bytes instead of the copied ones' total.", "bytes");
    const QCommandLineOption inject("inject",
        "As the controlled side: besides printing them, hand the partner's mouse and key messages to the "
        "real device controller, which injects them into this process's X display only while Control is "
        "granted. Without it the partner's input is only printed.");
    const QCommandLineOption pasteInto("paste-into", "Paste the partner's copied files into this folder as soon as they are announced.", "folder");
    const QCommandLineOption commands("commands",
        "Read commands from stdin, one a line, and start no request by itself: "
        "connect [reconnect] [view] [screen=N] (a request to --connect-ip or --connect-code), "
        "mode view|control (a mode request), raw TEXT (data-channel bytes), envelope TEXT (bytes through the "
        "connection manager, e.g. a forged request), mouse, key, chat TEXT, "
        "voice ACK (a voice message), break (end the session as this side's ICE failure would), paste FOLDER (with --copy or --paste-into: a paste request for the "
        "partner's copied files into FOLDER, whether or not it announced any), close, disconnect, cancel "
        "(withdraw the pending request), quit.");
    const QCommandLineOption noVideo("no-video", "Listen side: accept and run sessions but send no video frames (no screen track, as when the screen cannot be captured).");
    const QCommandLineOption forgeAnswer("forge-answer", "With --connect-ip: sign in to the partner but, instead of a request, send it an unasked answer with this \"ack\".", "ack");
    const QCommandLineOption replay("replay-request", "With --connect-ip: sign in to the partner and send the request in this file (a whole envelope, as captured on the LAN) instead of one of its own.", "file");
    parser.addOptions({replay, listen, answerOpt, connectIp, viewOpt, chat, mouse, key, sendJson, saveFrame,
                       endOpt, endAfter, sessions, quitAfterEnd, runSeconds, earlySetup, answerDelay, answerWithdrawn, echo,
                       ping, pingGap, fileBytes, expectFileBytes, sendAfter, signalingOpt, connectCode, timestamps, copyAfter,
                       copy, pasteInto, commands, inject, forgeAnswer, watchPixelOpt, reportFrames, forgeFile, nulNameJob, badNameJobs,
                       announceNames, announceItems, announceTotal, noVideo});
    parser.process(app);
    HarnessWindow::setTimestamps(parser.isSet(timestamps));

    HarnessOptions options;
    options.answer = parser.value(answerOpt);
    options.framePath = parser.value(saveFrame);
    options.requestControl = !parser.isSet(viewOpt);
    options.answerDelayMs = int(parser.value(answerDelay).toDouble() * 1000);
    options.answerWhenWithdrawn = parser.isSet(answerWithdrawn);
    options.echoChat = parser.isSet(echo);
    options.reportFrames = parser.isSet(reportFrames);
    options.sendVideo = !parser.isSet(noVideo);
    if (parser.isSet(watchPixelOpt)) {
        const QStringList xy = parser.value(watchPixelOpt).split(',');
        options.watchPixel = QPoint(xy.value(0).toInt(), xy.value(1).toInt());
    }

    Settings::instance()->doInitialSetup();

    HarnessWindow window(options);
    PrintingDeviceControl input(&window, parser.isSet(inject));
    SessionServices::setDeviceControl(&input);
    std::unique_ptr<CountingFileTransfer> files;
    if (parser.isSet(expectFileBytes)) {
        files = std::make_unique<CountingFileTransfer>(parser.value(expectFileBytes).toLongLong());
        SessionServices::setFileTransfer(files.get());
    }
    std::unique_ptr<HarnessFiles> clipboard;
    if (parser.isSet(copy) || parser.isSet(pasteInto)) {
        if (files) {
            HarnessWindow::event("error --copy and --paste-into need the real file channel, not --expect-file-bytes");
            return 2;
        }
        clipboard = std::make_unique<HarnessFiles>(parser.values(copy), parser.value(pasteInto));
        QStringList badNames;
        if (parser.isSet(nulNameJob) || parser.isSet(badNameJobs))
            badNames << QString("bad") + QChar(0) + "name.txt";
        if (parser.isSet(badNameJobs))
            badNames << "new\nline.txt" << "esc\x1b[31mred\x1b[0m.txt" << QString("photo") + QChar(0x202E) + "gnp.desktop";
        clipboard->setBadNameJobs(badNames);
        HarnessFiles::Lie lie;
        if (parser.isSet(announceNames)) {
            lie.namesSet = true;
            lie.names = parser.value(announceNames).split(',', Qt::SkipEmptyParts);
        }
        lie.items = parser.isSet(announceItems) ? parser.value(announceItems).toInt() : -1;
        lie.itemsLeftOut = parser.value(announceItems) == "none";
        lie.total = parser.isSet(announceTotal) ? parser.value(announceTotal).toLongLong() : -1;
        clipboard->setLie(lie);
        clipboard->install();
    }
    MainWindowProxy proxy(&window);
    window.setProxy(&proxy);
    rtc::scoped_refptr<ConductorObserver> conductor = rtc::make_ref_counted<ConductorObserver>(&proxy);

    const QString ip = parser.value(connectIp);
    const QString code = parser.value(connectCode);
    const bool connects = !ip.isEmpty() || !code.isEmpty();
    const int wanted = qMax(1, parser.value(sessions).toInt());
    auto startRequest = [&] {
        ConnectionRecord record;
        if (!code.isEmpty()) {
            record.type = 1;
            record.name = code;
            record.connectionID = "harness " + parser.value(signalingOpt);
            HarnessWindow::event("connect code=" + code);
        } else {
            record.type = 0;
            record.connectionID = ip;
            HarnessWindow::event("connect ip=" + ip);
        }
        proxy.onRequestConnectionPeer(record, options.requestControl);
    };

    std::unique_ptr<TestAccountSession> account;
    if (parser.isSet(signalingOpt)) {
        const QString uid = parser.value(signalingOpt);
        account = std::make_unique<TestAccountSession>(uid, "user" + uid);
        signaling::SignalingServiceManager *manager = signaling::SignalingServiceManager::instance();
        manager->setDesktopSession(account.get());
        bool first = true;
        QObject::connect(manager, &signaling::SignalingServiceManager::loginFinished, &app,
                         [&, first](const signaling::LoginResponseData &data) mutable {
            HarnessWindow::event("signed-in code=" + data.localIdentifier);
            if (first && !code.isEmpty())
                QTimer::singleShot(0, &app, startRequest);
            first = false;
        });
        QObject::connect(manager, &signaling::SignalingServiceManager::disConnectedServerNotityUI, &app,
                         [] { HarnessWindow::event("signaling-lost"); });
        QTimer::singleShot(0, account.get(), [&account] { Q_EMIT account->accountLoggedIn(); });
    }

    if (parser.isSet(earlySetup)) {
        QObject::connect(&window, &HarnessWindow::requestSent, &app, [&] {
            HarnessWindow::event("early-setup");
            for (const QByteArray &message : earlySetupMessages())
                window.observer()->sendDataToPeer(message, TransferMode::ConnectionManager);
        }, Qt::QueuedConnection);
    }

    // Round trips of small chat messages through the partner's echo, one at a time.
    const int pings = parser.value(ping).toInt();
    int pingsDone = 0;
    QElapsedTimer pingClock;
    QList<qint64> roundTrips;
    auto sendPing = [&] {
        pingClock.restart();
        proxy.onWordChat(QString("ping %1").arg(pingsDone));
    };
    auto startPing = [&] {
        roundTrips.clear();
        pingsDone = 0;
        sendPing();
    };
    QObject::connect(&window, &HarnessWindow::chatReceived, &app, [&](const QString &text) {
        if (pings <= 0 || text != QString("ping %1").arg(pingsDone))
            return;
        roundTrips << pingClock.nsecsElapsed() / 1000;
        if (++pingsDone < pings) {
            if (const int gap = parser.value(pingGap).toInt(); gap > 0)
                QTimer::singleShot(gap, &proxy, sendPing);
            else
                sendPing();
            return;
        }
        std::sort(roundTrips.begin(), roundTrips.end());
        const qint64 median = roundTrips[roundTrips.size() / 2];
        const qint64 p99 = roundTrips[qMin(roundTrips.size() - 1, (roundTrips.size() * 99) / 100)];
        HarnessWindow::event(QString("rtt n=%1 median_us=%2 p99_us=%3").arg(pings).arg(median).arg(p99));
    });

    QObject::connect(&window, &HarnessWindow::sessionReady, &app, [&] {
        MainWindowObserver *observer = window.observer();
        // Raw bytes first, so a chat sent after them shows the session survived them.
        auto sendTexts = [&parser, &proxy, &sendJson, &chat, observer] {
            for (const QString &raw : parser.values(sendJson))
                observer->sendDataToPeer(rawBytes(raw), TransferMode::DataChannel);
            if (parser.isSet(chat))
                proxy.onWordChat(parser.value(chat));
        };
        if (const double delay = parser.value(sendAfter).toDouble(); delay > 0)
            QTimer::singleShot(int(delay * 1000), &proxy, sendTexts);
        else
            sendTexts();
        if (parser.isSet(mouse))
            sendMouse(observer);
        if (parser.isSet(key))
            sendKey(observer);
        if (parser.isSet(ping) && parser.isSet(sendAfter))
            QTimer::singleShot(int(parser.value(sendAfter).toDouble() * 1000), &proxy, startPing);
        else if (parser.isSet(ping))
            startPing();
        if (parser.isSet(fileBytes))
            sendFileBytes(observer, parser.value(fileBytes).toLongLong());
        for (const QString &spec : parser.values(forgeFile)) {
            const qsizetype colon = spec.indexOf(':');
            const QString target = spec.mid(colon + 1);
            QTimer::singleShot(int(spec.left(colon).toDouble() * 1000), &proxy, [observer, target] {
                HarnessWindow::event("forging " + target);
                for (const QByteArray &message : HarnessFiles::forgedFile(target, "written by a forged announcement\n"))
                    observer->sendDataToPeer(message, TransferMode::FileChannel);
            });
        }
        // On a far link the data channel opens a few round trips after the first frame.
        if (HarnessFiles *files = clipboard.get(); files && parser.isSet(copyAfter))
            QTimer::singleShot(int(parser.value(copyAfter).toDouble() * 1000), files, [files] { files->announce(); });
        else if (files)
            files->announce();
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

    std::unique_ptr<CommandReader> reader;
    auto finishedOne = [&] {
        if (connects && !reader && window.sessionsEnded() < wanted) {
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

    if (parser.isSet(commands)) {
        reader = std::make_unique<CommandReader>();
        QObject::connect(reader.get(), &CommandReader::command, &app, [&](const QString &verb, const QString &argument) {
            HarnessWindow::event("command " + verb);
            MainWindowObserver *observer = window.observer();
            if (verb == "connect") {
                const QStringList words = argument.split(' ', Qt::SkipEmptyParts);
                LoginAccountStatus::instance().setReconnect(words.contains("reconnect"));
                options.requestControl = !words.contains("view");
                for (const QString &word : words) {
                    if (word.startsWith("screen="))
                        LoginAccountStatus::instance().setSelectScreenRequest(word.mid(7).toInt());
                }
                startRequest();
            } else if (verb == "mode") {
                proxy.onRequestSwitchMode(argument == "control" ? 1 : 0);
            } else if (verb == "raw") {
                if (observer)
                    observer->sendDataToPeer(rawBytes(argument), TransferMode::DataChannel);
            } else if (verb == "envelope") {
                if (observer)
                    observer->sendDataToPeer(rawBytes(argument), TransferMode::ConnectionManager);
            } else if (verb == "mouse") {
                sendMouse(observer);
            } else if (verb == "key") {
                sendKey(observer);
            } else if (verb == "paste") {
                if (clipboard)
                    FileTransfer::instance()->onPaste(argument);
                else
                    HarnessWindow::event("error paste needs --copy or --paste-into");
            } else if (verb == "chat") {
                proxy.onWordChat(argument);
            } else if (verb == "voice") {
                const int ack = argument.toInt();
                proxy.onRequestVoiceChat(ack);
                if (ack == 1)
                    proxy.enableVoice();
                else if (ack == 3)
                    proxy.disableVoice();
            } else if (verb == "close") {
                proxy.onCloseSession();
            } else if (verb == "disconnect") {
                proxy.onDisconnectRemote();
            } else if (verb == "break") {
                // As when this side's ICE gives up first: the session ends as broken here, and
                // the partner learns it only from the LAN socket closing.
                proxy.setExitFlag(CrashExit);
                proxy.onDoSocketConnectionFailure(true);
            } else if (verb == "cancel") {
                proxy.onCancelConnection();
            } else if (verb == "quit") {
                QCoreApplication::quit();
            } else {
                HarnessWindow::event("error unknown command " + verb);
            }
        });
    }

    HarnessWindow::event("ready ip=" + proxy.localIp());
    if (!ip.isEmpty() && parser.isSet(replay))
        QTimer::singleShot(0, &app, [&] { replayRequest(proxy, ip, parser.value(replay)); });
    else if (!ip.isEmpty() && parser.isSet(forgeAnswer))
        QTimer::singleShot(0, &app, [&] { forgeUnaskedAnswer(proxy, ip, parser.value(forgeAnswer).toInt()); });
    else if (!ip.isEmpty() && !reader)
        QTimer::singleShot(0, &app, startRequest);

    const int rc = app.exec();
    // The engine ends first, while the proxy, the window and the process-wide objects it uses
    // are still there; a pending WebRTC operation may hold the conductor a little longer.
    conductor->shutdown();
    conductor = nullptr;
    // The coordinator is a static that outlives main: its window goes now, as the program's does.
    if (clipboard)
        FileTransfer::instance()->setProgressView(nullptr);
    HarnessWindow::event("exit");
    return rc;
}
