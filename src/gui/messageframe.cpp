#include "gui/messageframe.h"

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

constexpr int kFontPointSize = 10;
constexpr int kLineHeight = 25;
constexpr int kMinBoxWidth = 35;
constexpr int kBoxHeightExtra = 12;
constexpr int kBoxWidthExtra = 20;

const char kOwnStyle[] = "QTextEdit{background-color:rgba(198,220,255,1); color:black;border-radius:8px;}";
const char kPartnerDarkStyle[] =
    "QTextEdit{background-color:rgba(255,255,255,0.1); color:rgba(192,198,212,1); border-radius:8px;}";
const char kPartnerLightStyle[] =
    "QTextEdit{background-color:rgba(0,0,0,0.05); color:rgba(65,77,104,1); border-radius:8px;}";

const QString kNewline = QStringLiteral("\n");

QFont bubbleFont()
{
    QFont font;
    font.setPointSize(kFontPointSize);
    return font;
}

bool isOwn(const Message& message) { return message.direction == QLatin1String("Send"); }

// Length of the character that ends at `end` in `s`: a surrogate pair is one character, so a
// wrap never splits an emoji or another character outside the BMP.
int lastCharLength(const QString& s)
{
    const qsizetype n = s.size();
    if (n >= 2 && s.at(n - 1).isLowSurrogate() && s.at(n - 2).isHighSurrogate())
        return 2;
    return n > 0 ? 1 : 0;
}

} // namespace

MessageFrame::MessageFrame(Message message, QWidget* parent) : Quor::Widget::DFrame(parent)
{
    qDebug() << "MessageFrame constructor";
    setAutoFillBackground(true);
    m_rowLayout = new QHBoxLayout;
    m_message = std::move(message);
    initUI();
    setLayout(m_rowLayout);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    setFrameShape(QFrame::NoFrame);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

MessageFrame::~MessageFrame() { qDebug() << "MessageFrame destructor"; }

void MessageFrame::initUI()
{
    qDebug() << "MessageFrame::initUI start";
    const QFont font = bubbleFont();
    const bool own = isOwn(m_message);
    qDebug() << (own ? "Initializing sent message UI" : "Initializing received message UI");
    auto* column = new QVBoxLayout;

    m_textEdit = new QTextEdit(this);
    m_textEdit->installEventFilter(this);
    m_textEdit->setFont(font);
    m_textEdit->setLineWrapMode(QTextEdit::NoWrap);
    m_textEdit->document()->setDocumentMargin(2);
    inputContent(adjustRect(parseEmtion(m_message.content)));
    QPalette pal = m_textEdit->palette();
    pal.setColor(QPalette::All, QPalette::Highlight, QColor(0x33, 0x99, 0xff));
    pal.setColor(QPalette::All, QPalette::HighlightedText, QColor(0xff, 0xff, 0xff));
    m_textEdit->setPalette(pal);
    m_textEdit->setReadOnly(true);
    m_textEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textEdit->viewport()->installEventFilter(this);
    m_textEdit->setAlignment(Qt::AlignLeft);
    m_textEdit->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_textEdit, &QTextEdit::customContextMenuRequested, this,
            &MessageFrame::on_textedit_request_CustomContextMenu);

    // Line height and margin are block properties: set them on every block.
    QTextCursor cursor(m_textEdit->document());
    cursor.movePosition(QTextCursor::Start);
    do {
        QTextBlockFormat format = cursor.blockFormat();
        format.setLineHeight(kLineHeight, QTextBlockFormat::FixedHeight);
        format.setLeftMargin(7);
        cursor.setBlockFormat(format);
    } while (cursor.movePosition(QTextCursor::NextBlock));

    auto* row = new QHBoxLayout;
    if (own) {
        m_textEdit->setStyleSheet(QLatin1String(kOwnStyle));
        row->addStretch(10);
        row->addWidget(m_textEdit);
        column->addLayout(row);
        auto* empty = new QVBoxLayout;
        empty->addStretch(0);
        m_rowLayout->addStretch(5);
        m_rowLayout->addLayout(empty);
        m_rowLayout->addLayout(column);
    } else {
        OnthemeTypeChanged(Quor::Gui::DGuiApplicationHelper::instance()->themeType());
        QEvent paletteChange(QEvent::PaletteChange);
        QCoreApplication::sendEvent(this, &paletteChange);
        row->addWidget(m_textEdit);
        row->addStretch(10);
        column->addLayout(row);
        m_rowLayout->addLayout(column);
        m_rowLayout->addStretch(5);
    }
    column->setSpacing(10);
    m_textEdit->setFocusPolicy(Qt::NoFocus);
    connect(Quor::Gui::DGuiApplicationHelper::instance(), &Quor::Gui::DGuiApplicationHelper::themeTypeChanged,
            this, &MessageFrame::OnthemeTypeChanged);
    qDebug() << "MessageFrame::initUI end";
}

QStringList MessageFrame::parseEmtion(QString src)
{
    QList<qsizetype> positions;
    for (qsizetype i = src.indexOf(kNewline); i >= 0; i = src.indexOf(kNewline, i + 1))
        positions << i;
    qDebug() << "emtionPos.............." << positions;
    if (positions.isEmpty())
        return {src};

    QStringList parts;
    qsizetype start = 0;
    for (qsizetype pos : std::as_const(positions)) {
        if (pos > start)
            parts << src.mid(start, pos - start);
        parts << kNewline;
        start = pos + 1;
    }
    if (start < src.size())
        parts << src.mid(start);
    return escapeTransformPath(parts);
}

