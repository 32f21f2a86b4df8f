// The blacklist page over a real records database: loading, the live answers of its model, the
// add dialog with its address check, deletes, selection looks, and how it looks.
#include <QAbstractButton>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "connectrecord/blackdialog.h"
#include "connectrecord/blackitemmodel.h"
#include "connectrecord/blacklistwidget.h"
#include "connectrecord/dbmanager.h"
#include "quor/dapplication.h"
#include "quor/dlabel.h"
#include "quor/dlineedit.h"
#include "quor/dguiapplicationhelper.h"
#include "recordstestsupport.h"
#include "screenshot.h"

namespace {

const QString kTable = QStringLiteral("blacklist");

void store(const QList<QPair<QString, int>>& entries)
{
    for (const auto& [address, count] : entries) {
        BlackList entry;
        entry.connectionID = address;
        entry.interceptTime = count;
        QVERIFY(DBManager::instance()->insert(kTable, entry));
    }
}

QStringList storedAddresses()
{
    QStringList addresses;
    for (const BlackList& entry : DBManager::instance()->queryBlack(kTable, Qt::AscendingOrder))
        addresses << entry.connectionID;
    return addresses;
}

struct Page {
    BlacklistWidget widget;
    RemoteView* view = widget.findChild<RemoteView*>();
    QAbstractItemModel* proxy = view->model();
    BlackDialog* dialog = widget.getBlackDialog();

    Page()
    {
        widget.resize(514, 462);
        widget.loadBlacklist();
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
    }
    QStringList listed() const
    {
        QStringList addresses;
        for (int row = 0; row < proxy->rowCount(); ++row)
            addresses << proxy->index(row, 0).data().toString();
        return addresses;
    }
    QWidget* namedChild(const QString& text) const
    {
        for (QLabel* label : widget.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
            if (label->text() == text)
                return label;
        return nullptr;
    }
    QAbstractButton* tipAddButton() const
    {
        for (QAbstractButton* button : view->findChildren<QAbstractButton*>())
            if (button->text() == "Add to Blacklist")
                return button;
        return nullptr;
    }
    QLabel* tipText() const
    {
        for (QLabel* label : view->findChildren<QLabel*>())
            if (label->text() == "No blocked users")
                return label;
        return nullptr;
    }
    bool showsTip() const
    {
        return tipText()->isVisible() && tipAddButton()->isVisible() && view->header()->isHidden() &&
               !namedChild("Add to Blacklist")->isVisible();
    }
    bool showsRows() const
    {
        return !tipText()->isVisible() && !tipAddButton()->isVisible() && view->header()->isVisible() &&
               namedChild("Add to Blacklist")->isVisible();
    }
    QLineEdit* input() const { return dialog->findChild<Quor::Widget::DLineEdit*>()->lineEdit(); }
    QAbstractButton* addButton() const { return dialog->getButton(1); }
    QList<int> selected() const { return view->selectedRows(); }
};

bool shownText(const QString& text)
{
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* label = qobject_cast<QLabel*>(widget);
        if (label && label->isVisible() && label->text() == text)
            return true;
    }
    return false;
}

// Runs `inDialog` while the page's add dialog is open; it must end the dialog.
template <typename F>
void withOpenDialog(Page& page, QAbstractButton* opener, F inDialog)
{
    bool ran = false;
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY(page.dialog->isVisible());
        inDialog();
        ran = true;
    });
    QTest::mouseClick(opener, Qt::LeftButton);
    QVERIFY(ran);
    QVERIFY(!page.dialog->isVisible());
}

}  // namespace

class BlacklistTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { resetRecordsDatabase(); }
    // Back to the theme a first-time user has.
    void cleanup() { Quor::Gui::DGuiApplicationHelper::instance()->setPaletteType(Quor::Gui::DGuiApplicationHelper::UnknownType); }
    void countText_data();
    void countText();
    void addressPattern_data();
    void addressPattern();
    void emptyListShowsTip();
    void loadsEachAddressNewestFirst();
    void liveAnswersOfTheModel();
    void addThroughDialog();
    void leadingZeroNamesTheSameAddress();
    void wrongAddressKeepsDialogOpen();
    void knownAddressSelectsItsRow();
    void deleteButtonAndLastRow();
    void contextMenuDeletesSelection();
    void selectionLook();
    void sortsByNumberAndText();
    void emptyTipReadable_data();
    void emptyTipReadable();
    void screenshot();
};

void BlacklistTest::countText_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "0";
    QTest::newRow("99") << 99 << "99";
    QTest::newRow("100") << 100 << "99+";
    QTest::newRow("101") << 101 << "99+";
}

