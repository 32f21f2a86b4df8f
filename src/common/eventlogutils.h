#pragma once

#include <QJsonObject>
#include <QLibrary>

#include <string>

// Hands event records to the desktop's event-log library, loaded at run time by file name
// ("libnimbra-event-log.so", found through the dynamic linker's search path). Without it event
// logging is off and each write logs a warning. Created on first use, never destroyed; GUI thread.
class EventLogUtils
{
public:
    static EventLogUtils* get();

    // Writes the object as compact JSON (keys in ascending order).
    void writeLogs(const QJsonObject& record);

    EventLogUtils(const EventLogUtils&) = delete;
    EventLogUtils& operator=(const EventLogUtils&) = delete;

private:
    EventLogUtils();

    using InitializeFn = void (*)(const std::string& appName, bool enable);
    using WriteEventLogFn = void (*)(const std::string& record);

    // Never unloaded: the entry points are used for the rest of the process.
    QLibrary m_library;
    InitializeFn m_initialize = nullptr;
    WriteEventLogFn m_writeEventLog = nullptr;
};
