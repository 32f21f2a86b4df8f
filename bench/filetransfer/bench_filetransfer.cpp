// Throughput of a file sent between two coordinators in one process over the in-memory channel
// pair, beside what the same machine does without the transfer layers: a plain file copy and
// the bare channel carrying the same number of 51216-byte messages. Median of the runs.
//
//   bench_filetransfer [size in MB, default 200] [runs, default 3]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

#include "businessService/filetransfer.h"
#include "memorychannel.h"
#include "testsupport.h"

namespace {
constexpr double kMiB = 1024.0 * 1024.0;

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

QString runs(const QList<double>& v)
{
    QStringList out;
    for (double x : v)
        out << QString::number(x, 'f', 1);
    return out.join(' ');
}

void spinUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// One paste of the file between two fresh coordinators; MiB/s from paste to last byte written.
double transferOnce(const QString& file, const QString& pasteDir, qint64 size)
{
    MemoryChannelEnd endA, endB;
    FileTransfer a, b;
    endA.connectTo(&endB, &b);
    endB.connectTo(&endA, &a);
    endA.recordSent = endB.recordSent = false;
    a.setObserver(&endA);
    b.setObserver(&endB);
    RecordingView view;
    b.setProgressView(&view);
    endA.onDataChannelMessage = [&](const QByteArray& bytes) {
        const QString paste = QJsonDocument::fromJson(bytes).object().value("pastepath").toString();
        a.sendFile(QJsonObject{{"copyfilepath", file},
                               {"pastefilepath", paste + "/" + QFileInfo(file).fileName()},
                               {"copyfilesize", double(size)},
                               {"isdir", false}});
    };
    // What the copying side's clipboard message announced.
    FileTransfer::setClipBoardAccess({{}, [&] { return PasteAnnouncement{{QFileInfo(file).fileName()}, 1, size}; }});
    QElapsedTimer t;
    t.start();
    b.onPaste(pasteDir);
    spinUntil([&] { return view.written >= size; });
    const double seconds = t.nsecsElapsed() / 1e9;
    b.cancelReceive();
    b.setProgressView(nullptr);
    FileTransfer::setClipBoardAccess({});
    return size / kMiB / seconds;
}

// The same number of file-channel-sized messages through the bare channel pair.
double channelOnce(qint64 size)
{
    MemoryChannelEnd endA, endB;
    FileTransfer sink;
    endA.connectTo(&endB, &sink);
    endA.recordSent = false;
    const QByteArray message(51216, 'x');  // peer role 5: counted, then dropped by the sink
    QByteArray bytes = QByteArray::fromHex("000000020000000300000005") + message.mid(12);
    const qint64 count = (size + 51199) / 51200;
    QElapsedTimer t;
    t.start();
    for (qint64 i = 0; i < count; ++i) {
        endA.sendDataToPeer(bytes, TransferMode::FileChannel);
        if (endA.fileChannelBufferedAmount() > 0x7FFFF)
            spinUntil([&] { return endA.fileChannelBufferedAmount() < 0x7FFFF; });
    }
    spinUntil([&] { return endA.fileChannelBufferedAmount() == 0; });
    return size / kMiB / (t.nsecsElapsed() / 1e9);
}

double copyOnce(const QString& file, const QString& target)
{
    QFile::remove(target);
    QElapsedTimer t;
    t.start();
    if (!QFile::copy(file, target))
        return 0;
    const double seconds = t.nsecsElapsed() / 1e9;
    return QFileInfo(file).size() / kMiB / seconds;
}
}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    LogCapture::instance().install();  // the workers' per-chunk lines are not part of the figure
    const qint64 sizeMb = argc > 1 ? QString(argv[1]).toLongLong() : 200;
    const int count = argc > 2 ? QString(argv[2]).toInt() : 3;
    const qint64 size = sizeMb * 1000 * 1000;
    QTextStream out(stdout);

    QTemporaryDir dir;
    const QString file = dir.filePath("source.bin");
    if (!writeRandomFile(file, size)) {
        out << "cannot write the source file\n";
        return 1;
    }
    QList<double> transfer, channel, copy;
    for (int i = 0; i < count; ++i) {
        const QString paste = dir.filePath(QString("paste%1").arg(i));
        QDir().mkpath(paste);
        transfer << transferOnce(file, paste, size);
        QDir(paste).removeRecursively();
        channel << channelOnce(size);
        copy << copyOnce(file, dir.filePath("copy.bin"));
        QFile::remove(dir.filePath("copy.bin"));
    }
    out << "file of " << sizeMb << " MB, median of " << count << " runs (MiB/s)\n";
    out << "  file transfer, two coordinators, in-memory channel: "
        << QString::number(median(transfer), 'f', 1) << "  [" << runs(transfer) << "]\n";
    out << "  bare in-memory channel, same messages:              "
        << QString::number(median(channel), 'f', 1) << "  [" << runs(channel) << "]\n";
    out << "  plain file copy on this disk:                       "
        << QString::number(median(copy), 'f', 1) << "  [" << runs(copy) << "]\n";
    return 0;
}
