// Chat bubbles: how the text is broken into lines and sized, that it shows exactly as typed,
// the sides and colours, and what the mouse does over a bubble.
#include <QAction>
#include <QApplication>
#include <QFontMetricsF>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "chatvoicetest.h"
#include "gui/chatframe.h"
#include "gui/messageframe.h"
#include "toolkit/toolkitmain.h"

using chatvoicetest::setTheme;
using Helper = Quor::Gui::DGuiApplicationHelper;

namespace {

Message message(const QString& content, const QString& direction = "Receive")
{
    return Message{"2026.01.01 10:00:00", "Message", direction, content};
}

qreal advance(const QString& line)
{
    QFont font;
    font.setPointSize(10);
    return QFontMetricsF(font).horizontalAdvance(line);
}

bool hasLoneSurrogate(const QString& s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s.at(i).isHighSurrogate() && !(i + 1 < s.size() && s.at(i + 1).isLowSurrogate()))
            return true;
        if (s.at(i).isLowSurrogate() && !(i > 0 && s.at(i - 1).isHighSurrogate()))
            return true;
    }
    return false;
}

} // namespace

class MessageFrameTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { setTheme(Helper::LightType); }
    void linesAndSize_data();
    void linesAndSize();
    void markupShowsLiterally();
    void partnerBubbleFollowsTheme();
    void sides();
    void wheelOverBubbleScrollsNothing();
    void contextMenuCopyHasNoIcon();
    void focusOutKeepsSelectionOnlyAfterPress();
    void screenshots();
};

void MessageFrameTest::linesAndSize_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("shown");  // the box's text, wrap points included, "" = as content
    QTest::addColumn<int>("lines");      // -1: more than one, count not fixed by the font

    const QString ws(200, 'W');
    const QString spaces(200, ' ');
    QString emoji;
    for (int i = 0; i < 60; ++i)
        emoji += QString::fromUtf8("\xF0\x9F\x98\x80");  // U+1F600, a surrogate pair

    QTest::newRow("plain") << "hello there" << "" << 1;
    QTest::newRow("empty") << "" << "" << 1;
    QTest::newRow("spaces kept") << "  two  spaces  " << "" << 1;
    QTest::newRow("less-than and ampersand") << "a<b && c>d" << "" << 1;
    QTest::newRow("entity written out") << "x &lt; y &amp; z" << "x < y & z" << 1;
    QTest::newRow("tab as eight spaces") << "a\tb" << "a        b" << 1;
    QTest::newRow("blank line between") << "one\n\ntwo" << "" << 3;
    QTest::newRow("trailing line break") << "end\n" << "" << 2;
    QTest::newRow("long word") << ws << "" << -1;
    QTest::newRow("only spaces") << spaces << "" << -1;
    QTest::newRow("emoji") << emoji << "" << -1;
    QTest::newRow("non-BMP letters") << QString::fromUtf8("\xF0\x90\x8C\xB0\xF0\x90\x8C\xB1 gothic") << "" << 1;
}

void MessageFrameTest::linesAndSize()
{
    QFETCH(QString, content);
    QFETCH(QString, shown);
    QFETCH(int, lines);

    MessageFrame frame(message(content), nullptr);
    QTextEdit* box = frame.textEdit();
    const QString text = box->toPlainText();
    const QStringList shownLines = text.split('\n');

    // The box is exactly as high as its lines and as wide as the widest plus 20.
    if (lines > 0)
        QCOMPARE(shownLines.size(), lines);
    else
        QVERIFY2(shownLines.size() > 1, qPrintable(text));
    QCOMPARE(box->height(), 25 * int(shownLines.size()) + 12);
    qreal widest = 0;
    for (const QString& line : shownLines) {
        QVERIFY2(advance(line) <= MessageFrame::kMaxLineWidth, qPrintable(line));
        widest = qMax(widest, advance(line));
    }
    // An entity is measured as typed, though it shows as one character.
    if (QTest::currentDataTag() == QLatin1String("entity written out"))
        widest = advance(content);
    QCOMPARE(box->width(), qMax(int(widest + 20), 35));
    QVERIFY(!hasLoneSurrogate(text));

    if (!shown.isEmpty())
        QCOMPARE(text, shown);
    else if (lines > 0)
        QCOMPARE(text, content);

    if (QTest::currentDataTag() == QLatin1String("empty"))
        QCOMPARE(box->size(), QSize(35, 37));
    if (QTest::currentDataTag() == QLatin1String("long word") || QTest::currentDataTag() == QLatin1String("emoji")) {
        // Wrapping loses nothing of a word without spaces.
        QCOMPARE(QString(text).remove('\n'), content);
    }
    if (QTest::currentDataTag() == QLatin1String("only spaces")) {
        // Spaces before a wrap point go: only the last line keeps the spaces that fit.
        for (qsizetype i = 0; i + 1 < shownLines.size(); ++i)
            QVERIFY(shownLines.at(i).isEmpty());
        QVERIFY(!shownLines.last().isEmpty());
        QVERIFY(advance(shownLines.last()) <= MessageFrame::kMaxLineWidth);
    }
}

void MessageFrameTest::markupShowsLiterally()
{
    const QString content = "<b>bold</b> <i>it</i>\n<img src=\"/etc/passwd\">\n<a href=\"x\">link</a>";
    MessageFrame frame(message(content), nullptr);
    QTextDocument* doc = frame.textEdit()->document();
    QCOMPARE(doc->toPlainText(), content);
    // Nothing was read as markup: no bold run, no image, no anchor.
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            QVERIFY(format.fontWeight() < QFont::Bold);
            QVERIFY(!format.isImageFormat());
            QVERIFY(!format.isAnchor());
        }
    }
}

