#pragma once

#include <QJsonArray>
#include <QString>
#include <QVariantList>

// Every call the stand-ins received, oldest first, as JSON objects
// {"bus", "sender", "service", "path", "interface", "member", "signature", "args"}; "sender" is
// the caller's unique connection name.
class CallLog
{
public:
    void record(const QString& bus, const QString& sender, const QString& service, const QString& path,
                const QString& interface, const QString& member, const QString& signature,
                const QVariantList& args);
    const QJsonArray& entries() const { return m_entries; }
    void clear() { m_entries = {}; }

private:
    QJsonArray m_entries;
};
