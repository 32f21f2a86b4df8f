// A message from either data channel as the session engine sorts and checks it, and the
// control messages that pass on to the device controller (on a side that grants control) and
// file messages on to the file receiver. Run it without DISPLAY (scripts/fuzz.sh does): the
// input library opens its display before main, and would otherwise inject for real.

#include <QGuiApplication>
#include <QJsonObject>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "businessService/datachannelmessage.h"
#include "businessService/devicecontroller.h"
#include "businessService/filechannellink.h"
#include "businessService/filereceiver.h"
#include "common/commondata.h"
#include "fuzztarget.h"

namespace {
// Made once and kept for the process (never destroyed: it must outlive every other static).
QGuiApplication* g_app = nullptr;
int g_argc = 1;
char g_name[] = "fuzz_datachannel_dispatch";
char* g_argv[] = {g_name, nullptr};
std::shared_ptr<FileChannelLink> g_link;
FileReceiver* g_receiver = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "run without DISPLAY: mouse and key messages would reach that display\n");
        std::exit(2);
    }
    fuzz::quietLogging();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // No bus to reach: the launcher call of a Meta press fails at once.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent");
    g_app = new QGuiApplication(g_argc, g_argv);
    CommonData::instance()->setControlStatus(BeControlled);
    CommonData::instance()->setSwitchMode(1);
    g_link = std::make_shared<FileChannelLink>();
    g_receiver = new FileReceiver(g_link);  // no paste pending: everything is refused at arrival
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const DataChannelMessage::Parsed parsed = DataChannelMessage::read(bytes);
    if (parsed.kind == DataChannelMessage::Kind::File) {
        g_receiver->onMessage(QByteArray(bytes));
        return 0;
    }
    if (parsed.kind != DataChannelMessage::Kind::Control)
        return 0;
    const QJsonObject content = parsed.object.value(QLatin1String("content")).toObject();
    if (parsed.msg == 4)
        DeviceController::instance()->handlerMouseMessage(content);
    else if (parsed.msg == 5)
        DeviceController::instance()->handlerKeyboardMessage(content);
    return 0;
}