void BlacklistTest::countText()
{
    QFETCH(int, count);
    QFETCH(QString, text);
    QCOMPARE(BlacklistWidget::blockedTimesText(count), text);
}

void BlacklistTest::addressPattern_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("0.0.0.0") << "0.0.0.0" << true;
    QTest::newRow("255.255.255.255") << "255.255.255.255" << true;
    QTest::newRow("01.2.3.4") << "01.2.3.4" << true;
    QTest::newRow("199.249.200.9") << "199.249.200.9" << true;
    QTest::newRow("256.1.1.1") << "256.1.1.1" << false;
    QTest::newRow("001.2.3.4") << "001.2.3.4" << false;
    QTest::newRow("1.2.3") << "1.2.3" << false;
    QTest::newRow("1.2.3.4.5") << "1.2.3.4.5" << false;
    QTest::newRow("leading space") << " 1.2.3.4" << false;
    QTest::newRow("trailing space") << "1.2.3.4 " << false;
    QTest::newRow("trailing newline") << "1.2.3.4\n" << false;
    QTest::newRow("other digits") << QString::fromUtf8("\u0661.2.3.4") << false;
    QTest::newRow("SQL") << "1.2.3.4' OR '1'='1" << false;
    QTest::newRow("empty") << "" << false;
}

void BlacklistTest::addressPattern()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QCOMPARE(BlackDialog::isIpv4Address(text), accepted);
}

void BlacklistTest::emptyListShowsTip()
{
    Page page;
    QVERIFY(page.showsTip());
    QCOMPARE(page.tipAddButton()->size(), QSize(180, 40));
    QVERIFY(!rightClick(page.view, -1, false));
}

void BlacklistTest::loadsEachAddressNewestFirst()
{
    store({{"10.0.0.1", 3}, {"10.0.0.2", 0}, {"192.168.1.1", 150}});
    Page page;
    QCOMPARE(page.listed(), (QStringList{"192.168.1.1", "10.0.0.2", "10.0.0.1"}));
    QCOMPARE(cellAt(page.view, 0)->text(), "99+");
    QCOMPARE(cellAt(page.view, 2)->text(), "3");
    QCOMPARE(page.proxy->index(0, 1).data().toString(), QString());  // the cell widget shows the count
    QVERIFY(page.showsRows());
    QCOMPARE(page.view->columnWidth(0), 150);
}

void BlacklistTest::liveAnswersOfTheModel()
{
    store({{"10.0.0.1", 3}, {"10.0.0.2", 0}});
    Page page;
    BlackItemModel* model = page.widget.model();
    QCOMPARE(model->getBlackTimes("10.0.0.1"), 3);
    QCOMPARE(model->getBlackTimes("10.0.0.2"), 0);
    QCOMPARE(model->getBlackTimes("10.0.0.3"), -1);
    QCOMPARE(model->getBlackTimes("10.0.0.10"), -1);

    // The main window re-adds an address with its raised count.
    model->removeBlackItem("10.0.0.1");
    QCOMPARE(model->getBlackTimes("10.0.0.1"), -1);
    QCOMPARE(storedAddresses(), (QStringList{"10.0.0.1", "10.0.0.2"}));  // the table is not touched
    page.widget.addBlackItem({-1, "10.0.0.1", 4});
    page.widget.updateState();
    page.widget.sortByIp();
    QCOMPARE(model->getBlackTimes("10.0.0.1"), 4);
    QCOMPARE(page.listed(), (QStringList{"10.0.0.2", "10.0.0.1"}));
    model->removeBlackItem("");
    QCOMPARE(model->rowCount(), 2);
}

void BlacklistTest::addThroughDialog()
{
    Page page;
    QSignalSpy placed(&page.widget, &BlacklistWidget::signalsetdiagpos);
    withOpenDialog(page, page.tipAddButton(), [&] {
        QVERIFY(!page.addButton()->isEnabled());
        QTest::keyClicks(page.input(), "10.1.2.3");
        QVERIFY(page.addButton()->isEnabled());
        QTest::mouseClick(page.addButton(), Qt::LeftButton);
    });
    QCOMPARE(placed.size(), 1);
    QCOMPARE(page.listed(), QStringList{"10.1.2.3"});
    QCOMPARE(cellAt(page.view, 0)->text(), "0");
    QCOMPARE(storedAddresses(), QStringList{"10.1.2.3"});
    QCOMPARE(page.selected(), QList<int>{0});
    QVERIFY(page.showsRows());

    // The link under the list opens the dialog too; it starts empty. Enter in it adds as Add does.
    auto* link = qobject_cast<QLabel*>(page.namedChild("Add to Blacklist"));
    bool opened = false;
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY(page.dialog->isVisible());
        opened = true;
        QCOMPARE(page.input()->text(), QString());
        QTest::keyClicks(page.input(), "10.1.2.4");
        QTest::keyClick(page.input(), Qt::Key_Return);
        if (page.dialog->isVisible())  // Enter did nothing: leave it, so the checks below fail
            page.dialog->reject();
    });
    QTest::mouseClick(&page.widget, Qt::LeftButton, {}, link->geometry().center());
    QVERIFY(opened);
    QCOMPARE(storedAddresses(), (QStringList{"10.1.2.3", "10.1.2.4"}));
    QCOMPARE(page.widget.model()->getBlackTimes("10.1.2.4"), 0);
}

