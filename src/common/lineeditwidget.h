#pragma once

#include <QWidget>

class ErrorTip;
class QHBoxLayout;
namespace Quor::Widget {
class DLineEdit;
}

// A one-line input with a timed alert: a floating tip right under the field and the field's
// alert look, both removed by the first edit or when the given time runs out. Return/Enter is
// reported on its release. GUI thread only.
class LineEditWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LineEditWidget(bool passwordMode, QWidget *parent = nullptr);
    ~LineEditWidget() override;

    // The inner toolkit edit (a password edit in password mode); owners read its text, set its
    // length limit and echo mode and give it the focus directly.
    Quor::Widget::DLineEdit *lineEdit() const { return m_pLineEdit; }

    // The first argument is not used. A tip already on screen only takes the new text: the
    // timer of the first alert still ends the display.
    void showAlertMessage(QWidget *, const QString &text, int msec);
    void setAlert(bool alert);
    void hideAlertMessage();
    void clear();
    void setReadOnly(bool readOnly);

Q_SIGNALS:
    void returnPressed();
    void textChanged(const QString &text);

public Q_SLOTS:
    void setText(const QString &text);
    void setPlaceholderText(const QString &text);
    void wmTypeChanged(const QString &type);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Quor::Widget::DLineEdit *m_pLineEdit;
    ErrorTip *m_pErrorTip;
    QHBoxLayout *m_pLayout;
};
