#include "gui/customerchatwidget.h"

#include <QDateTime>
#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "gui/chatframe.h"
#include "gui/message.h"
#include "quor/dfloatingmessage.h"
#include "quor/dmessagemanager.h"

namespace {

QFont pointFont(int size)
{
    QFont font;
    font.setPointSize(size);
    return font;
}

} // namespace

CustomerChatWidget::CustomerChatWidget(Quor::Widget::DFrame* parent) : Quor::Widget::DFrame(parent)
{
    qDebug() << "CustomerChatWidget constructor";
    initUI();
    connect(Quor::Gui::DGuiApplicationHelper::instance(), &Quor::Gui::DGuiApplicationHelper::themeTypeChanged,
            this, &CustomerChatWidget::onThemeTypeChanged);
    qDebug() << "CustomerChatWidget initialized";
}

CustomerChatWidget::~CustomerChatWidget()
{
    qDebug() << "CustomerChatWidget destructor";
    qDebug() << "Released layout resources";
    qDebug() << "CustomerChatWidget destroyed";
}

void CustomerChatWidget::initUI()
{
    qDebug() << "CustomerChatWidget::initUI start";
    const QFont font = pointFont(10);
    setFont(font);
    setLineWidth(0);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::NoFocus);

    auto* separator = new Quor::Widget::DFrame(this);
    separator->setFixedSize(550, 1);
    separator->setBackgroundRole(Quor::Gui::DPalette::ItemBackground);

    m_chatFrame = new ChatFrame(this);
    m_chatFrame->setFixedHeight(370);
    m_chatFrame->setFrameShape(QFrame::NoFrame);
    m_chatFrame->setFocusPolicy(Qt::NoFocus);
    qDebug() << "Created chat frame";

    m_inputArea = new Quor::Widget::DFrame(this);
    m_inputArea->setFixedSize(540, 70);
    m_inputArea->setLineWidth(0);

    m_inputEdit = new QTextEdit(this);
    QPalette pal = m_inputEdit->palette();
    pal.setColor(QPalette::All, QPalette::Highlight, QColor(0x33, 0x99, 0xff));
    pal.setColor(QPalette::All, QPalette::HighlightedText, QColor(0xff, 0xff, 0xff));
    m_inputEdit->setPalette(pal);
    m_inputEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_inputEdit->setFixedSize(430, 68);
    m_inputEdit->setFrameShape(QFrame::NoFrame);
    setFontSize(QStringLiteral("9"));
    connect(m_inputEdit, &QTextEdit::textChanged, this, &CustomerChatWidget::onInputEditChanged);
    m_inputEdit->setAcceptRichText(false);
    m_inputEdit->setPlaceholderText(tr("Enter your text here, no more than 500 characters please"));
    m_inputEdit->setFont(font);
    m_inputEdit->setAcceptDrops(false);

    m_sendButton = new QPushButton(tr("Send", "button"), this);
    m_sendButton->setEnabled(true);
    m_sendButton->setFont(font);
    m_sendButton->setFixedSize(95, 40);
    m_sendButton->setFocusPolicy(Qt::NoFocus);
    connect(m_sendButton, &QPushButton::clicked, this, [this] {
        qDebug() << "Send button clicked";
        sendMessages();
    });
    qDebug() << "Created send button";

    auto* inputLayout = new QHBoxLayout(m_inputArea);
    inputLayout->setContentsMargins(0, 0, 0, 0);
    inputLayout->addWidget(m_inputEdit);
    inputLayout->addWidget(m_sendButton, 0, Qt::AlignHCenter);
    inputLayout->addStretch(0);

    m_mainLayout = new QVBoxLayout(this);
    m_mainLayout->setContentsMargins(0, 0, 0, 0);
    // Column, separator and input area fit under the chat window's title bar only without the
    // style's spacing between them.
    m_mainLayout->setSpacing(0);
    m_mainLayout->addWidget(m_chatFrame);
    m_mainLayout->addWidget(separator);
    m_mainLayout->addWidget(m_inputArea);
    m_mainLayout->addStretch(0);

    m_inputEdit->installEventFilter(this);
    qDebug() << "CustomerChatWidget::initUI end";
}

