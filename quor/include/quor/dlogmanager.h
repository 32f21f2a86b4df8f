#pragma once

#include <QString>

namespace Quor::Core {

// Routes Qt's messages (qDebug, qInfo, qWarning, ...) to the console and/or a log file, one
// line each: time, level, the calling function's signature with its source file and line,
// and the text. Thread-safe: lines from several threads never interleave.
class DLogManager
{
public:
    static void registerConsoleAppender();
    static void registerFileAppender();

    // Default: "<applicationName>.log" in the user's cache directory of the application.
    static QString getlogFilePath();
    // Takes effect for the next line; the folder is created when missing.
    static void setlogFilePath(const QString &logFilePath);

    // The line as it is written, without the line end (for tests and the handler).
    static QString formatLine(int type, const char *category, const char *function, const char *file,
                              int line, const QString &message);
};

} // namespace Quor::Core
