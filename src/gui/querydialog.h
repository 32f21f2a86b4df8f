#pragma once

#include "quor/ddialog.h"

class FileTransfer;
class QCheckBox;
class QPushButton;
namespace Quor::Widget {
class DLabel;
class DSuggestButton;
}

// The controller's question after copying files in control mode: offer them to the controlled
// computer's clipboard or not, and keep that answer for the rest of the session. The answer goes
// to the file-transfer coordinator; the caller reads the keep box after exec() (1 Sync, 0 No
// Sync, -1 closed without either). GUI thread only.
class QueryDialog : public Quor::Widget::DDialog {
    Q_OBJECT
public:
    // coordinator null means the process-wide one.
    explicit QueryDialog(QWidget* parent = nullptr, FileTransfer* coordinator = nullptr);
    ~QueryDialog() override;

    bool isKeepChecked() const;
    void setKeepChecked(bool checked);

    QCheckBox* keepBox() const { return m_keepBox; }
    QPushButton* syncButton() const;
    QPushButton* noSyncButton() const { return m_noSyncButton; }

protected:
    void showEvent(QShowEvent* event) override;

private Q_SLOTS:
    void onBoxChanged(int state);
    void onSyncClicked();
    void onnSyncClicked();

private:
    void initUI();
    void initConnect();
    FileTransfer* coordinator() const;

    Quor::Widget::DLabel* m_titleLabel = nullptr;
    Quor::Widget::DLabel* m_explainLabel = nullptr;
    QCheckBox* m_keepBox = nullptr;
    Quor::Widget::DSuggestButton* m_syncButton = nullptr;
    QPushButton* m_noSyncButton = nullptr;
    FileTransfer* m_coordinator = nullptr;
};