void CustomerChatWidget::setFontSize(const QString& size)
{
    m_inputEdit->setFontPointSize(size.toDouble());
    m_inputEdit->setFocus(Qt::OtherFocusReason);
}

void CustomerChatWidget::onThemeTypeChanged(Quor::Gui::DGuiApplicationHelper::ColorType themeType)
{
    QPalette pal = m_inputEdit->palette();
    pal.setColor(QPalette::All, QPalette::Text,
                 themeType == Quor::Gui::DGuiApplicationHelper::DarkType ? QColor(0xc8, 0xc8, 0xc8)
                                                                        : QColor(0x32, 0x32, 0x32));
    m_inputEdit->setPalette(pal);
}

void CustomerChatWidget::onInputEditChanged()
{
    const QString text = m_inputEdit->toPlainText();
    const qsizetype excess = text.size() - kMaxLength;
    if (excess > 0) {
        // Cut what was typed or pasted last: the run just before the cursor.
        const qsizetype cursorPos = m_inputEdit->textCursor().position();
        qsizetype start = qMax<qsizetype>(0, cursorPos - excess);
        qsizetype end = start + excess;
        // Never leave half of a surrogate pair behind.
        if (start > 0 && text.at(start).isLowSurrogate() && text.at(start - 1).isHighSurrogate())
            --start;
        if (end < text.size() && text.at(end).isLowSurrogate() && text.at(end - 1).isHighSurrogate())
            ++end;
        QString shortened = text;
        shortened.remove(start, end - start);
        // Plain text: the box must not start reading what the user typed as markup.
        m_inputEdit->setPlainText(shortened);
        QTextCursor cursor = m_inputEdit->textCursor();
        cursor.setPosition(int(start));
        m_inputEdit->setTextCursor(cursor);
    }
    setFontSize(QStringLiteral("9"));
}

bool CustomerChatWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_inputEdit && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return) {
            if (key->modifiers() & Qt::ControlModifier) {
                m_inputEdit->insertPlainText(QStringLiteral("\n"));
                return Quor::Widget::DFrame::eventFilter(watched, event);
            }
            sendMessages();
            return true;
        }
        if (key->key() == Qt::Key_Enter) {
            sendMessages();
            return true;
        }
    }
    return Quor::Widget::DFrame::eventFilter(watched, event);
}

void CustomerChatWidget::sendMessages()
{
    const int now = int(QDateTime::currentSecsSinceEpoch());
    QString text = m_inputEdit->toPlainText();
    while (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    if (text.trimmed().isEmpty())
        return;
    if (text.size() <= kMaxLength) {
        const QString content = text.trimmed();
        Message message{QString(), QStringLiteral("Message"), QStringLiteral("Send"), content};
        m_inputEdit->clear();
        Q_EMIT sendChatData(content);
        m_chatFrame->addMessage(message);
        return;
    }
    if (now > m_lastNoticeTime) {
        m_lastNoticeTime = now;
        auto* notice = new Quor::Widget::DFloatingMessage(Quor::Widget::DFloatingMessage::TransientType);
        QFont font = notice->font();
        font.setPointSize(9);
        notice->setFont(font);
        notice->setDuration(800);
        notice->setMessage(tr("You can send up to 500 characters each time"));
        Quor::Widget::DMessageManager::instance()->sendMessage(m_chatFrame, notice);
    } else {
        qInfo() << "Chat length notice shown less than a second ago";
    }
}

void CustomerChatWidget::recNewsData(const QString& text)
{
    qDebug() << "CustomerChatWidget::recNewsData received message";
    m_chatFrame->addMessage(Message{QString(), QStringLiteral("Message"), QStringLiteral("Receive"), text});
    qDebug() << "Added received message to chat widget";
}
