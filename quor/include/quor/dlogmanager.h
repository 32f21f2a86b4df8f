#pragma once

#include <QString>
#include <QtGlobal>

namespace Quor::Core {

// Routes Qt's messages (qDebug, qInfo, qWarning, ...) to the console and/or a log file, one
// line each: time, level, the calling function's signature with its source file and line,
// and the text. Thread-safe: lines from several threads never interleave. Both outputs get info
// and above unless debug lines are asked for. The file is readable by its owner only; once a line
// would take it past its bound it is renamed to "<name>.1" (replacing the one before) and a new
// file begins, so the log never holds more than twice the bound.
class DLogManager
{
public:
    static constexpr qint64 kDefaultMaxFileSize = 10 * 1024 * 1024;

    static void registerConsoleAppender();
    static void registerFileAppender();

    static void setDebugEnabled(bool enabled);
    // Whether a line of this level reaches the outputs.
    static bool isWritten(QtMsgType type);
    static void setMaxFileSize(qint64 bytes);

    // Default: "<applicationName>.log" in the user's cache directory of the application.
    static QString getlogFilePath();
    // Takes effect for the next line; the folder is created when missing.
    static void setlogFilePath(const QString &logFilePath);

    // The line as it is written, without the line end (for tests and the handler).
    static QString formatLine(int type, const char *category, const char *function, const char *file,
                              int line, const QString &message);
};

} // namespace Quor::Core
