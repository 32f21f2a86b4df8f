// A LAN-protocol client that does only what its arguments say: connect, send the given
// messages, and stay connected for a while. Prints one line per event, for tests:
// "connected", "received <bytes as text>", "closed after <ms>", "exit".

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <cstdio>

namespace {
void event(const QByteArray& line)
{
    std::fprintf(stdout, "%s\n", line.constData());
    std::fflush(stdout);
}
}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Raw LAN-protocol client for tests");
    parser.addHelpOption();
    const QCommandLineOption url("url", "ws://address:port to connect to.", "url");
    const QCommandLineOption send("send", "Send this text as one binary message once connected (repeatable).", "text");
    const QCommandLineOption hold("hold", "Seconds to stay connected before quitting.", "seconds", "30");
    const QCommandLineOption heartbeat("heartbeat", "Send a heartbeat envelope every this many seconds.", "seconds");
    parser.addOptions({url, send, hold, heartbeat});
    parser.process(app);

    QWebSocket socket(QString(), QWebSocketProtocol::VersionLatest);
    QElapsedTimer clock;
    QObject::connect(&socket, &QWebSocket::connected, &app, [&] {
        clock.start();
        event("connected");
        for (const QString& text : parser.values(send))
            socket.sendBinaryMessage(text.toUtf8());
        if (parser.isSet(heartbeat)) {
            auto* beat = new QTimer(&app);
            QObject::connect(beat, &QTimer::timeout, &socket,
                             [&socket] { socket.sendBinaryMessage(R"({"signal":4,"ack":0})"); });
            beat->start(int(parser.value(heartbeat).toDouble() * 1000));
        }
    });
    QObject::connect(&socket, &QWebSocket::binaryMessageReceived, &app, [](const QByteArray& bytes) {
        event("received " + QByteArray(bytes).replace('\n', ' ').simplified());
    });
    QObject::connect(&socket, &QWebSocket::disconnected, &app, [&] {
        event("closed after " + QByteArray::number(clock.isValid() ? clock.elapsed() : -1));
        app.quit();
    });
    QTimer::singleShot(int(parser.value(hold).toDouble() * 1000), &app, &QCoreApplication::quit);
    socket.open(QUrl(parser.value(url)));
    const int rc = app.exec();
    event("exit");
    return rc;
}