// A part written with a leading zero names the address a peer arrives from: stored in its plain
// form, and an entry stored before in the other form matches too.
void BlacklistTest::leadingZeroNamesTheSameAddress()
{
    {
        Page page;
        withOpenDialog(page, page.tipAddButton(), [&] {
            QTest::keyClicks(page.input(), "01.2.3.4");
            QTest::mouseClick(page.addButton(), Qt::LeftButton);
        });
        QCOMPARE(storedAddresses(), QStringList{"1.2.3.4"});
        QCOMPARE(page.widget.model()->getBlackTimes("1.2.3.4"), 0);
    }
    resetRecordsDatabase();
    store({{"10.0.0.05", 2}});
    Page page;
    BlackItemModel* model = page.widget.model();
    QCOMPARE(model->getBlackTimes("10.0.0.5"), 2);
    QVERIFY(model->containsAddress("10.0.0.5"));
    QCOMPARE(model->getBlackTimes("10.0.0.50"), -1);
    model->removeBlackItem("10.0.0.5");
    QCOMPARE(model->getBlackTimes("10.0.0.05"), -1);
}

void BlacklistTest::wrongAddressKeepsDialogOpen()
{
    Page page;
    QSignalSpy answers(page.dialog, &BlackDialog::isAddAllow);
    withOpenDialog(page, page.tipAddButton(), [&] {
        QTest::keyClicks(page.input(), "300.1.1.1");
        QTest::mouseClick(page.addButton(), Qt::LeftButton);
        QVERIFY(page.dialog->isVisible());
        QCOMPARE(page.input()->text(), "300.1.1.1");
        QVERIFY(page.dialog->findChild<Quor::Widget::DLineEdit*>()->isAlert());
        QVERIFY(shownText("Enter an IPv4 address"));
        QCOMPARE(answers.size(), 0);
        QTest::mouseClick(page.dialog->getButton(0), Qt::LeftButton);  // Cancel
    });
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers.at(0).at(0).toBool(), false);
    QCOMPARE(page.input()->text(), QString());
    QVERIFY(storedAddresses().isEmpty());
    QVERIFY(page.showsTip());

    // Closing the window of the dialog leaves it the same way.
    withOpenDialog(page, page.tipAddButton(), [&] {
        QVERIFY(!page.addButton()->isEnabled());
        QTest::keyClicks(page.input(), "10.0.0.1");
        page.dialog->close();
    });
    QCOMPARE(answers.size(), 2);
    QCOMPARE(page.input()->text(), QString());
    QVERIFY(storedAddresses().isEmpty());
}

void BlacklistTest::knownAddressSelectsItsRow()
{
    store({{"10.0.0.1", 2}, {"10.0.0.2", 5}, {"10.0.0.3", 1}});
    Page page;
    selectRows(page.view, {0});
    QTest::ignoreMessage(QtInfoMsg, "same IP!!!");
    withOpenDialog(page, page.tipAddButton(), [&] {
        QTest::keyClicks(page.input(), "10.0.0.2");
        QTest::mouseClick(page.addButton(), Qt::LeftButton);
    });
    QCOMPARE(page.listed(), (QStringList{"10.0.0.3", "10.0.0.2", "10.0.0.1"}));
    QCOMPARE(page.selected(), QList<int>{1});
    QCOMPARE(page.widget.model()->getBlackTimes("10.0.0.2"), 5);
    QCOMPARE(DBManager::instance()->queryBlack(kTable, Qt::AscendingOrder).size(), 3);
}

void BlacklistTest::deleteButtonAndLastRow()
{
    store({{"10.0.0.1", 2}, {"10.0.0.2", 5}});
    Page page;
    auto clickDelete = [&](int row) {
        hoverRow(page.view, row);
        IndexWidget* cell = cellAt(page.view, row);
        QTRY_VERIFY(buttonsVisible(cell));
        QTest::mouseClick(qobject_cast<QAbstractButton*>(cell->buttonLayout()->itemAt(0)->widget()), Qt::LeftButton);
    };
    clickDelete(0);
    QCOMPARE(page.listed(), QStringList{"10.0.0.1"});
    QCOMPARE(storedAddresses(), QStringList{"10.0.0.1"});
    QCOMPARE(page.widget.model()->getBlackTimes("10.0.0.2"), -1);
    clickDelete(0);
    QVERIFY(page.listed().isEmpty());
    QVERIFY(storedAddresses().isEmpty());
    QVERIFY(page.showsTip());
}

