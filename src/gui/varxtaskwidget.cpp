#include "gui/varxtaskwidget.h"

#include <QCheckBox>
#include <QDebug>
#include <QEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QStyleOption>
#include <QVBoxLayout>

#include "quor/dguiapplicationhelper.h"
#include "quor/diconbutton.h"
#include "quor/dwaterprogress.h"

using Quor::Gui::DGuiApplicationHelper;
using Quor::Widget::DIconButton;
using Quor::Widget::DWaterProgress;

VARXElidedLable::VARXElidedLable(QWidget* parent) : QLabel(parent)
{
    // File names are the partner's choice: shown as they are, never as markup.
    setTextFormat(Qt::PlainText);
}

void VARXElidedLable::setElidedText(const QString& text)
{
    const QVariant mode = property("TextElideMode");
    const auto elide = mode.isValid() ? Qt::TextElideMode(mode.toInt()) : Qt::ElideMiddle;
    setText(fontMetrics().elidedText(text, elide, width(), 0));
}

class VARXTaskWidgetPrivate {
public:
    explicit VARXTaskWidgetPrivate(VARXTaskWidget* owner) : q(owner) {}

    QString taskId;
    DWaterProgress* waterProgress = nullptr;
    VARXElidedLable* firstLine = nullptr;
    VARXElidedLable* secondLine = nullptr;
    QLabel* speedLabel = nullptr;
    QLabel* remainLabel = nullptr;
    VARXElidedLable* errorLabel = nullptr;
    QLabel* firstIcon = nullptr;
    QLabel* secondIcon = nullptr;
    VARXElidedLable* firstName = nullptr;
    VARXElidedLable* secondName = nullptr;
    VARXElidedLable* firstDetail = nullptr;
    VARXElidedLable* secondDetail = nullptr;
    VARXElidedLable* firstSecondDetail = nullptr;
    VARXElidedLable* secondSecondDetail = nullptr;
    QWidget* fileInfoPanel = nullptr;
    QWidget* conflictButtonPanel = nullptr;
    QCheckBox* keepChoice = nullptr;
    DIconButton* stopButton = nullptr;
    DIconButton* pauseButton = nullptr;
    QPushButton* thirdButton = nullptr;
    QPushButton* firstButton = nullptr;
    QPushButton* secondButton = nullptr;
    VARXTaskWidget* q;
};

VARXTaskWidget::VARXTaskWidget(QWidget* parent) : QWidget(parent), d(new VARXTaskWidgetPrivate(this))
{
    initUI();
    initConnect();
    qDebug() << "VARXTaskWidget initializing";
    setAttribute(Qt::WA_MouseTracking);
}

VARXTaskWidget::~VARXTaskWidget()
{
    qDebug() << "VARXTaskWidget destroying";
    delete d;
}

