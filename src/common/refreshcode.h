#pragma once

#include <QObject>

// When this computer's verification code is due for renewal ("Security/refreshType").
enum RefreshType : int {
    NoRefresh = 0,
    FreshEveryday = 1,
    ConnectFresh = 2,
};

// Applies the stored refresh policy; holds no state of its own (the daily policy keeps its last
// check in "Security/securityCodeUpdateTime"). Process-wide, GUI thread only; the signal is
// emitted synchronously from initRefreshType.
class RefreshCode : public QObject
{
    Q_OBJECT

public:
    using RefreshType = ::RefreshType;
    using enum ::RefreshType;

    static RefreshCode* instance();

    void setRefreshType(RefreshType type);
    int getRefreshType() const;
    void initRefreshType();

    void noRefreshCode();
    void updateSecurityCodeForEveryday();
    void updateSecurityCodeForAfterLinking();

Q_SIGNALS:
    void requestSecurityCode();

private:
    RefreshCode() = default;
    ~RefreshCode() override = default;
};
