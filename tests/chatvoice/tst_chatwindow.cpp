// The chat window: the 500-character limit of the input box, what Return and Send send, the order
// and sides of messages, the time labels and the 1000-message column, hiding, and how it looks.
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextEdit>

#include "chatvoicetest.h"
#include "gui/chatframe.h"
#include "gui/chatwidget.h"
#include "gui/customerchatwidget.h"
#include "gui/messageframe.h"
#include "quor/dlabel.h"
#include "toolkit/toolkitmain.h"

using Helper = Quor::Gui::DGuiApplicationHelper;

namespace {

// A column whose clock the test sets.
class ClockedChatFrame : public ChatFrame {
public:
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(10, 0, 0));
    void at(qint64 secs, const QString& text)
    {
        clock = now.addSecs(secs);
        addMessage(Message{QString(), "Message", "Receive", text});
    }

protected:
    QDateTime currentTime() const override { return clock; }

private:
    QDateTime clock;
};

QString repeated(const QString& unit, int count)
{
    QString s;
    for (int i = 0; i < count; ++i)
        s += unit;
    return s;
}

const QString kEmoji = QString::fromUtf8("\xF0\x9F\x98\x80");

} // namespace

class ChatWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void lengthLimit_data();
    void lengthLimit();
    void pasteIsCutToLimit();
    void sending_data();
    void sending();
    void keys_data();
    void keys();
    void orderAndSides();
    void longReceivedTextShownWhole();
    void timeLabels();
    void keepsNewestThousand();
    void escapeAndCloseOnlyHide();
    void titleAndInputColours();
    void inputBoxFitsTheWindow();
    void screenshots();

private:
    ChatWidget* window = nullptr;
    CustomerChatWidget* panel() const { return window->chatPanel(); }
    QTextEdit* input() const { return panel()->inputEdit(); }
};

void ChatWindowTest::init()
{
    chatvoicetest::setTheme(Helper::LightType);
    window = new ChatWidget;
    window->setTitleName("alice");
}

void ChatWindowTest::cleanup()
{
    delete window;
    window = nullptr;
}

void ChatWindowTest::lengthLimit_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("cursorAfter");

    const QString a499(499, 'a');
    const QString a500(500, 'a');
    QTest::newRow("500th character accepted") << a499 << 499 << "b" << a499 + "b" << 500;
    QTest::newRow("501st character dropped") << a500 << 500 << "b" << a500 << 500;
    QTest::newRow("typed in the middle of a full box") << a500 << 200 << "b" << a500 << 200;
    QTest::newRow("two typed, one fits") << a499 << 499 << "bc" << a499 + "b" << 500;
    QTest::newRow("600 into an empty box") << QString() << 0 << QString(500, 'x') + QString(100, 'y')
                                           << QString(500, 'x') << 500;
    QTest::newRow("markup stays plain text") << QString() << 0 << repeated("<b>x</b>", 75)
                                             << repeated("<b>x</b>", 62) + "<b>x" << 500;
    QTest::newRow("emoji that does not fit goes whole") << a499 << 499 << kEmoji << a499 << 499;
    QTest::newRow("emoji that fits") << QString(498, 'a') << 498 << kEmoji << QString(498, 'a') + kEmoji << 500;
}

void ChatWindowTest::lengthLimit()
{
    QFETCH(QString, before);
    QFETCH(int, cursor);
    QFETCH(QString, typed);
    QFETCH(QString, after);
    QFETCH(int, cursorAfter);

    input()->setPlainText(before);
    QTextCursor c = input()->textCursor();
    c.setPosition(cursor);
    input()->setTextCursor(c);
    input()->insertPlainText(typed);

    QCOMPARE(input()->toPlainText(), after);
    QCOMPARE(input()->textCursor().position(), cursorAfter);
    QCOMPARE(input()->document()->toHtml().contains("font-weight:700"), false);
}

void ChatWindowTest::pasteIsCutToLimit()
{
    if (!chatvoicetest::hasDisplay())
        QSKIP("needs the display fixture");
    QApplication::clipboard()->setText(QString(450, 'p') + "\n" + QString(149, 'q'));
    input()->setPlainText("start ");
    input()->moveCursor(QTextCursor::End);
    input()->paste();
    const QString expected = "start " + QString(450, 'p') + "\n" + QString(43, 'q');
    QCOMPARE(input()->toPlainText(), expected);
    QCOMPARE(input()->textCursor().position(), 500);
}

void ChatWindowTest::sending_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent");  // null: nothing is sent and the box keeps the text

    QTest::newRow("word with spaces and line breaks") << "  word  \n\n" << "word";
    QTest::newRow("only spaces and line breaks") << "   \n \n  " << QString();
    QTest::newRow("empty") << "" << QString();
    QTest::newRow("inner line break kept") << "first\nsecond" << "first\nsecond";
    QTest::newRow("markup sent as typed") << "<i>hi</i> &amp;" << "<i>hi</i> &amp;";
    QTest::newRow("full box") << QString(500, 'z') << QString(500, 'z');
}

