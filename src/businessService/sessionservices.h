#pragma once

#include <QByteArray>
#include <QJsonObject>

class MainWindowObserver;

// The process-wide objects that receive what arrives on the data channels and that are reset
// when a peer connection ends: the file transfer, the clipboard hand-over and the device
// controller. The engine knows them only through these interfaces so it stays free of widgets
// and of the X11 input layer; the program registers the real objects at start-up.
// An unregistered service means the message is logged and dropped, never reported as handled.
// All calls come on the GUI thread.

class FileTransferService
{
public:
    virtual ~FileTransferService() = default;
    virtual void init() = 0;
    virtual void setObserver(MainWindowObserver *observer) = 0;
    virtual void onMessage(QByteArray &message) = 0;
    virtual void cancelAll() = 0;
    // The connection to the partner broke: every transfer stops, and the user is told.
    virtual void interruptAll() { cancelAll(); }
    // The file channel's buffered amount may have changed.
    virtual void fileChannelBufferedAmountChanged() {}
    // The connection dropped for a moment (false) or came back (true) within the session.
    virtual void setLinkUp(bool) {}
    virtual void setSessionActive(int active) = 0;
    virtual void setKeepSyncChoice(bool keep) = 0;
    virtual void setSyncEnabled(bool enabled) = 0;
};

class ClipBoardService
{
public:
    virtual ~ClipBoardService() = default;
    virtual void onMessage(const QJsonObject &message) = 0;
    virtual void clearRemoteFiles() = 0;
};

class DeviceControlService
{
public:
    virtual ~DeviceControlService() = default;
    virtual void handlerMouseMessage(const QJsonObject &content) = 0;
    virtual void handlerKeyboardMessage(const QJsonObject &content) = 0;
    // The session ended or its control was taken back: release whatever input is still held down.
    virtual void releaseAll() {}
    // The controller's input check ("msg" 14): the keys its user still holds.
    virtual void handlerHeldMessage(const QJsonObject &) {}
};

// The controller's side of the input checks: the partner answered the check `seq` and every
// one before it.
class InputAnswerService
{
public:
    virtual ~InputAnswerService() = default;
    virtual void onInputAnswer(int seq) = 0;
};

namespace SessionServices {
void setFileTransfer(FileTransferService *service);
void setClipBoard(ClipBoardService *service);
void setDeviceControl(DeviceControlService *service);
void setInputAnswers(InputAnswerService *service);
FileTransferService *fileTransfer();
ClipBoardService *clipBoard();
DeviceControlService *deviceControl();
InputAnswerService *inputAnswers();
}
