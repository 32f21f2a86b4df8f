#pragma once

#include "quor/dguiapplicationhelper.h"

#include <QTimer>
#include <QWidget>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace Quor::Widget {
class DIconButton;
class DLabel;
class DSuggestButton;
}

// The page in front of the home page until the end-user agreement is accepted, and again after
// the agreement text changed. Confirm stores the acceptance with the digest of the agreement
// text; Cancel quits the application. GUI thread only.
class UserAgreementWidget : public QWidget
{
    Q_OBJECT
public:
    explicit UserAgreementWidget(QWidget* parent = nullptr);
    ~UserAgreementWidget() override;

    // `text` elided at the right to `limit` pixels of `metrics` when it is wider; *elided tells
    // whether it was.
    static QString elideIfLonger(const QString& text, const QFontMetrics& metrics, int limit, bool* elided);

    QCheckBox* readCheckBox() const { return m_readCheckBox; }
    QPushButton* confirmButton() const;
    QPushButton* cancelButton() const { return m_cancelButton; }
    QPlainTextEdit* agreementText() const { return m_agreementText; }
    Quor::Widget::DLabel* updateNotice() const { return m_updateNotice; }
    Quor::Widget::DIconButton* noticeIcon() const { return m_noticeIcon; }

Q_SIGNALS:
    void hideAgreement();

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private Q_SLOTS:
    void clickedCheckBox(bool isChecked);
    void readLicence();
    void btnAgreeClicked();
    void btnCancelClicked();
    void OnthemeTypeChanged(Quor::Gui::DGuiApplicationHelper::ColorType themeType);
    void setTextColor(QColor color);

private:
    void initUI();
    void refreshTexts();

    QCheckBox* m_readCheckBox = nullptr;
    Quor::Widget::DLabel* m_updateNotice = nullptr;
    Quor::Widget::DIconButton* m_noticeIcon = nullptr;
    Quor::Widget::DSuggestButton* m_confirmButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPlainTextEdit* m_agreementText = nullptr;
    QTimer m_refreshTimer;
    QVBoxLayout* m_mainLayout = nullptr;
};
