#include "gui/chatwidget.h"

#include <QCloseEvent>
#include <QDebug>
#include <QIcon>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "gui/customerchatwidget.h"
#include "quor/dframe.h"
#include "quor/dlabel.h"
#include "quor/dtitlebar.h"

ChatWidget::ChatWidget(QWidget* parent) : Quor::Widget::DMainWindow(parent)
{
    constexpr Qt::WindowFlags kNoMinMax = Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint;
    setWindowFlags(windowFlags() & ~kNoMinMax);
    // Without any button hint the title bar would show its usual buttons.
    titlebar()->setDisableFlags(kNoMinMax);
    initUI();
}

ChatWidget::~ChatWidget() = default;

void ChatWidget::initUI()
{
    setFixedSize(550, 500);
    setFocusPolicy(Qt::NoFocus);

    Quor::Widget::DTitlebar* bar = titlebar();
    bar->setMenuVisible(false);
    bar->setIcon(QIcon::fromTheme(QStringLiteral("velmo-remote-assistance")));
    m_titleLabel = new Quor::Widget::DLabel(bar);
    QFont font = m_titleLabel->font();
    font.setWeight(QFont::Weight(600));
    font.setPointSize(10);
    m_titleLabel->setFont(font);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setTextFormat(Qt::PlainText);  // the partner's name is not markup
    bar->addWidget(m_titleLabel, Qt::AlignCenter);
    bar->setFocusPolicy(Qt::NoFocus);

    // The title bar takes its height from the window's 500: the panel gets what is left, so
    // its input box is not cut off at the bottom.
    const QSize panelSize(550, 500 - bar->height());
    m_chatPanel = new CustomerChatWidget;
    m_chatPanel->setFixedSize(panelSize);
    m_chatPanel->setFocusPolicy(Qt::NoFocus);

    m_mainLayout = new QVBoxLayout;
    m_mainLayout->setSpacing(0);
    m_mainLayout->setContentsMargins(0, 0, 0, 0);
    m_mainLayout->addWidget(m_chatPanel);
    auto* central = new Quor::Widget::DFrame;
    central->setLineWidth(0);
    central->setAutoFillBackground(true);
    central->setFixedSize(panelSize);
    central->setLayout(m_mainLayout);
    setCentralWidget(central);

    connect(m_chatPanel, &CustomerChatWidget::sendChatData, this, &ChatWidget::sendDataSlot);
}

void ChatWidget::setTitleName(const QString& name) { m_titleLabel->setText(tr("Chat with %1").arg(name)); }

QString ChatWidget::titleText() const { return m_titleLabel->text(); }

void ChatWidget::recNewsData(const QString& text) { m_chatPanel->recNewsData(text); }

void ChatWidget::sendDataSlot(QString strData) { Q_EMIT sendMainSignal(strData); }

void ChatWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT hideSignal();
        hide();
        return;
    }
    Quor::Widget::DMainWindow::keyPressEvent(event);
}

void ChatWidget::closeEvent(QCloseEvent* event)
{
    Q_EMIT hideSignal();
    Quor::Widget::DMainWindow::closeEvent(event);
}
