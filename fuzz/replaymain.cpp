// Without libFuzzer (the compiler is not clang), a fuzz target is built with this main: it
// replays every file it is given, or every file of every folder it is given, once, and fails
// when the target crashes (the process dies) or returns non-zero.

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

#include "fuzztarget.h"

int main(int argc, char** argv)
{
    LLVMFuzzerInitialize(&argc, &argv);
    int replayed = 0;
    for (int i = 1; i < argc; ++i) {
        const QFileInfo arg(QString::fromLocal8Bit(argv[i]));
        QStringList files;
        if (arg.isDir()) {
            for (const QFileInfo& entry : QDir(arg.filePath()).entryInfoList(QDir::Files, QDir::Name))
                files << entry.filePath();
        } else {
            files << arg.filePath();
        }
        for (const QString& path : files) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
                return 2;
            }
            const QByteArray bytes = file.readAll();
            if (LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())) != 0) {
                std::fprintf(stderr, "target refused %s\n", qPrintable(path));
                return 1;
            }
            ++replayed;
        }
    }
    std::printf("replayed %d inputs\n", replayed);
    return replayed > 0 ? 0 : 3;
}
