// A message from the signaling service: recognised by its kind, then handed to every parser
// (each must refuse a message of another kind without harm).

#include <QCoreApplication>
#include <QString>

#include "fuzztarget.h"
#include "service/signalingservicehelper.h"

using namespace signaling;
using H = SignalingServiceHelper;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quietLogging();
    return 0;
}

namespace {
template <typename Record>
void parse(bool (*parser)(const QString&, Record&), const QString& text)
{
    Record record;
    parser(text, record);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    MessageType type;
    H::detectMessageType(text, type);
    H::messageToVariantMap(text);
    parse(&H::parseLoginResponse, text);
    parse(&H::parseUpdateTokenResponse, text);
    parse(&H::parseUpdateVerificationCodeResponse, text);
    parse(&H::parseUpdateIDResponse, text);
    parse(&H::parseRequestLastIDResponse, text);
    parse(&H::parseConnectRequest, text);
    parse(&H::parseConfirmResponse, text);
    parse(&H::parseCloseRequest, text);
    parse(&H::parseExchangeData, text);
    parse(&H::parseExchangeResponseData, text);
    return 0;
}