// No emoticons are defined: every part stays text.
QStringList MessageFrame::escapeTransformPath(QStringList& emotionList) { return emotionList; }

QStringList MessageFrame::adjustRect(QStringList messageList)
{
    const QFontMetricsF metrics(bubbleFont());
    QStringList lines;
    if (messageList.isEmpty()) {
        m_textEdit->setFixedSize(kMinBoxWidth, kLineHeight + kBoxHeightExtra);
        return lines;
    }

    int lineCount = 1;
    qreal x = 0;
    qreal widest = 0;
    qreal lastAdvance = 0;
    QString buffer;
    for (const QString& part : std::as_const(messageList)) {
        if (part == kNewline) {
            ++lineCount;
            widest = qMax(widest, x);
            lines << kNewline;
            x = 0;
            continue;
        }
        for (qsizetype i = 0; i < part.size();) {
            qsizetype len = 1;
            if (part.at(i).isHighSurrogate() && i + 1 < part.size() && part.at(i + 1).isLowSurrogate())
                len = 2;
            const bool lineWasEmpty = buffer.isEmpty() && x == 0;
            if (part.at(i) == QLatin1Char('\t'))
                buffer += QString(8, QLatin1Char(' '));
            else
                buffer += part.mid(i, len);
            lastAdvance = metrics.horizontalAdvance(buffer);
            // A character wider than a whole line stays on its own line rather than wrapping
            // forever.
            if (lastAdvance + x > kMaxLineWidth && !lineWasEmpty) {
                buffer.chop(lastCharLength(buffer));
                while (buffer.endsWith(QLatin1Char(' ')))
                    buffer.chop(1);
                widest = qMax(widest, metrics.horizontalAdvance(buffer) + x);
                lines << buffer << kNewline;
                buffer.clear();
                ++lineCount;
                x = 0;
                lastAdvance = 0;
                continue;  // the character that did not fit starts the new line
            }
            i += len;
        }
        lines << buffer;
        buffer.clear();
        x += lastAdvance;
    }
    widest = qMax(widest, x);
    const int width = qMax(int(widest + kBoxWidthExtra), kMinBoxWidth);
    m_textEdit->setFixedSize(width, kLineHeight * lineCount + kBoxHeightExtra);
    return lines;
}

void MessageFrame::inputContent(QStringList messageList)
{
    for (const QString& part : std::as_const(messageList)) {
        if (part == kNewline) {
            m_textEdit->insertHtml(QStringLiteral("<br />"));
            continue;
        }
        QString text = part;
        text.replace(QLatin1Char(' '), QLatin1String("&#32;"));
        text.replace(QLatin1Char('<'), QLatin1String("&lt;"));
        m_textEdit->insertHtml(QStringLiteral("<span style=\" font-size:10pt;vertical-align:middle;white-space:pre\">")
                               + text + QStringLiteral("</span>"));
    }
}

void MessageFrame::on_textedit_request_CustomContextMenu(QPoint pos)
{
    QMenu* menu = m_textEdit->createStandardContextMenu();
    const QList<QAction*> actions = menu->actions();
    for (QAction* action : actions) {
        if (action->objectName().contains(QLatin1String("copy"))) {
            action->setIcon(QIcon());
            break;
        }
    }
    menu->exec(m_textEdit->mapToGlobal(pos));
    delete menu;
}

void MessageFrame::OnthemeTypeChanged(Quor::Gui::DGuiApplicationHelper::ColorType themeType)
{
    qDebug() << "MessageFrame::OnthemeTypeChanged to:" << themeType;
    const bool dark = themeType == Quor::Gui::DGuiApplicationHelper::DarkType;
    qDebug() << (dark ? "Setting dark theme style" : "Setting light theme style");
    if (isOwn(m_message))
        return;
    m_textEdit->setStyleSheet(QLatin1String(dark ? kPartnerDarkStyle : kPartnerLightStyle));
}

void MessageFrame::moveCursorToEnd()
{
    if (!m_textEdit)
        return;
    QTextCursor cursor = m_textEdit->textCursor();
    cursor.movePosition(QTextCursor::End);
    m_textEdit->setTextCursor(cursor);
}

bool MessageFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (m_textEdit && watched == m_textEdit->viewport() && event->type() == QEvent::Wheel)
        return true;  // the wheel scrolls neither the bubble nor the column
    if (m_textEdit && watched == m_textEdit) {
        if (event->type() == QEvent::FocusOut) {
            // Focus lost to the box's own context menu (after a press or a polish) keeps the
            // selection, so Copy still has something to copy.
            if (m_lastEventType != QEvent::ChildPolished && m_lastEventType != QEvent::MouseButtonPress)
                moveCursorToEnd();
        } else {
            m_lastEventType = event->type();
        }
    }
    return Quor::Widget::DFrame::eventFilter(watched, event);
}

void MessageFrame::changeEvent(QEvent* event)
{
    moveCursorToEnd();
    Quor::Widget::DFrame::changeEvent(event);
}
