#pragma once

#include <QLineEdit>
#include <QWidget>

namespace Quor::Widget {

// A line edit inside a frame of its own; the alert look (a warning-tinted field) tells the
// user the text is not acceptable.
class DLineEdit : public QWidget
{
    Q_OBJECT
public:
    explicit DLineEdit(QWidget *parent = nullptr);
    ~DLineEdit() override;

    QLineEdit *lineEdit() const { return m_lineEdit; }

    QString text() const { return m_lineEdit->text(); }
    void setText(const QString &text) { m_lineEdit->setText(text); }
    void clear() { m_lineEdit->clear(); }
    QString placeholderText() const { return m_lineEdit->placeholderText(); }
    void setPlaceholderText(const QString &text) { m_lineEdit->setPlaceholderText(text); }
    QLineEdit::EchoMode echoMode() const { return m_lineEdit->echoMode(); }
    virtual void setEchoMode(QLineEdit::EchoMode mode) { m_lineEdit->setEchoMode(mode); }
    void setClearButtonEnabled(bool enable) { m_lineEdit->setClearButtonEnabled(enable); }
    bool isClearButtonEnabled() const { return m_lineEdit->isClearButtonEnabled(); }
    void setReadOnly(bool readOnly) { m_lineEdit->setReadOnly(readOnly); }

    bool isAlert() const { return m_alert; }
    void setAlert(bool alert);

Q_SIGNALS:
    void alertChanged(bool alert);
    void textChanged(const QString &text);
    void textEdited(const QString &text);
    void editingFinished();
    void returnPressed();
    void focusChanged(bool onFocus);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *e) override;

private:
    void applyAlertColours();

    QLineEdit *m_lineEdit;
    bool m_alert = false;
};

// A line edit in password mode with a button that shows or hides the text.
class DPasswordEdit : public DLineEdit
{
    Q_OBJECT
public:
    explicit DPasswordEdit(QWidget *parent = nullptr);

    bool isEchoMode() const { return echoMode() == QLineEdit::Normal; }
    void setEchoMode(QLineEdit::EchoMode mode) override;
    void setEchoButtonIsVisible(bool visible);

Q_SIGNALS:
    void echoModeChanged(bool echoOn);

private:
    void updateEchoAction();

    QAction *m_echoAction;
};

} // namespace Quor::Widget
