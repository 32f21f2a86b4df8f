#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QPixmap>
#include <QRect>
#include <QString>

class QDBusInterface;
class QNetworkAccessManager;
class QNetworkReply;

// The desktop's network state as the rest of the program sees it.
enum NetState : int {
    Disconnect = 0,     // no network, or any NetworkManager state not listed below
    LocalConnect = 1,   // NetworkManager states 50 to 69 (local or site connectivity)
    GlobalConnect = 2,  // NetworkManager state 70 (full connectivity)
};

// Process-wide session status: network state, the local screens, and the flags the connection
// flow passes between pages. GUI thread only; nothing here is locked.
class LoginAccountStatus : public QObject
{
    Q_OBJECT
public:
    using enum NetState;

    // Use instance(); the constructor is public so that tests can build fresh objects.
    explicit LoginAccountStatus(QObject* parent = nullptr);
    ~LoginAccountStatus() override;

    static LoginAccountStatus& instance();

    int getLoginState() const { return m_loginState; }

    // Local screens, primary first; the main window's screen census rebuilds the whole list.
    QList<QRect>& screenRects() { return m_screenRects; }
    void setScreenRects(const QList<QRect>& rects) { m_screenRects = rects; }
    QRect getScreenRect(int index) const;
    int getScreenCount() const;

    void setScreenIndex(int index) { m_iScreenIndex = index; }
    int getScreenIndex() const { return m_iScreenIndex; }
    void setSelectScreenRequest(int index) { m_iSelectScreenRequest = index; }
    int getSelectScreenRequest();

    void setReconnect(bool on) { m_bReconnect = on; }
    bool getReconnect() const { return m_bReconnect; }
    void setActiveCancel(bool on) { m_bActiveCancel = on; }
    bool getActiveCancel() const { return m_bActiveCancel; }
    void setToolkitXcbPlatform(bool on) { m_bToolkitXcbPlatform = on; }
    bool isToolkitXcbPlatform() const { return m_bToolkitXcbPlatform; }
    void setConnectStatus(int status) { m_iConnectStatus = status; }
    int getConnectStatus() const { return m_iConnectStatus; }
    void setAgreementUpdate(bool on) { m_bAgreementUpdate = on; }
    bool getAgreementUpdate() const { return m_bAgreementUpdate; }
    void setProcessRemoteStart(bool on) { m_bProcessRemoteStart = on; }
    bool getProcessRemoteStart() const { return m_bProcessRemoteStart; }
    void setSelfConnect(bool on) { m_bSelfConnect = on; }
    bool getSelfConnect() const { return m_bSelfConnect; }
    void setRemoteFunction(bool on) { m_bRemoteFunction = on; }
    bool getRemoteFunction() const { return m_bRemoteFunction; }
    void setRequesting(int requesting) { m_bRequesting = requesting != 0; }
    bool getRequesting() const { return m_bRequesting; }

    bool getIp4Address(const QString& text) const;
    void requestAvatar(const QString& url);
    QByteArray getFileMd5(const QString& path) const;

Q_SIGNALS:
    void noticeNetWork(bool state);
    void avatarPixmap(QPixmap pix);
    void signalNoticeProvideWidget(QString peerId);
    void signalNoticeWindowIsShow(bool status);

private Q_SLOTS:
    void noticeNetState(uint netState);
    void requestFinished(QNetworkReply* reply);
    void OnNetState(const uint& netState);

private:
    QList<QRect> m_screenRects;
    QDBusInterface* m_networkManagerInter = nullptr;
    int m_loginState = Disconnect;
    QNetworkRequest m_avatarRequest;
    QNetworkAccessManager* m_accessManager = nullptr;
    int m_iScreenIndex = -1;
    int m_iSelectScreenRequest = -1;
    bool m_bReconnect = false;
    bool m_bActiveCancel = false;
    bool m_bToolkitXcbPlatform = false;
    int m_iConnectStatus = 0;
    bool m_bAgreementUpdate = false;
    bool m_bProcessRemoteStart = false;
    bool m_bSelfConnect = false;
    bool m_bRemoteFunction = false;
    bool m_bRequesting = false;
};
