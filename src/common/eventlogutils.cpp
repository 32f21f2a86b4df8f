#include "common/eventlogutils.h"

#include <QDebug>
#include <QJsonDocument>

#include <string>

EventLogUtils* EventLogUtils::get()
{
    static EventLogUtils* instance = nullptr;
    if (!instance) {
        qDebug() << "Creating new EventLogUtils instance";
        instance = new EventLogUtils;
    }
    return instance;
}

EventLogUtils::EventLogUtils()
    : m_library(QStringLiteral("libnimbra-event-log.so"))
{
    qDebug() << "Initializing EventLogUtils";
    if (m_library.load()) {
        m_initialize = reinterpret_cast<InitializeFn>(m_library.resolve("Initialize"));
        m_writeEventLog = reinterpret_cast<WriteEventLogFn>(m_library.resolve("WriteEventLog"));
    }
    if (m_initialize) {
        qDebug() << "Initializing event log with appName: velmo-remote-assistance";
        m_initialize(std::string("velmo-remote-assistance"), true);
    } else {
        qWarning() << "Failed to resolve Initialize function";
    }
}

void EventLogUtils::writeLogs(const QJsonObject& record)
{
    if (!m_writeEventLog) {
        qWarning() << "WriteEventLog function not available";
        return;
    }
    const QByteArray json = QJsonDocument(record).toJson(QJsonDocument::Compact);
    m_writeEventLog(std::string(json.constData(), size_t(json.size())));
}