void ChatWindowTest::sending()
{
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    QSignalSpy spy(window, &ChatWidget::sendMainSignal);
    input()->setPlainText(typed);
    panel()->sendButton()->click();

    const QList<MessageFrame*>& shown = panel()->chatFrame()->messageFrames();
    if (sent.isNull()) {
        QCOMPARE(spy.size(), 0);
        QCOMPARE(shown.size(), 0);
        QCOMPARE(input()->toPlainText(), typed);
        return;
    }
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), sent);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0)->getMessage().direction, QString("Send"));
    QCOMPARE(shown.at(0)->getMessage().content, sent);
    QCOMPARE(input()->toPlainText(), QString());
}

void ChatWindowTest::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("sends");

    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << true;
    QTest::newRow("Shift+Return") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << true;
    QTest::newRow("Alt+Return") << int(Qt::Key_Return) << int(Qt::AltModifier) << true;
    QTest::newRow("Ctrl+Return") << int(Qt::Key_Return) << int(Qt::ControlModifier) << false;
    QTest::newRow("Ctrl+Shift+Return") << int(Qt::Key_Return) << int(Qt::ControlModifier | Qt::ShiftModifier) << false;
    QTest::newRow("Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true;
    QTest::newRow("Ctrl+Enter") << int(Qt::Key_Enter) << int(Qt::ControlModifier | Qt::KeypadModifier) << true;
}

void ChatWindowTest::keys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, sends);
    QSignalSpy spy(window, &ChatWidget::sendMainSignal);
    input()->setPlainText("hello");
    input()->moveCursor(QTextCursor::End);
    QTest::keyClick(input(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    if (sends) {
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QString("hello"));
        QCOMPARE(input()->toPlainText(), QString());
    } else {
        QCOMPARE(spy.size(), 0);
        QCOMPARE(input()->toPlainText(), QString("hello\n"));  // exactly one line break
    }
}

void ChatWindowTest::orderAndSides()
{
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    input()->setPlainText("first, mine");
    panel()->sendMessages();
    window->recNewsData("second, theirs");
    input()->setPlainText("third, mine");
    QTest::keyClick(input(), Qt::Key_Return);
    window->recNewsData("  fourth, theirs untrimmed\n");

    ChatFrame* column = panel()->chatFrame();
    const QList<MessageFrame*>& shown = column->messageFrames();
    QCOMPARE(shown.size(), 4);
    const QStringList contents = {"first, mine", "second, theirs", "third, mine", "  fourth, theirs untrimmed\n"};
    const QStringList directions = {"Send", "Receive", "Send", "Receive"};
    QWidget* inner = column->widget();
    QTRY_VERIFY(shown.last()->textEdit()->mapTo(inner, QPoint()).y() > 0);
    int lastTop = -1;
    for (int i = 0; i < 4; ++i) {
        const Message m = shown.at(i)->getMessage();
        QCOMPARE(m.content, contents.at(i));
        QCOMPARE(m.direction, directions.at(i));
        QCOMPARE(m.kind, QString("Message"));
        QVERIFY(QDateTime::fromString(m.time, ChatFrame::kTimeFormat).isValid());
        // Top to bottom in order; own at the right, the partner's at the left.
        const QRect box(shown.at(i)->textEdit()->mapTo(inner, QPoint()), shown.at(i)->textEdit()->size());
        QVERIFY(box.top() > lastTop);
        lastTop = box.top();
        if (m.direction == "Send")
            QVERIFY2(box.left() > inner->width() / 2, qPrintable(m.content));
        else
            QVERIFY2(box.right() < inner->width() / 2, qPrintable(m.content));
    }
    // One label heads the burst, before the first message.
    QCOMPARE(column->timeLabels().size(), 1);
    QVERIFY(column->timeLabels().first()->mapTo(inner, QPoint()).y() < shown.first()->mapTo(inner, QPoint()).y());
    // The newest message is scrolled into view.
    QTRY_COMPARE(column->verticalScrollBar()->value(), column->verticalScrollBar()->maximum());
}

void ChatWindowTest::longReceivedTextShownWhole()
{
    QString text;
    for (int i = 0; i < 2000; ++i)
        text += QChar('a' + i % 26);
    window->recNewsData(text);
    const QList<MessageFrame*>& shown = panel()->chatFrame()->messageFrames();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first()->getMessage().content, text);
    QCOMPARE(shown.first()->textEdit()->toPlainText().remove('\n'), text);
}

void ChatWindowTest::timeLabels()
{
    ClockedChatFrame column;
    column.at(0, "first");    // label
    column.at(59, "+59");     // none
    column.at(118, "+59");    // none: the gap counts from the previous message, not the label
    column.at(178, "+60");    // label
    column.at(100, "back");   // clock went back: label
    const QList<Quor::Widget::DLabel*>& labels = column.timeLabels();
    QCOMPARE(labels.size(), 3);
    QCOMPARE(labels.at(0)->text(), QString("2026.03.01 10:00:00"));
    QCOMPARE(labels.at(1)->text(), QString("2026.03.01 10:02:58"));
    QCOMPARE(labels.at(2)->text(), QString("2026.03.01 10:01:40"));
    QCOMPARE(column.messageFrames().at(1)->getMessage().time, QString("2026.03.01 10:00:59"));

    // Each label stands right before the message it heads.
    auto* layout = column.widget()->layout();
    QCOMPARE(layout->indexOf(labels.at(1)) + 1, layout->indexOf(column.messageFrames().at(3)));
    QCOMPARE(layout->itemAt(layout->count() - 1)->spacerItem() != nullptr, true);  // the stretch stays last
}

