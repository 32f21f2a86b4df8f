#include "quor/dguiapplicationhelper.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <unistd.h>

namespace Quor::Gui {

Q_LOGGING_CATEGORY(lcHelper, "quor.gui.helper")

namespace {

int g_singleInstanceInterval = -1;
constexpr int kDefaultInstanceWait = 3000;

DGuiApplicationHelper::ColorType systemTheme()
{
    const QByteArray theme = qgetenv("QUOR_SYSTEM_THEME").trimmed().toLower();
    return theme == "dark" ? DGuiApplicationHelper::DarkType : DGuiApplicationHelper::LightType;
}

QString instanceBasePath(const QString &key, DGuiApplicationHelper::SingleScope scope)
{
    QString dir = QDir::tempPath();
    QString name = key;
    if (scope == DGuiApplicationHelper::UserScope) {
        const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (!runtime.isEmpty())
            dir = runtime;
        name += QStringLiteral("-%1").arg(getuid());
    }
    // Keys are application names; keep them from naming another folder.
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return dir + QLatin1Char('/') + name + QStringLiteral(".instance");
}

int clampComponent(int value, int max) { return std::clamp(value, 0, max); }

} // namespace

DGuiApplicationHelper *DGuiApplicationHelper::instance()
{
    static DGuiApplicationHelper helper;
    return &helper;
}

DGuiApplicationHelper::DGuiApplicationHelper()
{
    if (qApp)
        QApplication::setPalette(standardPalette(themeType()));
}

DGuiApplicationHelper::~DGuiApplicationHelper()
{
    delete m_instanceServer; // removes the socket before the lock goes
    m_instanceServer = nullptr;
    delete m_instanceLock;
}

DGuiApplicationHelper::ColorType DGuiApplicationHelper::themeType() const
{
    return m_paletteType == UnknownType ? systemTheme() : m_paletteType;
}

void DGuiApplicationHelper::setPaletteType(ColorType type)
{
    if (type == m_paletteType)
        return;
    const ColorType previous = themeType();
    m_paletteType = type;
    Q_EMIT paletteTypeChanged(type);
    applyTheme(previous);
}

void DGuiApplicationHelper::applyTheme(ColorType previous)
{
    const ColorType now = themeType();
    if (now == previous)
        return;
    // The built-in icon themes go first: widgets refresh their icons on the palette change.
    const QString iconTheme = QIcon::themeName();
    if (iconTheme == QLatin1String("light") || iconTheme == QLatin1String("dark"))
        QIcon::setThemeName(now == DarkType ? QStringLiteral("dark") : QStringLiteral("light"));
    if (qApp)
        QApplication::setPalette(standardPalette(now));
    Q_EMIT themeTypeChanged(now);
}

DPalette DGuiApplicationHelper::applicationPalette() const
{
    return qApp ? DPalette(QApplication::palette()) : standardPalette(themeType());
}

DPalette DGuiApplicationHelper::standardPalette(ColorType type)
{
    QPalette p;
    const auto set = [&p](QPalette::ColorRole role, const QColor &c, const QColor &disabled) {
        p.setColor(QPalette::Active, role, c);
        p.setColor(QPalette::Inactive, role, c);
        p.setColor(QPalette::Disabled, role, disabled);
    };
    const QColor highlight(0x00, 0x81, 0xff);
    if (type == DarkType) {
        set(QPalette::Window, QColor(0x25, 0x25, 0x25), QColor(0x25, 0x25, 0x25));
        set(QPalette::WindowText, QColor(0xe0, 0xe0, 0xe0), QColor(0x70, 0x70, 0x70));
        set(QPalette::Base, QColor(0x18, 0x18, 0x18), QColor(0x20, 0x20, 0x20));
        set(QPalette::AlternateBase, QColor(0x2f, 0x2f, 0x2f), QColor(0x2a, 0x2a, 0x2a));
        set(QPalette::Text, QColor(0xe0, 0xe0, 0xe0), QColor(0x70, 0x70, 0x70));
        set(QPalette::Button, QColor(0x3a, 0x3a, 0x3a), QColor(0x30, 0x30, 0x30));
        set(QPalette::ButtonText, QColor(0xe0, 0xe0, 0xe0), QColor(0x70, 0x70, 0x70));
        set(QPalette::ToolTipBase, QColor(0x2a, 0x2a, 0x2a), QColor(0x2a, 0x2a, 0x2a));
        set(QPalette::ToolTipText, QColor(0xa0, 0xa0, 0xa0), QColor(0x70, 0x70, 0x70));
        set(QPalette::PlaceholderText, QColor(0x80, 0x80, 0x80), QColor(0x60, 0x60, 0x60));
        set(QPalette::Light, QColor(0x4a, 0x4a, 0x4a), QColor(0x4a, 0x4a, 0x4a));
        set(QPalette::Midlight, QColor(0x40, 0x40, 0x40), QColor(0x40, 0x40, 0x40));
        set(QPalette::Mid, QColor(0x50, 0x50, 0x50), QColor(0x50, 0x50, 0x50));
        set(QPalette::Dark, QColor(0x10, 0x10, 0x10), QColor(0x10, 0x10, 0x10));
        set(QPalette::Shadow, QColor(0, 0, 0), QColor(0, 0, 0));
    } else {
        set(QPalette::Window, QColor(0xf8, 0xf8, 0xf8), QColor(0xf8, 0xf8, 0xf8));
        set(QPalette::WindowText, QColor(0x41, 0x4d, 0x68), QColor(0xa0, 0xa0, 0xa0));
        set(QPalette::Base, QColor(0xff, 0xff, 0xff), QColor(0xf5, 0xf5, 0xf5));
        set(QPalette::AlternateBase, QColor(0xee, 0xee, 0xee), QColor(0xf0, 0xf0, 0xf0));
        set(QPalette::Text, QColor(0x41, 0x4d, 0x68), QColor(0xa0, 0xa0, 0xa0));
        set(QPalette::Button, QColor(0xe6, 0xe6, 0xe6), QColor(0xee, 0xee, 0xee));
        set(QPalette::ButtonText, QColor(0x41, 0x4d, 0x68), QColor(0xa0, 0xa0, 0xa0));
        set(QPalette::ToolTipBase, QColor(0xff, 0xff, 0xff), QColor(0xff, 0xff, 0xff));
        set(QPalette::ToolTipText, QColor(0x52, 0x5a, 0x66), QColor(0xa0, 0xa0, 0xa0));
        set(QPalette::PlaceholderText, QColor(0x9a, 0x9a, 0x9a), QColor(0xc0, 0xc0, 0xc0));
        set(QPalette::Light, QColor(0xff, 0xff, 0xff), QColor(0xff, 0xff, 0xff));
        set(QPalette::Midlight, QColor(0xf0, 0xf0, 0xf0), QColor(0xf0, 0xf0, 0xf0));
        set(QPalette::Mid, QColor(0xd0, 0xd0, 0xd0), QColor(0xd0, 0xd0, 0xd0));
        set(QPalette::Dark, QColor(0xa0, 0xa0, 0xa0), QColor(0xa0, 0xa0, 0xa0));
        set(QPalette::Shadow, QColor(0, 0, 0, 60), QColor(0, 0, 0, 60));
    }
    set(QPalette::Highlight, highlight, highlight.lighter(150));
    set(QPalette::HighlightedText, Qt::white, Qt::white);
    set(QPalette::BrightText, QColor(0xff, 0x57, 0x36), QColor(0xff, 0x57, 0x36));
    set(QPalette::Link, highlight, highlight);
    return DPalette(p);
}

DGuiApplicationHelper::ColorType DGuiApplicationHelper::toColorType(const QColor &color)
{
    if (!color.isValid())
        return UnknownType;
    return color.toHsl().lightness() < 128 ? DarkType : LightType;
}

DGuiApplicationHelper::ColorType DGuiApplicationHelper::toColorType(const QPalette &palette)
{
    return toColorType(palette.color(QPalette::Window));
}

QColor DGuiApplicationHelper::adjustColor(const QColor &base, qint8 hueFloat, qint8 saturationFloat,
                                          qint8 lightnessFloat, qint8 redFloat, qint8 greenFloat,
                                          qint8 blueFloat, qint8 alphaFloat)
{
    QColor c = base.toHsl();
    if (hueFloat || saturationFloat || lightnessFloat) {
        c.setHsl(c.hslHue() < 0 ? -1 : (c.hslHue() + 360 * hueFloat / 100 + 360) % 360,
                 clampComponent(c.hslSaturation() + 255 * saturationFloat / 100, 255),
                 clampComponent(c.lightness() + 255 * lightnessFloat / 100, 255), c.alpha());
    }
    c = c.toRgb();
    c.setRgb(clampComponent(c.red() + 255 * redFloat / 100, 255),
             clampComponent(c.green() + 255 * greenFloat / 100, 255),
             clampComponent(c.blue() + 255 * blueFloat / 100, 255),
             clampComponent(c.alpha() + 255 * alphaFloat / 100, 255));
    return c;
}

void DGuiApplicationHelper::setSingleInstanceInterval(int interval) { g_singleInstanceInterval = interval; }

bool DGuiApplicationHelper::setSingleInstance(const QString &key, SingleScope scope)
{
    if (m_instanceServer)
        return true;
    const QString base = instanceBasePath(key, scope);
    auto *lock = new QLockFile(base + QStringLiteral(".lock"));
    lock->setStaleLockTime(0); // a crashed holder is detected by its PID alone
    if (!lock->tryLock(0)) {
        delete lock;
        // Another process holds the lock: tell it about us, then give up.
        QLocalSocket socket;
        socket.connectToServer(base + QStringLiteral(".socket"));
        const int wait = g_singleInstanceInterval < 0 ? kDefaultInstanceWait : g_singleInstanceInterval;
        if (socket.waitForConnected(wait)) {
            const QJsonObject message{{"pid", qint64(QCoreApplication::applicationPid())},
                                      {"arguments", QJsonArray::fromStringList(QCoreApplication::arguments())}};
            socket.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
            socket.waitForBytesWritten(wait);
            socket.disconnectFromServer();
        } else {
            qCWarning(lcHelper) << "running instance did not answer on" << socket.serverName();
        }
        return false;
    }

    m_instanceLock = lock;
    const QString socketPath = base + QStringLiteral(".socket");
    QLocalServer::removeServer(socketPath); // left by a crashed holder of the lock
    m_instanceServer = new QLocalServer(this);
    m_instanceServer->setSocketOptions(scope == UserScope ? QLocalServer::UserAccessOption
                                                          : QLocalServer::WorldAccessOption);
    if (!m_instanceServer->listen(socketPath))
        qCWarning(lcHelper) << "cannot listen for new instances on" << socketPath
                            << m_instanceServer->errorString();
    connect(m_instanceServer, &QLocalServer::newConnection, this, &DGuiApplicationHelper::readInstanceMessage);
    return true;
}

void DGuiApplicationHelper::readInstanceMessage()
{
    while (QLocalSocket *socket = m_instanceServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > 64 * 1024) {
                    qCWarning(lcHelper) << "oversized message from a new instance dropped";
                    socket->abort();
                }
                return;
            }
            const QByteArray line = socket->readLine();
            socket->disconnectFromServer();
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
            if (!doc.isObject() || !doc.object().value("pid").isDouble()) {
                qCWarning(lcHelper) << "unreadable message from a new instance:" << error.errorString();
                return;
            }
            QStringList arguments;
            for (const QJsonValue &v : doc.object().value("arguments").toArray())
                arguments << v.toString();
            Q_EMIT newProcessInstance(qint64(doc.object().value("pid").toDouble()), arguments);
        });
    }
}

} // namespace Quor::Gui