void VARXTaskWidget::initUI()
{
    auto* mainLayout = new QVBoxLayout(this);

    d->waterProgress = new DWaterProgress(this);
    d->waterProgress->setFixedSize(64, 64);
    d->waterProgress->setValue(1);
    d->waterProgress->setValue(0);

    d->firstLine = new VARXElidedLable(this);
    d->firstLine->setFixedWidth(350);
    d->secondLine = new VARXElidedLable(this);
    d->secondLine->setFixedWidth(350);
    d->speedLabel = new QLabel(this);
    d->speedLabel->setFixedWidth(100);
    d->remainLabel = new QLabel(this);
    d->remainLabel->setFixedWidth(100);
    d->errorLabel = new VARXElidedLable(this);
    d->errorLabel->setFixedWidth(450);

    d->stopButton = new DIconButton(this);
    d->stopButton->setFlat(true);
    d->stopButton->setObjectName("StopButton");
    d->stopButton->setIcon(QIcon::fromTheme("varx_task_stop"));
    d->stopButton->setFixedSize(24, 24);
    d->stopButton->setIconSize(QSize(24, 24));
    d->stopButton->setAttribute(Qt::WA_NoMousePropagation);

    d->pauseButton = new DIconButton(this);
    d->pauseButton->setFlat(true);
    d->pauseButton->setIcon(QIcon::fromTheme("varx_task_pause"));
    d->pauseButton->setIconSize(QSize(24, 24));
    d->pauseButton->setFixedSize(24, 24);

    auto* firstRow = new QHBoxLayout;
    firstRow->addWidget(d->firstLine, 1);
    firstRow->addSpacing(10);
    firstRow->addWidget(d->speedLabel, 2);
    firstRow->addStretch();
    auto* secondRow = new QHBoxLayout;
    secondRow->addWidget(d->secondLine, 1);
    secondRow->addSpacing(10);
    secondRow->addWidget(d->remainLabel, 2);
    secondRow->addStretch();

    auto* textColumn = new QVBoxLayout;
    textColumn->addLayout(firstRow);
    textColumn->addLayout(secondRow);
    textColumn->addWidget(d->errorLabel);
    d->fileInfoPanel = createConflictWidget();
    textColumn->addWidget(d->fileInfoPanel);

    auto* topLine = new QHBoxLayout;
    topLine->setContentsMargins(20, 10, 20, 10);
    topLine->addWidget(d->waterProgress, 1);
    topLine->addSpacing(20);
    topLine->addLayout(textColumn, 1);
    topLine->addStretch();
    topLine->addWidget(d->pauseButton, 2);
    topLine->addSpacing(10);
    topLine->addWidget(d->stopButton, 2);
    mainLayout->addLayout(topLine);

    d->conflictButtonPanel = createButtonWidget();
    mainLayout->addWidget(d->conflictButtonPanel);

    d->errorLabel->hide();
    d->pauseButton->hide();
    d->stopButton->hide();
    d->fileInfoPanel->hide();
    d->conflictButtonPanel->hide();
}

QWidget* VARXTaskWidget::createConflictWidget()
{
    auto* panel = new QWidget(this);
    auto makeIcon = [panel] {
        auto* icon = new QLabel(panel);
        icon->setFixedSize(48, 48);
        icon->setScaledContents(true);
        return icon;
    };
    d->firstIcon = makeIcon();
    d->secondIcon = makeIcon();
    d->firstName = new VARXElidedLable(panel);
    d->secondName = new VARXElidedLable(panel);
    d->firstDetail = new VARXElidedLable(panel);
    d->secondDetail = new VARXElidedLable(panel);
    d->firstSecondDetail = new VARXElidedLable(panel);
    d->firstSecondDetail->setFixedWidth(100);
    d->secondSecondDetail = new VARXElidedLable(panel);
    d->secondSecondDetail->setFixedWidth(100);

    // Details one step dimmer than the text: lighter on a light base, darker on a dark one.
    const QPalette pal = palette();
    const int step = DGuiApplicationHelper::toColorType(pal.color(QPalette::Base))
                             == DGuiApplicationHelper::LightType
                         ? 20
                         : -20;
    const QColor text = pal.color(QPalette::Text);
    const QColor dim(qBound(0, text.red() + step, 255), qBound(0, text.green() + step, 255),
                     qBound(0, text.blue() + step, 255), text.alpha());
    for (VARXElidedLable* label :
         {d->firstDetail, d->secondDetail, d->firstSecondDetail, d->secondSecondDetail}) {
        QPalette p = label->palette();
        p.setColor(QPalette::All, QPalette::Text, dim);
        label->setPalette(p);
    }

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(4);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setColumnMinimumWidth(1, 250);
    grid->addWidget(d->firstIcon, 0, 0, 2, 1, Qt::AlignVCenter);
    grid->addWidget(d->firstName, 0, 1, 1, 2, Qt::AlignVCenter);
    grid->addWidget(d->firstDetail, 1, 1, Qt::AlignVCenter);
    grid->addWidget(d->firstSecondDetail, 1, 2, Qt::AlignVCenter);
    grid->addWidget(d->secondIcon, 2, 0, 2, 1, Qt::AlignVCenter);
    grid->addWidget(d->secondName, 2, 1, 1, 2, Qt::AlignVCenter);
    grid->addWidget(d->secondDetail, 3, 1, Qt::AlignVCenter);
    grid->addWidget(d->secondSecondDetail, 3, 2, Qt::AlignVCenter);
    auto* box = new QHBoxLayout(panel);
    box->setContentsMargins(0, 0, 0, 0);
    box->addLayout(grid);
    box->addStretch();
    return panel;
}

