#pragma once

#include <QLabel>
#include <QWidget>

class QAbstractButton;
class VARXTaskWidgetPrivate;

// A label that shortens its text with an ellipsis to its own width (middle unless the property
// "TextElideMode" says otherwise).
class VARXElidedLable : public QLabel {
    Q_OBJECT
public:
    explicit VARXElidedLable(QWidget* parent = nullptr);
    void setElidedText(const QString& text);
};

// The one row of the transfer window: water-level progress with the percentage, the two lines
// naming source and target, speed and remaining time, and on hover the pause/resume and stop
// buttons. The conflict panels and the error line are built hidden. GUI thread only.
class VARXTaskWidget : public QWidget {
    Q_OBJECT
public:
    enum BUTTON {
        PauseButton = 0,
        StopButton = 1,
        ConflictFirst = 2,
        ConflictSecond = 3,
        ConflictThird = 4,
        KeepChoice = 5,
    };
    Q_ENUM(BUTTON)

    explicit VARXTaskWidget(QWidget* parent = nullptr);
    ~VARXTaskWidget() override;

    void setMsgText(const QString& first, const QString& second);
    void setSpeedText(const QString& speed, const QString& remain);
    void setProgressValue(int value);
    QAbstractButton* buttonByType(BUTTON type) const;
    void hideButton(BUTTON type, bool hide);
    void setButtonText(BUTTON type, const QString& text);
    void showConflictButtons(bool showConflict, bool showButton);
    void setErrorMsg(const QString& text);
    void setTaskId(const QString& id);
    QString taskId() const;

    // For tests and the window: the current texts and progress.
    QString firstLineText() const;
    QString secondLineText() const;
    QString speedLabelText() const;
    QString remainLabelText() const;
    int progressValue() const;

Q_SIGNALS:
    void butonClicked(VARXTaskWidget::BUTTON btn);
    void heightChanged();
    void hoverChanged(bool hover);

public Q_SLOTS:
    void onProgressChanged(double progress, qlonglong writeData);
    void onBurnProgressChanged(double progress, qlonglong writeData);
    void onSpeedUpdated(qlonglong speed);
    void onStateChanged(int state);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void initUI();
    void initConnect();
    QWidget* createConflictWidget();
    QWidget* createButtonWidget();
    void onMouseHover(bool hover);

    VARXTaskWidgetPrivate* d;
};
