// The shared list machinery of the record lists: the sort rule of each list kind, the header
// labels, and the cell widget's buttons.
#include <QStandardItemModel>
#include <QTest>

#include "connectrecord/indexwidget.h"
#include "connectrecord/model.h"
#include "connectrecord/recordlist.h"
#include "connectrecord/sortfilterproxymodel.h"
#include "quor/dapplication.h"
#include "quor/diconbutton.h"

#include <QBoxLayout>

namespace {

class TwoColumnModel : public Model
{
public:
    TwoColumnModel() { setHeaderList({"first", "second"}); }
    int rowCount(const QModelIndex& = QModelIndex()) const override { return 0; }
    QVariant data(const QModelIndex&, int) const override { return QVariant(); }
};

}  // namespace

class RecordListTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sortRule_data();
    void sortRule();
    void headerLabels();
    void cellButtons();
};

void RecordListTest::sortRule_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QVariantList>("ascending");
    using V = QVariantList;
    QTest::newRow("blacklist counts as numbers") << 1 << 1 << V{10, 2, 99} << V{2, 10, 99};
    QTest::newRow("blacklist addresses as text") << 1 << 0 << V{"9.0.0.1", "10.0.0.2", "192.168.0.1"}
                                                 << V{"10.0.0.2", "192.168.0.1", "9.0.0.1"};
    QTest::newRow("blacklist addresses, case-sensitive") << 1 << 0 << V{"b", "B", "a"} << V{"B", "a", "b"};
    QTest::newRow("history compares numbers as text") << 0 << 1 << V{10, 2, 99} << V{10, 2, 99};
    QTest::newRow("history texts") << 0 << 0 << V{"b", "B", "10.0.0.2", "9.0.0.1"}
                                   << V{"10.0.0.2", "9.0.0.1", "B", "b"};
    const QDateTime t(QDate(2026, 3, 4), QTime(10, 0));
    QTest::newRow("history times") << 0 << 3 << V{t.addDays(300), t, t.addSecs(5)} << V{t, t.addSecs(5), t.addDays(300)};
}

void RecordListTest::sortRule()
{
    QFETCH(int, mode);
    QFETCH(int, column);
    QFETCH(QVariantList, values);
    QFETCH(QVariantList, ascending);
    QStandardItemModel source(int(values.size()), 4);
    for (int row = 0; row < values.size(); ++row)
        source.setData(source.index(row, column), values[row], RecordSortRole);
    SortFilterProxyModel proxy(nullptr, SortFilterProxyModel::ModelMode(mode));
    proxy.setSourceModel(&source);
    proxy.sort(column, Qt::AscendingOrder);
    QVariantList sorted;
    for (int row = 0; row < proxy.rowCount(); ++row)
        sorted << proxy.index(row, column).data(RecordSortRole);
    QCOMPARE(sorted, ascending);
}

void RecordListTest::headerLabels()
{
    TwoColumnModel model;
    QCOMPARE(model.columnCount(), 2);
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), "second");
    QVERIFY(!model.headerData(2, Qt::Horizontal).isValid());
    QVERIFY(!model.headerData(-1, Qt::Horizontal).isValid());
    QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
    QCOMPARE(model.headerData(7, Qt::Vertical, Qt::TextAlignmentRole).toUInt(), 129u);
    QVERIFY(!model.parent(model.index(0, 0)).isValid());
}

void RecordListTest::cellButtons()
{
    IndexWidget cell;
    auto* first = new Quor::Widget::DIconButton;
    auto* second = new Quor::Widget::DIconButton;
    cell.buttonLayout()->addWidget(first);
    cell.buttonLayout()->addWidget(second);
    const QIcon a = QIcon::fromTheme("zim_reconnect");
    const QIcon b = QIcon::fromTheme("zim_delete");
    const QIcon c = QIcon::fromTheme("zim_warning");

    cell.setButtonIcons({a});  // fewer icons than buttons: nothing changes
    QVERIFY(first->icon().isNull() && second->icon().isNull());
    cell.setButtonIcons({a, b, c});  // the surplus is ignored
    QCOMPARE(first->icon().name(), "zim_reconnect");
    QCOMPARE(second->icon().name(), "zim_delete");

    cell.show();
    cell.setButtonsVisible(true);
    QVERIFY(first->isVisible() && second->isVisible());
    cell.setButtonsVisible(false);
    QVERIFY(!first->isVisible() && !second->isVisible());
}

int main(int argc, char** argv)
{
    Quor::Widget::DApplication app(argc, argv);
    RecordListTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_recordlist.moc"
