#include "gui/viewagreenmentwidget.h"

#include "gui/agreementtext.h"
#include "quor/dframe.h"
#include "quor/dlabel.h"
#include "quor/dtitlebar.h"

#include <QCloseEvent>
#include <QDebug>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

using namespace Quor::Widget;

ViewAgreenMentWidget::ViewAgreenMentWidget(DMainWindow* parent)
    : DMainWindow(parent)
{
    qDebug() << "Creating ViewAgreenMentWidget";
    setWindowFlags(windowFlags() & ~Qt::WindowMinimizeButtonHint & ~Qt::WindowMaximizeButtonHint);
    // A frameless window carries no button hints, so the title bar must be told as well.
    titlebar()->setDisableFlags(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    setWindowModality(Qt::ApplicationModal);
    init();
}

ViewAgreenMentWidget::~ViewAgreenMentWidget()
{
    qDebug() << "Destroying ViewAgreenMentWidget";
    m_layout->deleteLater();
    m_agreementText->deleteLater();
}

void ViewAgreenMentWidget::init()
{
    qDebug() << "Initializing agreement window UI components";
    setFixedSize(682, 532);
    titlebar()->setMenuVisible(false);
    titlebar()->setIcon(QIcon::fromTheme(QStringLiteral("velmo-remote-assistance")));

    auto* frame = new DFrame(this);
    frame->setLineWidth(0);

    // The title spans the frame inside its margins: as wide as the window it would stand
    // off-centre by the left margin.
    constexpr int kMargin = 10;
    DLabel* title = AgreementText::makeTitle(tr("End User License Agreement for Remote Assistance Software"),
                                             width() - 2 * kMargin, frame);

    m_agreementText = new QPlainTextEdit(frame);
    m_agreementText->setReadOnly(true);
    m_agreementText->setLineWidth(0);

    qDebug() << "Loading agreement content";
    initArgeenLanguage();
    m_agreementText->setContextMenuPolicy(Qt::NoContextMenu);

    m_layout = new QVBoxLayout(frame);
    m_layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    m_layout->addWidget(title, 36);
    m_layout->addSpacing(10);
    m_layout->addWidget(m_agreementText);
    setCentralWidget(frame);
}

void ViewAgreenMentWidget::initArgeenLanguage()
{
    qDebug() << "Loading agreement text based on system language";
    const QString path = AgreementText::variantFor(QLocale::system()).path;
    qDebug() << "Attempting to load agreement file:" << path;
    QString text;
    if (!AgreementText::read(path, &text))
        return;
    qDebug() << "Reading agreement file content";
    m_agreementText->setPlainText(text);
    qDebug() << "Setting up scroll position reset timer";
    QTimer::singleShot(10, this, [this] { m_agreementText->verticalScrollBar()->setValue(0); });
}

void ViewAgreenMentWidget::closeEvent(QCloseEvent* event)
{
    hide();
    m_agreementText->clear();
    event->ignore();
}
