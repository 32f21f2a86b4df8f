// Settings rows and groups: backgrounds per row or per group, layout of the row's widgets,
// the group's row bookkeeping, and how a block of rows looks.
#include <QBoxLayout>
#include <QLabel>
#include <QTest>

#include "gui/settingsgroupwidget.h"
#include "gui/settingsitemwidget.h"
#include "quor/dapplication.h"
#include "quor/dbackgroundgroup.h"
#include "quor/dframe.h"
#include "quor/dstyle.h"
#include "screenshot.h"

using Quor::Widget::DFrame;
using Quor::Widget::DStyle;

namespace {

SettingsItemWidget* makeRow(const QString& text, Qt::Orientation orientation = Qt::Horizontal)
{
    auto* row = new SettingsItemWidget;
    row->setObjectName(text);
    auto* left = new QLabel(text);
    auto* right = new QLabel(QStringLiteral("value"));
    row->addWidgets({left, right}, orientation);
    return row;
}

DFrame* backgroundOf(SettingsItemWidget* row)
{
    return row->findChild<DFrame*>(QString(), Qt::FindDirectChildrenOnly);
}

}  // namespace

class SettingsRowsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void backgroundFollowsStyle_data();
    void backgroundFollowsStyle();
    void rowLayout_data();
    void rowLayout();
    void radiusWithoutBackgroundOnlyLogs();
    void nullRowsAndBadIndexes();
    void rowsKeepOrderAndOwner();
    void spacing_data();
    void spacing();
    void screenshot();
};

void SettingsRowsTest::backgroundFollowsStyle_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("viaAddItem");
    QTest::addColumn<bool>("noBackground");
    QTest::addColumn<bool>("expectBackground");
    QTest::newRow("item style, append") << 0 << false << false << true;
    QTest::newRow("item style, addItem") << 0 << true << false << true;
    QTest::newRow("item style, addItem without background") << 0 << true << true << false;
    QTest::newRow("group style, append") << 1 << false << false << false;
    QTest::newRow("group style, addItem") << 1 << true << false << false;
}

