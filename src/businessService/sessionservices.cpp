#include "businessService/sessionservices.h"

namespace {
FileTransferService *g_fileTransfer = nullptr;
ClipBoardService *g_clipBoard = nullptr;
DeviceControlService *g_deviceControl = nullptr;
InputAnswerService *g_inputAnswers = nullptr;
}

namespace SessionServices {
void setFileTransfer(FileTransferService *service) { g_fileTransfer = service; }
void setClipBoard(ClipBoardService *service) { g_clipBoard = service; }
void setDeviceControl(DeviceControlService *service) { g_deviceControl = service; }
void setInputAnswers(InputAnswerService *service) { g_inputAnswers = service; }
FileTransferService *fileTransfer() { return g_fileTransfer; }
ClipBoardService *clipBoard() { return g_clipBoard; }
DeviceControlService *deviceControl() { return g_deviceControl; }
InputAnswerService *inputAnswers() { return g_inputAnswers; }
}
