#include "gui/screenselectwidget.h"

#include "dbusConnect/loginaccountstatus.h"
#include "gui/screenbtwidget.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QMouseEvent>

namespace {
constexpr int kMaxScreens = 4;
} // namespace

screenSelectWidget::screenSelectWidget(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch();
    for (int i = 0; i < kMaxScreens; ++i) {
        auto* button = new screenBtWidget(this, i);
        button->hide();
        layout->addWidget(button, 0, Qt::AlignCenter);
        connect(button, &screenBtWidget::clicked, this, &screenSelectWidget::onScreenButtonClicked);
        m_buttons.append(button);
    }
    layout->addStretch();
    qDebug() << "ScreenSelectWidget initializing";
}

void screenSelectWidget::InitScreenIndex(int count)
{
    qDebug() << "Initializing screen index, total screens:" << count;
    for (screenBtWidget* button : m_buttons) {
        button->setSelected(false);
        button->hide();
    }
    m_iCurrentIndex = LoginAccountStatus::instance().getSelectScreenRequest();
    if (m_iCurrentIndex >= 0 && m_iCurrentIndex < kMaxScreens)
        m_buttons[m_iCurrentIndex]->setSelected(true);
    // The chooser offers the first four of a larger count.
    for (int i = 0; i < qMin(count, kMaxScreens); ++i)
        m_buttons[i]->show();
}

void screenSelectWidget::onScreenButtonClicked()
{
    qDebug() << "Screen button clicked";
    for (screenBtWidget* button : m_buttons)
        button->setSelected(false);
    if (auto* button = qobject_cast<screenBtWidget*>(sender())) {
        qDebug() << "Selected screen:" << button->index();
        button->setSelected(true);
        if (button->index() != m_iCurrentIndex) {
            qDebug() << "Switching to screen:" << button->index();
            m_iCurrentIndex = button->index();
            LoginAccountStatus::instance().setSelectScreenRequest(m_iCurrentIndex);
            Q_EMIT selectScreen(m_iCurrentIndex);
        }
    }
    hide();
}

void screenSelectWidget::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    hide();
}

void screenSelectWidget::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}
