// The file channel's receiving side: a run of file-channel messages (each as a 2-byte big-endian
// length and its bytes) read by the receiver with a paste pending into a scratch folder, as its
// worker thread would read them. Nothing may be written outside that folder, which is
// "/tmp/ra-fuzz-paste" (the seeds name it) unless RA_FUZZ_PASTE_FOLDER says otherwise.

#include <QDir>
#include <QVariant>
#include <QtEndian>

#include <memory>

#include "businessService/filechannellink.h"
#include "businessService/filereceiver.h"
#include "fuzztarget.h"

namespace {

class Receiver : public FileReceiver {
public:
    using FileReceiver::FileReceiver;
    // The queue of what onMessage accepted, handled here instead of on the worker's thread.
    void drain()
    {
        QVariant job;
        while (takeJob(&job))
            handle(job.toByteArray());
    }
};

std::shared_ptr<FileChannelLink> g_link;
QString g_pasteFolder;
int g_runs = 0;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quietLogging();
    g_pasteFolder = qEnvironmentVariable("RA_FUZZ_PASTE_FOLDER", QStringLiteral("/tmp/ra-fuzz-paste"));
    g_link = std::make_shared<FileChannelLink>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A fresh paste folder now and then, so what earlier inputs made cannot pile up.
    if (g_runs++ % 500 == 0) {
        QDir(g_pasteFolder).removeRecursively();
        QDir().mkpath(g_pasteFolder);
    }
    // Short names, so that inputs reach the writing of files.
    g_link->setPasteFolder(g_pasteFolder, {{"a", "b", "c", "d", "x"}, 1000000, qint64(1) << 30});
    Receiver receiver(g_link);
    size_t at = 0;
    while (at + 2 <= size) {
        const size_t length = qFromBigEndian<quint16>(data + at);
        at += 2;
        const size_t take = qMin(length, size - at);
        QByteArray message(reinterpret_cast<const char*>(data + at), qsizetype(take));
        at += take;
        receiver.onMessage(std::move(message));
        receiver.drain();
    }
    return 0;
}