QWidget* VARXTaskWidget::createButtonWidget()
{
    auto* panel = new QWidget(this);
    d->keepChoice = new QCheckBox(tr("Do not ask again"), panel);
    d->firstButton = new QPushButton(panel);
    d->firstButton->setFocusPolicy(Qt::NoFocus);
    d->firstButton->setFixedWidth(80);
    d->secondButton = new QPushButton(panel);
    d->secondButton->setFocusPolicy(Qt::NoFocus);
    d->secondButton->setFixedWidth(80);
    d->thirdButton = new QPushButton(panel);
    d->thirdButton->setCheckable(true);
    d->thirdButton->setChecked(true);
    d->thirdButton->setFixedWidth(160);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch(1);
    buttons->addWidget(d->firstButton);
    buttons->addWidget(d->secondButton);
    buttons->addWidget(d->thirdButton);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(d->keepChoice);
    column->addLayout(buttons);
    return panel;
}

void VARXTaskWidget::initConnect()
{
    auto endConflict = [this](BUTTON btn) {
        d->fileInfoPanel->hide();
        d->conflictButtonPanel->hide();
        showConflictButtons(false, true);
        Q_EMIT butonClicked(btn);
    };
    connect(d->pauseButton, &QAbstractButton::clicked, this,
            [this] { Q_EMIT butonClicked(PauseButton); });
    connect(d->stopButton, &QAbstractButton::clicked, this,
            [endConflict] { endConflict(StopButton); }, Qt::DirectConnection);
    connect(d->firstButton, &QAbstractButton::clicked, this,
            [endConflict] { endConflict(ConflictFirst); });
    connect(d->secondButton, &QAbstractButton::clicked, this,
            [endConflict] { endConflict(ConflictSecond); });
    connect(d->thirdButton, &QAbstractButton::clicked, this,
            [endConflict] { endConflict(ConflictThird); });
}

void VARXTaskWidget::setMsgText(const QString& first, const QString& second)
{
    d->firstLine->setElidedText(first);
    d->secondLine->setElidedText(second);
}

void VARXTaskWidget::setSpeedText(const QString& speed, const QString& remain)
{
    d->speedLabel->setText(speed);
    d->remainLabel->setText(remain);
}

void VARXTaskWidget::setProgressValue(int value)
{
    qDebug() << "Setting progress value:" << value;
    if (value < 0) {
        qDebug() << "Stopping progress animation";
        d->waterProgress->stop();
        return;
    }
    if (d->waterProgress->value() == 0) {
        qDebug() << "Starting progress animation";
        d->waterProgress->start();
        d->waterProgress->setValue(value);
    }
    d->waterProgress->setValue(value);
}

QAbstractButton* VARXTaskWidget::buttonByType(BUTTON type) const
{
    switch (type) {
    case PauseButton:
        return d->pauseButton;
    case StopButton:
        return d->stopButton;
    case ConflictFirst:
        return d->firstButton;
    case ConflictSecond:
        return d->secondButton;
    case ConflictThird:
        return d->thirdButton;
    case KeepChoice:
        return d->keepChoice;
    }
    return nullptr;
}

void VARXTaskWidget::hideButton(BUTTON type, bool hide)
{
    if (!d->conflictButtonPanel) {
        qWarning() << "init failed!!";
        return;
    }
    if (QAbstractButton* button = buttonByType(type))
        button->setHidden(hide);
}

void VARXTaskWidget::setButtonText(BUTTON type, const QString& text)
{
    if (QAbstractButton* button = buttonByType(type))
        button->setText(text);
}

