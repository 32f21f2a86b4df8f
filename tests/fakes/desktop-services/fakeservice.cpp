#include "fakeservice.h"

#include "calllog.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QJsonObject>
#include <QJsonValue>

QVariant plainValue(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        return plainValue(value.value<QDBusVariant>().variant());
    if (value.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    if (value.metaType() != QMetaType::fromType<QDBusArgument>())
        return value;
    const QDBusArgument arg = value.value<QDBusArgument>();
    if (arg.currentType() == QDBusArgument::MapType) {
        QVariantMap map;
        arg.beginMap();
        while (!arg.atEnd()) {
            arg.beginMapEntry();
            QVariant key, item;
            key = arg.asVariant();
            item = arg.asVariant();
            arg.endMapEntry();
            map.insert(plainValue(key).toString(), plainValue(item));
        }
        arg.endMap();
        return map;
    }
    if (arg.currentType() == QDBusArgument::ArrayType) {
        QVariantList list;
        arg.beginArray();
        while (!arg.atEnd())
            list << plainValue(arg.asVariant());
        arg.endArray();
        return list;
    }
    if (arg.currentType() == QDBusArgument::StructureType) {
        QVariantList list;
        arg.beginStructure();
        while (!arg.atEnd())
            list << plainValue(arg.asVariant());
        arg.endStructure();
        return list;
    }
    return arg.asVariant();
}

void CallLog::record(const QString& bus, const QString& sender, const QString& service, const QString& path,
                     const QString& interface, const QString& member, const QString& signature,
                     const QVariantList& args)
{
    QJsonArray jsonArgs;
    for (const QVariant& a : args)
        jsonArgs.append(QJsonValue::fromVariant(plainValue(a)));
    m_entries.append(QJsonObject{{"bus", bus}, {"sender", sender}, {"service", service}, {"path", path},
                                 {"interface", interface}, {"member", member}, {"signature", signature},
                                 {"args", jsonArgs}});
}

FakeService::FakeService(QString busName, QString service, QString path, QString interface,
                         QString xml, CallLog* log)
    : m_busName(std::move(busName)), m_service(std::move(service)), m_path(std::move(path)),
      m_interface(std::move(interface)), m_xml(std::move(xml)), m_log(log)
{
}

void FakeService::addMethod(const QString& member, Handler handler)
{
    m_methods.insert(member, std::move(handler));
}

void FakeService::setReply(const QString& member, const QVariantList& args)
{
    m_errors.remove(member);
    m_replies.insert(member, args);
}

void FakeService::setError(const QString& member, const QString& errorName)
{
    m_replies.remove(member);
    m_errors.insert(member, errorName);
}

void FakeService::clearAnswers()
{
    m_replies.clear();
    m_errors.clear();
}

QDBusConnection FakeService::connection() const
{
    return m_busName == QLatin1String("system") ? QDBusConnection::systemBus()
                                                 : QDBusConnection::sessionBus();
}

void FakeService::emitSignal(const QString& interface, const QString& member, const QVariantList& args)
{
    QDBusMessage signal = QDBusMessage::createSignal(m_path, interface, member);
    signal.setArguments(args);
    connection().send(signal);
}

QString FakeService::introspect(const QString&) const
{
    return m_xml;
}

bool FakeService::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    const QString interface = message.interface();
    if (interface == QLatin1String("org.freedesktop.DBus.Introspectable")
        || interface == QLatin1String("org.freedesktop.DBus.Peer"))
        return false;  // the connection answers these itself

    const QString member = message.member();
    m_log->record(m_busName, message.service(), m_service, m_path, interface, member, message.signature(),
                  message.arguments());
    // A canned error answers any member, the property calls "Get", "GetAll" and "Set" included.
    if (m_errors.contains(member)) {
        connection.send(message.createErrorReply(m_errors.value(member),
                                                 QStringLiteral("Stand-in told to fail")));
        return true;
    }
    if (interface == QLatin1String("org.freedesktop.DBus.Properties"))
        return handleProperties(message, connection);

    if ((!interface.isEmpty() && interface != m_interface) || !m_methods.contains(member)) {
        connection.send(message.createErrorReply(QDBusError::UnknownMethod,
                                                 QStringLiteral("No method %1 here").arg(member)));
        return true;
    }
    QVariantList args;
    if (m_replies.contains(member))
        args = m_replies.value(member);
    else if (const Handler& handler = m_methods.value(member))
        args = handler(message);
    if (!message.isReplyRequired())
        return true;
    QDBusMessage reply = message.createReply();
    reply.setArguments(args);
    connection.send(reply);
    return true;
}

bool FakeService::handleProperties(const QDBusMessage& message, const QDBusConnection& connection)
{
    const QVariantList in = message.arguments();
    const QString member = message.member();
    const QString iface = in.value(0).toString();
    if (iface != m_interface && !(member == QLatin1String("GetAll") && iface.isEmpty())) {
        connection.send(message.createErrorReply(QDBusError::UnknownInterface, iface));
        return true;
    }
    if (member == QLatin1String("Get")) {
        const QString name = in.value(1).toString();
        if (!m_properties.contains(name)) {
            connection.send(message.createErrorReply(QDBusError::UnknownProperty, name));
            return true;
        }
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(m_properties.value(name)))));
    } else if (member == QLatin1String("GetAll")) {
        connection.send(message.createReply(m_properties));
    } else if (member == QLatin1String("Set")) {
        m_properties.insert(in.value(1).toString(), plainValue(in.value(2)));
        connection.send(message.createReply());
    } else {
        connection.send(message.createErrorReply(QDBusError::UnknownMethod, member));
    }
    return true;
}
