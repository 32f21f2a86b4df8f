#pragma once

// What every fuzz target shares: quiet logging (the parsers log every refusal, which would
// drown the fuzzer's own output) unless RA_FUZZ_LOG is set.

#include <QtGlobal>

#include <cstddef>
#include <cstdint>

namespace fuzz {

inline void quietLogging()
{
    if (qEnvironmentVariableIsEmpty("RA_FUZZ_LOG"))
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}

}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
