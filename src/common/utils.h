#pragma once

#include <QFileInfoList>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

class QObject;

// File and system helpers of file transfer, the clipboard hand-over and the settings pages.
// The file functions hold no state and may run on any thread (the file receiver's worker among
// them); notify and whenFileManagerKnown are for the GUI thread only.
class Utils
{
public:
    Utils() = delete;

    // Room for `size` more bytes at `path` (network shares are assumed to have room).
    static bool spaceEnough(const QString& path, qint64 size);
    static bool isSmbPath(const QString& path);

    // Pre-order listing: the folder itself, then each entry, sub-folders expanded in place.
    // Symbolic links to folders are never followed; a linked file is listed only when its target
    // lies inside the listed folder.
    static QFileInfoList getFilesInPath(const QString& path);
    // Total bytes of the files getFilesInPath lists.
    static qint64 dirSize(const QString& path);

    // Creates the folder and its missing parents; true when it exists afterwards.
    static bool makeDir(const QString& path);
    // A free name for `path` ("name_1.ext" ... "name_10.ext"); empty when all are taken.
    static QString rename(QString path);

    // Writes the picture under a temporary name beside `path` and renames it into place, so the
    // user's Desktop never shows a half-written file under the real name.
    static bool saveImage(const QImage& image, const QString& path, const char* format, int quality);

    // Desktop notification, asynchronous; nothing happens without a notification service.
    // expireMs 0: it stays until the user closes it.
    static void notify(const QString& message, int expireMs = kNoticeMs);
    static constexpr int kNoticeMs = 3000;
    // At most once per run for each `what` (a file or setting the user has to mend): a
    // notification that stays until the user closes it, and the same message for the main
    // window (UserNotices). The message is logged as a warning each time.
    static void tellOnce(const QString& what, const QString& message);
    // The path as the user reads it: cleaned, the home folder as "~".
    static QString shortPath(const QString& path);
    // Moves an unreadable file out of the way as "<path>.corrupt" (".corrupt-2" ... when taken), so
    // that a new one never overwrites it; the new name, empty when it could not be moved.
    static QString keepAside(const QString& path);

    // Whether the desktop file manager can paste copied files. The package manager is asked once
    // per run, on a pool thread, the first time any of these is called (main asks at start-up);
    // the answer is kept for the run. None of them waits for it: Pending until it is in.
    enum class FileManagerSupport { Pending, Supported, TooOld, NotInstalled };
    static void askFileManager();
    static FileManagerSupport fileManagerSupport();
    // GUI thread: runs `then` once the answer is in, at once when it already is; not when
    // `context` is gone by then.
    static void whenFileManagerKnown(QObject* context, std::function<void()> then);
    // "major.minor" of the desktop file manager as the package manager reported it; "0.0" while
    // unknown.
    static QString fileManagerVersion();
    // The file manager hands copied files over the clipboard from version 5.6 on; false while
    // the answer is pending.
    static bool supportsFileTransfer();
    static FileManagerSupport supportFromPolicyOutput(const QString& output);

    // "major.minor" of the first version number in a package query's output, or an empty text.
    static QString versionFromPolicyOutput(const QString& output);
    // Numeric comparison of dotted versions: 5.10 and 10.1 are newer than 5.6.
    static int compareVersions(const QString& a, const QString& b);

    static bool hasRemoteCopiedFiles();
    static QStringList iterateFiles(const QString& path);
};
