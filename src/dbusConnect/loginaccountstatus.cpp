#include "dbusConnect/loginaccountstatus.h"

#include "dbusConnect/dbusutil.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDebug>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QUrl>

namespace {
const QString kNmService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kNmPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kNmInterface = QStringLiteral("org.freedesktop.NetworkManager");
}  // namespace

LoginAccountStatus::LoginAccountStatus(QObject* parent)
    : QObject(parent)
{
    qDebug() << "LoginAccountStatus constructor";

    QDBusConnection bus = QDBusConnection::systemBus();
    m_networkManagerInter = new QDBusInterface(kNmService, kNmPath, kNmInterface, bus);
    bus.connect(kNmService, kNmPath, kNmInterface, QStringLiteral("StateChanged"), this,
                SLOT(noticeNetState(uint)));

    const int state = dbusutil::readProperty(bus, kNmService, kNmPath, kNmInterface,
                                             QStringLiteral("State")).toInt();
    qDebug() << "Initial network state:" << state;
    OnNetState(uint(state));

    m_accessManager = new QNetworkAccessManager(this);
    connect(m_accessManager, &QNetworkAccessManager::finished, this, &LoginAccountStatus::requestFinished);
}

LoginAccountStatus::~LoginAccountStatus()
{
    qDebug() << "LoginAccountStatus destructor";
    if (m_networkManagerInter) {
        qDebug() << "Cleaning up network interface";
        delete m_networkManagerInter;
        m_networkManagerInter = nullptr;
    }
    if (m_accessManager) {
        qDebug() << "Cleaning up network manager";
        delete m_accessManager;
        m_accessManager = nullptr;
    }
}

LoginAccountStatus& LoginAccountStatus::instance()
{
    static LoginAccountStatus status;
    return status;
}

QRect LoginAccountStatus::getScreenRect(int index) const
{
    if (index < 0 || index >= m_screenRects.size())
        return QRect();
    return m_screenRects.at(index);
}

int LoginAccountStatus::getScreenCount() const
{
    if (m_screenRects.size() <= 1)
        return 1;
    // Screens that share their top-left corner mirror each other: one picture to send.
    if (m_screenRects.at(0).topLeft() == m_screenRects.at(1).topLeft())
        return 1;
    return int(m_screenRects.size());
}

int LoginAccountStatus::getSelectScreenRequest()
{
    if (m_iSelectScreenRequest == -1)
        m_iSelectScreenRequest = 0;
    return m_iSelectScreenRequest;
}

bool LoginAccountStatus::getIp4Address(const QString& text) const
{
    qDebug() << "Validating IPv4 address:" << text;
    static const QRegularExpression pattern(QStringLiteral(
        "^(((\\d{1,2})|(1\\d{2})|(2[0-4]\\d)|(25[0-5]))\\.){3}((\\d{1,2})|(1\\d{2})|(2[0-4]\\d)|(25[0-5]))$"));
    return pattern.match(text).hasMatch();
}

void LoginAccountStatus::requestAvatar(const QString& url)
{
    m_avatarRequest.setUrl(QUrl(url, QUrl::TolerantMode));
    m_avatarRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                 QNetworkRequest::NoLessSafeRedirectPolicy);
    m_accessManager->get(m_avatarRequest);
}

QByteArray LoginAccountStatus::getFileMd5(const QString& path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(&file);
    return hash.result().toBase64();
}

void LoginAccountStatus::noticeNetState(uint netState)
{
    OnNetState(netState);
    Q_EMIT noticeNetWork(netState != 0);
}

void LoginAccountStatus::requestFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError)
        return;
    QPixmap pix;
    if (pix.loadFromData(reply->readAll()))
        Q_EMIT avatarPixmap(pix);
    else
        qWarning() << "Failed to load avatar from received data";
}

void LoginAccountStatus::OnNetState(const uint& netState)
{
    qDebug() << "Network state changed to:" << netState;
    if (netState == 70) {
        qDebug() << "Network state: GlobalConnect";
        m_loginState = GlobalConnect;
    } else if (netState >= 50 && netState <= 69) {
        qDebug() << "Network state: LocalConnect";
        m_loginState = LocalConnect;
    } else {
        qDebug() << "Network state: Disconnect";
        m_loginState = Disconnect;
    }
}
