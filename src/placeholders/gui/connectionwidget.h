#pragma once

#include "connectrecord/connectionrecord.h"

#include <QWidget>

// Stand-in for the home page until the real one is in the tree: the signals and slots the main
// window's switchboard uses, the end-user agreement while it is not accepted, a plain page after.
// The real src/gui/connectionwidget.h replaces this file (src/mainwindow.cmake picks it).
class ConnectionWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ConnectionWidget(QWidget *parent = nullptr);

    // 1 identification code, 0 IP address, -1 none.
    int inputType() const { return -1; }
    void setReconnecting(bool reconnecting) { m_bReconnecting = reconnecting; }
    bool isReconnecting() const { return m_bReconnecting; }
    void setInputType(int type) {}
    void setConnectState(int state) {}
    void setConnectEnabled(bool enabled) {}
    void refreshForcedUpdate() {}
    bool isRequestTimeout() const { return false; }
    void setRequestTimeout(bool timeout) {}

Q_SIGNALS:
    void requestConnection(ConnectionRecord requestData);
    void disconnectRemote();
    void cancelConnection();
    void resetServer();
    void CliclkcancelButton();
    void signalNoticeWindowShow(bool isShow);
    void sendShowSettingWindow();
    void signalsendofflineOrNoexist(QString text, ConnectionRecord requestData);

public Q_SLOTS:
    void connectErrorTips(QString message);
    void onPauseTime() {}
    void onNetStateChanged() {}
    void onResetWidget() {}
    void updateRemoteSwitch(bool pending) {}
    void updateIpSwitch(bool pending) {}
    void updateIdSwitch(bool pending) {}

private:
    bool m_bReconnecting = false;
};
