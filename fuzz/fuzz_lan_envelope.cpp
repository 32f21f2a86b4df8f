// The LAN envelope as the LAN server and client read every received message.

#include <QByteArray>

#include "businessService/lanenvelope.h"
#include "fuzztarget.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quietLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray message(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    const std::optional<LanEnvelope::Envelope> envelope = LanEnvelope::read(message, &error);
    if (!envelope)
        return 0;
    // What the managers then make of it.
    LanEnvelope::isAnswer(envelope->object);
    LanEnvelope::answer(envelope->object);
    if (envelope->signal == LanEnvelope::Payload)
        LanEnvelope::payloadData(envelope->object);
    return 0;
}