void ChatWindowTest::keepsNewestThousand()
{
    ClockedChatFrame column;
    column.at(0, "m1");  // label A
    column.at(0, "m2");
    for (int i = 3; i <= 1000; ++i)
        column.at(60, QString("m%1").arg(i));  // label B before m3
    QCOMPARE(column.timeLabels().size(), 2);

    column.at(60, "m1001");
    QCOMPARE(column.messageFrames().size(), 1000);
    QCOMPARE(column.messageFrames().first()->getMessage().content, QString("m2"));
    QCOMPARE(column.timeLabels().size(), 2);  // label A still heads m2

    column.at(60, "m1002");
    QCOMPARE(column.messageFrames().size(), 1000);
    QCOMPARE(column.messageFrames().first()->getMessage().content, QString("m3"));
    QCOMPARE(column.timeLabels().size(), 1);
    QCOMPARE(column.timeLabels().first()->text(), QString("2026.03.01 10:01:00"));
    QCOMPARE(column.widget()->findChildren<MessageFrame*>().size(), 1000);
    QCOMPARE(column.widget()->findChildren<Quor::Widget::DLabel*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
}

void ChatWindowTest::escapeAndCloseOnlyHide()
{
    QSignalSpy hidden(window, &ChatWidget::hideSignal);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->recNewsData("kept");
    QTest::keyClick(window, Qt::Key_Escape);
    QCOMPARE(hidden.size(), 1);
    QVERIFY(!window->isVisible());

    window->show();
    QCOMPARE(panel()->chatFrame()->messageFrames().size(), 1);
    QVERIFY(window->close());
    QCOMPARE(hidden.size(), 2);
    QVERIFY(!window->isVisible());
    window->show();
    QCOMPARE(panel()->chatFrame()->messageFrames().first()->getMessage().content, QString("kept"));
}

void ChatWindowTest::titleAndInputColours()
{
    QCOMPARE(window->titleText(), QString("Chat with alice"));
    window->setTitleName("<b>bob</b>");
    QCOMPARE(window->titleText(), QString("Chat with <b>bob</b>"));
    QCOMPARE(window->size(), QSize(550, 500));

    chatvoicetest::setTheme(Helper::DarkType);
    QCOMPARE(input()->palette().color(QPalette::Active, QPalette::Text), QColor(0xc8, 0xc8, 0xc8));
    chatvoicetest::setTheme(Helper::LightType);
    QCOMPARE(input()->palette().color(QPalette::Inactive, QPalette::Text), QColor(0x32, 0x32, 0x32));
}

// The input box and the Send button lie whole inside the window, under its title bar: nothing of
// them is clipped away at the bottom.
void ChatWindowTest::inputBoxFitsTheWindow()
{
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto* send = panel()->findChild<QPushButton*>();
    QVERIFY(send);
    for (QWidget* w : {static_cast<QWidget*>(input()), static_cast<QWidget*>(send)}) {
        const QRect box(w->mapTo(window, QPoint(0, 0)), w->size());
        QVERIFY2(window->rect().contains(box), qPrintable(QString("%1 ends at y %2 of %3")
                                                              .arg(w->metaObject()->className())
                                                              .arg(box.bottom())
                                                              .arg(window->height())));
        // What of it Qt would paint: the text box paints through its viewport.
        QWidget* painted = w == input() ? input()->viewport() : w;
        QCOMPARE(painted->visibleRegion().boundingRect(), painted->rect());
    }
}

void ChatWindowTest::screenshots()
{
    if (!chatvoicetest::hasDisplay())
        QSKIP("needs the display fixture");
    for (auto theme : {Helper::LightType, Helper::DarkType}) {
        chatvoicetest::setTheme(theme);
        ChatWidget chat;
        chat.setTitleName("alice-laptop");
        chat.recNewsData("Hi! I can see your desktop now.");
        chat.chatPanel()->inputEdit()->setPlainText("Great. Open the <Terminal> & run:\n  make   check");
        chat.chatPanel()->sendMessages();
        chat.recNewsData(QString("Done, the log says ") + QString(40, '#'));
        chat.chatPanel()->inputEdit()->setPlainText("typing a reply...");
        chat.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chat));
        QTest::qWait(100);
        chatvoicetest::saveShot(chat.grab().toImage(), theme == Helper::DarkType ? "chat-dark.png" : "chat-light.png");
    }
}

QUOR_TEST_MAIN(ChatWindowTest)
#include "tst_chatwindow.moc"
