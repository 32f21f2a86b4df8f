#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <functional>

class CallLog;

// One stand-in D-Bus object: answers every call on its path from tables a test can change
// (properties, canned replies, canned errors) and records each call in the shared log.
class FakeService : public QDBusVirtualObject
{
public:
    // Built-in behaviour for a method; returns the reply's arguments.
    using Handler = std::function<QVariantList(const QDBusMessage&)>;

    FakeService(QString busName, QString service, QString path, QString interface, QString xml,
                CallLog* log);

    const QString& busName() const { return m_busName; }
    const QString& service() const { return m_service; }
    const QString& path() const { return m_path; }
    const QString& interfaceName() const { return m_interface; }

    void addMethod(const QString& member, Handler handler = {});
    void setProperty(const QString& name, const QVariant& value) { m_properties[name] = value; }
    QVariant property(const QString& name) const { return m_properties.value(name); }
    void setReply(const QString& member, const QVariantList& args);
    void setError(const QString& member, const QString& errorName);
    void clearAnswers();

    void emitSignal(const QString& interface, const QString& member, const QVariantList& args);
    QDBusConnection connection() const;

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    bool handleProperties(const QDBusMessage& message, const QDBusConnection& connection);

    QString m_busName, m_service, m_path, m_interface, m_xml;
    CallLog* m_log;
    QHash<QString, Handler> m_methods;
    QVariantMap m_properties;
    QHash<QString, QVariantList> m_replies;
    QHash<QString, QString> m_errors;
};

// Turns what arrives over D-Bus into plain Qt values: nested maps and lists come as
// QDBusArgument and are unpacked by their signature.
QVariant plainValue(const QVariant& value);
