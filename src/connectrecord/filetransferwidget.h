#pragma once

#include <QString>
#include <QWidget>

class LineEditWidget;
class QVBoxLayout;
class TDialog;
namespace Quor::Widget {
class DLineEdit;
class DSwitchButton;
}

// The "File transfer" settings page: the two switches over "SafeMode/allowAcceptFile" and
// "SafeMode/allowSendFile", the permissions this computer applies when it is controlled. In
// secure mode a change needs the secure-mode password, asked in a modal dialog; a cancelled
// dialog puts the switch back. The page never tells a connected peer. GUI thread only.
class FileTransferWidget : public QWidget {
    Q_OBJECT
public:
    explicit FileTransferWidget(QWidget* parent = nullptr);
    ~FileTransferWidget() override;

    // 0: empty password; empty text for any other code.
    static QString inputErrorText(int code);

    Quor::Widget::DSwitchButton* receiveSwitch() const { return m_receiveSwitch; }
    Quor::Widget::DSwitchButton* sendSwitch() const { return m_sendSwitch; }
    // The open password dialog and its field; null when none is open.
    TDialog* passwordDialog() const { return m_dialog; }
    LineEditWidget* passwordEdit() const { return m_passwordEdit; }

private Q_SLOTS:
    void clickReceiveButton(bool checked);
    void clickSendButton(bool checked);
    void dialogClickConfirm();
    void dialogClickClose();

private:
    void initUI();
    void initConnect();
    void createPasswordDialog();
    void switchClicked(int which, bool checked);
    void disposeDialog();
    Quor::Widget::DLineEdit* innerEdit() const;

    QVBoxLayout* m_mainLayout = nullptr;
    Quor::Widget::DSwitchButton* m_receiveSwitch = nullptr;
    Quor::Widget::DSwitchButton* m_sendSwitch = nullptr;
    TDialog* m_dialog = nullptr;
    LineEditWidget* m_passwordEdit = nullptr;
    int m_pendingSwitch = 1;  // 1 the send switch, 0 the receive switch
    int m_wrongTries = 0;
};