void MessageFrameTest::partnerBubbleFollowsTheme()
{
    MessageFrame own(message("mine", "Send"), nullptr);
    MessageFrame partner(message("theirs", "Receive"), nullptr);
    own.show();
    partner.show();
    // The bubble's fill as it shows over the frame's background.
    const auto fill = [](MessageFrame& f) {
        QTextEdit* box = f.textEdit();
        const QPoint at = box->mapTo(&f, QPoint(box->width() - 5, box->height() / 2));
        return f.grab().toImage().pixelColor(at);
    };
    const QColor ownLight = fill(own);
    const QColor partnerLight = fill(partner);
    QCOMPARE(ownLight, QColor(198, 220, 255));

    setTheme(Helper::DarkType);
    QCOMPARE(fill(own), ownLight);
    const QColor partnerDark = fill(partner);
    QVERIFY2(partnerDark.lightness() < partnerLight.lightness() - 100,
             qPrintable(partnerLight.name() + " -> " + partnerDark.name()));

    setTheme(Helper::LightType);
    QCOMPARE(fill(partner), partnerLight);
}

void MessageFrameTest::sides()
{
    QWidget column;
    column.resize(500, 200);
    auto* layout = new QVBoxLayout(&column);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* own = new MessageFrame(message("mine", "Send"), &column);
    auto* partner = new MessageFrame(message("theirs", "Receive"), &column);
    layout->addWidget(own);
    layout->addWidget(partner);
    column.show();
    QVERIFY(QTest::qWaitForWindowExposed(&column));
    const QRect ownBox(own->textEdit()->mapTo(&column, QPoint(0, 0)), own->textEdit()->size());
    const QRect partnerBox(partner->textEdit()->mapTo(&column, QPoint(0, 0)), partner->textEdit()->size());
    QCOMPARE(ownBox.right(), column.width() - 1);
    QCOMPARE(partnerBox.left(), 0);
}

void MessageFrameTest::wheelOverBubbleScrollsNothing()
{
    ChatFrame chat;
    chat.resize(500, 200);
    for (int i = 0; i < 12; ++i)
        chat.addMessage(message(QString("message %1").arg(i)));
    chat.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chat));
    QTRY_VERIFY(chat.verticalScrollBar()->maximum() > 0);
    chat.verticalScrollBar()->setValue(chat.verticalScrollBar()->maximum() / 2);
    const int before = chat.verticalScrollBar()->value();

    QWidget* viewport = chat.messageFrames().at(5)->textEdit()->viewport();
    const QPointF pos(5, 5);
    QWheelEvent wheel(pos, viewport->mapToGlobal(pos), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    QCOMPARE(chat.verticalScrollBar()->value(), before);

    // Beside the bubbles the wheel does scroll the column.
    QWheelEvent columnWheel(pos, chat.viewport()->mapToGlobal(pos), QPoint(), QPoint(0, -240), Qt::NoButton,
                            Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(chat.viewport(), &columnWheel);
    QVERIFY(chat.verticalScrollBar()->value() != before);
}

void MessageFrameTest::contextMenuCopyHasNoIcon()
{
    MessageFrame frame(message("copy me"), nullptr);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QStringList names;
    bool copyIconless = false;
    bool readOnlyMenu = true;
    QTimer::singleShot(200, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* action : menu->actions()) {
            names << action->objectName();
            if (action->objectName().contains("copy"))
                copyIconless = action->icon().isNull();
            if (action->objectName().contains("paste") || action->objectName().contains("cut"))
                readOnlyMenu = false;
        }
        menu->close();
    });
    Q_EMIT frame.textEdit()->customContextMenuRequested(QPoint(5, 5));
    QVERIFY2(names.contains("edit-copy"), qPrintable(names.join(',')));
    QVERIFY(copyIconless);
    QVERIFY(readOnlyMenu);
}

void MessageFrameTest::focusOutKeepsSelectionOnlyAfterPress()
{
    MessageFrame frame(message("select this text"), nullptr);
    QTextEdit* box = frame.textEdit();
    const auto focusOutAfter = [&](QEvent&& previous) {
        box->selectAll();
        QApplication::sendEvent(box, &previous);
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(box, &out);
        return box->textCursor().hasSelection();
    };
    QVERIFY(focusOutAfter(QMouseEvent(QEvent::MouseButtonPress, QPointF(3, 3), QPointF(3, 3), Qt::RightButton,
                                      Qt::RightButton, Qt::NoModifier)));
    QVERIFY(focusOutAfter(QChildEvent(QEvent::ChildPolished, box->viewport())));
    QVERIFY(!focusOutAfter(QKeyEvent(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier)));
}

void MessageFrameTest::screenshots()
{
    if (!chatvoicetest::hasDisplay())
        QSKIP("needs the display fixture");
    for (auto theme : {Helper::LightType, Helper::DarkType}) {
        setTheme(theme);
        QWidget column;
        column.setAutoFillBackground(true);
        column.resize(550, 360);
        auto* layout = new QVBoxLayout(&column);
        layout->addWidget(new MessageFrame(message("Hello, can you see my screen?", "Receive"), &column));
        layout->addWidget(new MessageFrame(message("Yes. Type <b>ls -l</b> & press\tEnter", "Send"), &column));
        layout->addWidget(new MessageFrame(message(QString(60, 'W'), "Receive"), &column));
        layout->addWidget(new MessageFrame(message("two lines\n\nwith a gap", "Send"), &column));
        layout->addStretch();
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        QTest::qWait(50);
        chatvoicetest::saveShot(column.grab().toImage(),
                                theme == Helper::DarkType ? "bubbles-dark.png" : "bubbles-light.png");
    }
}

QUOR_TEST_MAIN(MessageFrameTest)
#include "tst_messageframe.moc"