void SettingsRowsTest::backgroundFollowsStyle()
{
    QFETCH(int, style);
    QFETCH(bool, viaAddItem);
    QFETCH(bool, noBackground);
    QFETCH(bool, expectBackground);

    SettingsGroupWidget group(nullptr, SettingsGroupWidget::BackgroundStyle(style));
    SettingsItemWidget* row = makeRow("row");
    row->resize(300, 40);
    if (viaAddItem)
        group.addItem(row, noBackground);
    else
        group.appendItem(row);
    QCOMPARE(group.itemCount(), 1);
    QCOMPARE(group.getItem(0), row);
    QCOMPARE(group.findChild<Quor::Widget::DBackgroundGroup*>() != nullptr, style == 1);

    DFrame* frame = backgroundOf(row);
    QCOMPARE(frame != nullptr, expectBackground);
    if (!frame)
        return;
    QCOMPARE(frame->size(), QSize(300, 40));
    QCOMPARE(DStyle::frameRadius(frame), 8);
    QCOMPARE(frame->lineWidth(), 0);
    // Below the row's own widgets.
    QCOMPARE(row->children().indexOf(frame) < row->children().indexOf(row->findChild<QLabel*>()), true);

    group.resize(420, 200);
    group.show();
    QVERIFY(QTest::qWaitForWindowExposed(&group));
    QTRY_COMPARE(frame->size(), row->size());
    row->resize(250, 77);
    QCOMPARE(frame->size(), QSize(250, 77));
    // A second call keeps the one frame.
    row->addBackground();
    QCOMPARE(row->findChildren<DFrame*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
}

void SettingsRowsTest::rowLayout_data()
{
    QTest::addColumn<int>("orientation");
    QTest::newRow("horizontal") << int(Qt::Horizontal);
    QTest::newRow("vertical") << int(Qt::Vertical);
    QTest::newRow("any other value stacks") << 7;
}

void SettingsRowsTest::rowLayout()
{
    QFETCH(int, orientation);
    SettingsItemWidget row;
    auto* first = new QLabel("first");
    auto* second = new QLabel("second");
    first->setFixedSize(60, 20);
    second->setFixedSize(60, 20);
    row.addWidgets({first, second}, Qt::Orientation(orientation));
    row.show();
    QVERIFY(QTest::qWaitForWindowExposed(&row));
    row.resize(row.sizeHint());
    QCoreApplication::processEvents();

    QCOMPARE(row.layout()->spacing(), 10);
    QCOMPARE(row.layout()->contentsMargins(), QMargins(10, 10, 10, 10));
    QCOMPARE(first->pos(), QPoint(10, 10));
    if (orientation == Qt::Horizontal) {
        QCOMPARE(second->pos(), QPoint(10 + 60 + 10, 10));
        QCOMPARE(row.sizeHint(), QSize(10 + 60 + 10 + 60 + 10, 10 + 20 + 10));
    } else {
        QCOMPARE(second->pos(), QPoint(10, 10 + 20 + 10));
        QCOMPARE(row.sizeHint(), QSize(10 + 60 + 10, 10 + 20 + 10 + 20 + 10));
    }
}

void SettingsRowsTest::radiusWithoutBackgroundOnlyLogs()
{
    SettingsItemWidget row;
    QTest::ignoreMessage(QtDebugMsg, "Setting frame radius: 8");
    QTest::ignoreMessage(QtDebugMsg, "No background group to set radius");
    row.setFrameRadius(8);
    QVERIFY(!backgroundOf(&row));

    row.addBackground();
    row.setFrameRadius(3);
    QCOMPARE(DStyle::frameRadius(backgroundOf(&row)), 3);
}

void SettingsRowsTest::nullRowsAndBadIndexes()
{
    for (auto style : {SettingsGroupWidget::ItemBackground, SettingsGroupWidget::GroupBackground}) {
        SettingsGroupWidget group(nullptr, style);
        group.appendItem(makeRow("only"));

        QTest::ignoreMessage(QtWarningMsg, "Attempted to insert null item");
        group.insertItem(0, nullptr);
        QTest::ignoreMessage(QtWarningMsg, "Attempted to remove null item");
        group.removeItem(nullptr);
        group.addItem(nullptr, false);
        group.addWidget(nullptr);
        group.moveItem(nullptr, 0);
        QCOMPARE(group.itemCount(), 1);

        QCOMPARE(group.getItem(-1), nullptr);
        QCOMPARE(group.getItem(1), nullptr);
        QVERIFY(group.getItem(0));
        // A plain widget counts as an entry but is not a row.
        group.addWidget(new QLabel("plain"));
        QCOMPARE(group.itemCount(), 2);
        QCOMPARE(group.getItem(1), nullptr);
    }
}

void SettingsRowsTest::rowsKeepOrderAndOwner()
{
    SettingsGroupWidget group(nullptr, SettingsGroupWidget::GroupBackground);
    SettingsItemWidget* a = makeRow("a");
    SettingsItemWidget* b = makeRow("b");
    SettingsItemWidget* c = makeRow("c");
    group.appendItem(a);
    group.appendItem(b);
    group.insertItem(-1, c);  // appends
    auto order = [&group] {
        QString names;
        for (int i = 0; i < group.itemCount(); ++i)
            names += group.getItem(i)->objectName();
        return names;
    };
    QCOMPARE(order(), QString("abc"));

    group.show();
    QVERIFY(QTest::qWaitForWindowExposed(&group));
    QVERIFY(a->geometry().bottom() < b->geometry().top());
    QVERIFY(b->geometry().bottom() < c->geometry().top());

    group.moveItem(c, 0);
    QCOMPARE(order(), QString("cab"));
    group.moveItem(c, 0);
    QCOMPARE(order(), QString("cab"));

    group.removeItem(a);
    QCOMPARE(order(), QString("cb"));
    QVERIFY(group.isAncestorOf(a));  // still the group's, hiding or deleting it is the caller's

    group.clear();
    QCOMPARE(group.itemCount(), 0);
    QCOMPARE(b->parent(), nullptr);
    QCOMPARE(c->parent(), nullptr);
    delete b;
    delete c;
}

void SettingsRowsTest::spacing_data()
{
    QTest::addColumn<int>("style");
    QTest::newRow("item style") << 0;
    QTest::newRow("group style") << 1;
}

void SettingsRowsTest::spacing()
{
    QFETCH(int, style);
    SettingsGroupWidget group(nullptr, SettingsGroupWidget::BackgroundStyle(style));
    SettingsItemWidget* a = makeRow("a");
    SettingsItemWidget* b = makeRow("b");
    group.appendItem(a);
    group.appendItem(b);
    auto* background = group.findChild<Quor::Widget::DBackgroundGroup*>();
    // The shared block starts with 1-px gaps, separate rows 10 px apart.
    QCOMPARE(a->parentWidget()->layout()->spacing(), style == 1 ? 1 : 10);

    group.setSpacing(4);
    group.show();
    QVERIFY(QTest::qWaitForWindowExposed(&group));
    QTRY_COMPARE(b->geometry().top() - a->geometry().bottom() - 1, 4);
    if (background) {
        QCOMPARE(background->itemSpacing(), 4);
    } else {
        QCOMPARE(group.layout()->spacing(), 4);
        QCOMPARE(group.layout()->contentsMargins(), QMargins());
    }
}

void SettingsRowsTest::screenshot()
{
    QWidget page;
    page.resize(480, 320);
    auto* layout = new QVBoxLayout(&page);
    auto* block = new SettingsGroupWidget(&page, SettingsGroupWidget::GroupBackground);
    block->setSpacing(1);
    block->appendItem(makeRow("Allow remote connections"));
    block->appendItem(makeRow("By IP address"));
    block->appendItem(makeRow("By security code"));
    auto* separate = new SettingsGroupWidget(&page, SettingsGroupWidget::ItemBackground);
    separate->appendItem(makeRow("Own background"));
    separate->appendItem(makeRow("Stacked", Qt::Vertical));
    layout->addWidget(block);
    layout->addWidget(separate);
    layout->addStretch();
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QTest::qWait(50);

    const QImage shot = saveScreenshot(&page, "settingsrows");
    QVERIFY2(colourCount(shot) > 10, "the page looks blank");
    // The shared block is painted behind the rows, and the 1-px gap between them shows the window.
    SettingsItemWidget* first = block->getItem(0);
    const QPoint inFirst = first->mapTo(&page, QPoint(first->width() / 2, 2));
    const QPoint gap = first->mapTo(&page, QPoint(first->width() / 2, first->height()));
    QVERIFY(shot.pixelColor(inFirst) != shot.pixelColor(gap));
    const QColor window = page.palette().color(QPalette::Window);
    QCOMPARE(shot.pixelColor(gap), window);
    QVERIFY(shot.pixelColor(inFirst) != window);
}

int main(int argc, char** argv)
{
    Quor::Widget::DApplication app(argc, argv);
    SettingsRowsTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_settingsrows.moc"