void VARXTaskWidget::showConflictButtons(bool showConflict, bool showButton)
{
    if (!d->fileInfoPanel)
        return;
    qDebug() << "Conflict panel heights:" << d->conflictButtonPanel->sizeHint().height()
             << d->fileInfoPanel->sizeHint().height();
    int height = 100;
    if (showConflict)
        height += d->conflictButtonPanel->sizeHint().height();
    if (showConflict && showButton)
        height += d->fileInfoPanel->sizeHint().height();
    setFixedHeight(height);
    Q_EMIT heightChanged();
}

void VARXTaskWidget::setErrorMsg(const QString& text)
{
    qDebug() << "Setting error message:" << text;
    d->errorLabel->setElidedText(text);
    d->errorLabel->setHidden(text.isEmpty());
    d->conflictButtonPanel->setHidden(text.isEmpty());
    if (text.isEmpty())
        return;
    qDebug() << "Showing error UI";
    d->fileInfoPanel->hide();
    hideButton(ConflictThird, true);
    setButtonText(ConflictSecond, QString());
    showConflictButtons(true, false);
}

void VARXTaskWidget::setTaskId(const QString& id)
{
    qDebug() << "Setting task ID:" << id;
    d->taskId = id;
}

QString VARXTaskWidget::taskId() const
{
    return d->taskId;
}

QString VARXTaskWidget::firstLineText() const
{
    return d->firstLine->text();
}

QString VARXTaskWidget::secondLineText() const
{
    return d->secondLine->text();
}

QString VARXTaskWidget::speedLabelText() const
{
    return d->speedLabel->text();
}

QString VARXTaskWidget::remainLabelText() const
{
    return d->remainLabel->text();
}

int VARXTaskWidget::progressValue() const
{
    return d->waterProgress->value();
}

void VARXTaskWidget::onProgressChanged(double progress, qlonglong writeData)
{
    Q_UNUSED(writeData);
    setProgressValue(int(progress * 100));
    setProperty("progress", progress);
}

void VARXTaskWidget::onBurnProgressChanged(double progress, qlonglong writeData)
{
    Q_UNUSED(writeData);
    setProgressValue(int(progress));
    setProperty("progress", progress);
}

void VARXTaskWidget::onSpeedUpdated(qlonglong speed)
{
    Q_UNUSED(speed);
    d->speedLabel->setText(QString());
}

void VARXTaskWidget::onStateChanged(int state)
{
    if (state == 2) {
        d->pauseButton->setIcon(QIcon::fromTheme("varx_task_start"));
        d->waterProgress->stop();
    } else {
        d->pauseButton->setIcon(QIcon::fromTheme("varx_task_pause"));
        d->waterProgress->start();
    }
}

void VARXTaskWidget::onMouseHover(bool hover)
{
    d->pauseButton->setVisible(hover);
    d->stopButton->setVisible(hover);
    d->speedLabel->setHidden(hover);
    d->remainLabel->setHidden(hover);
    update();
    setProperty("isHover", hover);
    Q_EMIT hoverChanged(hover);
}

void VARXTaskWidget::enterEvent(QEnterEvent* event)
{
    onMouseHover(true);
    QWidget::enterEvent(event);
}

void VARXTaskWidget::leaveEvent(QEvent* event)
{
    onMouseHover(false);
    QWidget::leaveEvent(event);
}

void VARXTaskWidget::paintEvent(QPaintEvent* event)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    if (option.state & QStyle::State_MouseOver) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        const bool light =
            DGuiApplicationHelper::instance()->themeType() == DGuiApplicationHelper::LightType;
        painter.setPen(Qt::NoPen);
        painter.setBrush(light ? QColor(0, 0, 0, 13) : QColor(255, 255, 255, 13));
        painter.drawRoundedRect(QRect(0, 0, width(), height()), 8, 8);
        painter.restore();
    } else if (property("drawSeparator").toBool()) {
        const QPen previous = painter.pen();
        painter.setPen(QPen(palette().brush(foregroundRole()), 1));
        painter.drawLine(option.rect.topLeft(), option.rect.topRight());
        painter.setPen(previous);
    }
    painter.end();
    QWidget::paintEvent(event);
}