void BlacklistTest::contextMenuDeletesSelection()
{
    store({{"10.0.0.1", 2}, {"10.0.0.2", 5}, {"10.0.0.3", 1}, {"10.0.0.4", 0}});
    Page page;
    selectRows(page.view, {2});
    QVERIFY(!rightClick(page.view, 2, true));
    selectRows(page.view, {3, 0, 2});
    QVERIFY(rightClick(page.view, 0, true));
    QCOMPARE(page.listed(), QStringList{"10.0.0.3"});
    QCOMPARE(storedAddresses(), QStringList{"10.0.0.3"});
    QVERIFY(page.showsRows());
}

void BlacklistTest::selectionLook()
{
    store({{"10.0.0.1", 2}, {"10.0.0.2", 5}});
    Page page;
    IndexWidget* first = cellAt(page.view, 0);
    IndexWidget* second = cellAt(page.view, 1);
    page.view->setCurrentIndex(page.proxy->index(0, 0));
    QVERIFY(page.view->m_singleSelection);
    QCOMPARE(first->textColorRole(), int(QPalette::HighlightedText));
    QCOMPARE(buttonIconNames(first), QStringList{"zim_selectDelete"});

    // Once hovered, the single selected row keeps its delete button after the pointer leaves.
    hoverRow(page.view, 0);
    QTRY_VERIFY(buttonsVisible(first));
    QVERIFY(movePointer(page.view->viewport(), rowCentre(page.view, 1)));
    QTRY_VERIFY(buttonsVisible(second));
    QVERIFY(buttonsVisible(first));

    page.view->setCurrentIndex(page.proxy->index(1, 0));
    QCOMPARE(first->textColorRole(), int(QPalette::Text));
    QCOMPARE(buttonIconNames(first), QStringList{"zim_delete"});
}

void BlacklistTest::sortsByNumberAndText()
{
    store({{"9.0.0.1", 10}, {"10.0.0.2", 2}, {"172.16.0.1", 30}});
    Page page;
    page.view->sortByColumn(1, Qt::AscendingOrder);
    QCOMPARE(page.listed(), (QStringList{"10.0.0.2", "9.0.0.1", "172.16.0.1"}));
    QCOMPARE(cellAt(page.view, 0)->text(), "2");  // the cells moved with their rows
    page.widget.sortByIp();
    QCOMPARE(page.listed(), (QStringList{"9.0.0.1", "172.16.0.1", "10.0.0.2"}));
    QCOMPARE(cellAt(page.view, 0)->text(), "10");
}

// The empty list's tip reads well in either theme (contrast 4.5 or more), and rows stand 36 px
// apart.
void BlacklistTest::emptyTipReadable_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void BlacklistTest::emptyTipReadable()
{
    QFETCH(bool, dark);
    verifyEmptyTipReadable<Page>(dark, "No blocked users", "blacklist-empty");
    store({{"10.0.0.1", 2}, {"10.0.0.2", 0}});
    Page page;
    const auto top = [&](int row) { return page.view->visualRect(page.view->model()->index(row, 0)).top(); };
    QCOMPARE(top(1) - top(0), 36);
}

void BlacklistTest::screenshot()
{
    {
        Page empty;
        QTest::qWait(50);
        QVERIFY2(colourCount(saveScreenshot(&empty.widget, "blacklist-empty")) > 4, "the empty page looks blank");
    }
    store({{"10.0.0.1", 2}, {"192.168.100.200", 120}, {"172.16.0.9", 0}});
    Page page;
    selectRows(page.view, {1});
    hoverRow(page.view, 0);
    QTest::qWait(100);
    QVERIFY2(colourCount(saveScreenshot(&page.widget, "blacklist")) > 20, "the page looks blank");

    QTimer::singleShot(0, [&] {
        QTRY_VERIFY(page.dialog->isVisible());
        QTest::keyClicks(page.input(), "1.2.3");
        QTest::mouseClick(page.addButton(), Qt::LeftButton);
        QTest::qWait(100);
        saveScreenshot(page.dialog, "blacklist-dialog");
        page.dialog->close();
    });
    page.dialog->exec();
}

int main(int argc, char** argv)
{
    Quor::Widget::DApplication app(argc, argv);
    BlacklistTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_blacklist.moc"
