#include "toolkitmain.h"

#include "quor/dbackgroundgroup.h"
#include "quor/dbuttonbox.h"
#include "quor/dcontrols.h"
#include "quor/ddialog.h"
#include "quor/dfloatingmessage.h"
#include "quor/dfontsizemanager.h"
#include "quor/dframe.h"
#include "quor/dguiapplicationhelper.h"
#include "quor/diconbutton.h"
#include "quor/dlabel.h"
#include "quor/dlineedit.h"
#include "quor/dmainwindow.h"
#include "quor/dmessagemanager.h"
#include "quor/dspinner.h"
#include "quor/dsuggestbutton.h"
#include "quor/dswitchbutton.h"
#include "quor/dtitlebar.h"

#include <QDir>
#include <QGridLayout>
#include <QMenu>
#include <QSet>
#include <QStandardItemModel>

using namespace Quor::Widget;
using Quor::Gui::DGuiApplicationHelper;
using Quor::Gui::DPalette;

namespace {

// Where the pictures go, for a person to look at: <build>/test-artifacts/toolkit.
QString artifactDir()
{
    const QString build = qEnvironmentVariable("RA_BUILD_DIR", QDir::tempPath());
    const QString dir = build + "/test-artifacts/toolkit";
    QDir().mkpath(dir);
    return dir;
}

// A picture is "not blank" when it has a fair number of colours and no colour covers
// nearly all of it.
void verifyNotBlank(const QImage &image, const QString &what)
{
    QVERIFY2(!image.isNull(), qPrintable(what));
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2)
            ++counts[image.pixel(x, y)];
    }
    int total = 0, largest = 0;
    for (int c : std::as_const(counts)) {
        total += c;
        largest = std::max(largest, c);
    }
    QVERIFY2(counts.size() > 50, qPrintable(QString("%1: only %2 colours").arg(what).arg(counts.size())));
    QVERIFY2(largest < total * 0.95, qPrintable(what + ": one colour covers the picture"));
}

QImage grabWindow(QWidget *w)
{
    QTest::qWait(50);
    QApplication::processEvents();
    return w->grab().toImage();
}

class Gallery : public DMainWindow
{
public:
    Gallery()
    {
        titlebar()->setIcon(QIcon::fromTheme("velmo-remote-assistance"));
        titlebar()->setTitle("Toolkit gallery");
        auto *menu = new QMenu(titlebar());
        menu->addAction("Settings");
        titlebar()->setMenu(menu);

        auto *central = new QWidget;
        auto *grid = new QGridLayout(central);
        grid->setContentsMargins(20, 20, 20, 20);
        grid->setSpacing(14);
        int row = 0;
        const auto add = [&](const QString &name, QWidget *w) {
            auto *label = new DLabel(name);
            label->setForegroundRole(DPalette::TextTips);
            grid->addWidget(label, row, 0);
            grid->addWidget(w, row++, 1);
        };
        auto *title = new DLabel("Remote Assistance");
        DFontSizeManager::instance()->bind(title, DFontSizeManager::T4, QFont::DemiBold);
        add("DLabel T4", title);
        auto *elided = new DLabel("A label whose long text is elided at the right when painted");
        elided->setElideMode(Qt::ElideRight);
        elided->setFixedWidth(220);
        add("DLabel elided", elided);
        auto *warning = new DLabel("Warning text");
        warning->setForegroundRole(DPalette::TextWarning);
        add("DLabel warning", warning);

        auto *buttons = new QWidget;
        auto *bl = new QHBoxLayout(buttons);
        bl->setContentsMargins(0, 0, 0, 0);
        bl->addWidget(new QPushButton("Cancel"));
        bl->addWidget(new DSuggestButton("Allow"));
        bl->addWidget(new DWarningButton("Exit"));
        add("Buttons", buttons);

        auto *icons = new QWidget;
        auto *il = new QHBoxLayout(icons);
        il->setContentsMargins(0, 0, 0, 0);
        for (const char *name : {"zim_copy", "zim_refresh", "onToolchat", "Toolvoice", "zim_screen"}) {
            auto *b = new DIconButton;
            b->setIcon(QIcon::fromTheme(name));
            b->setIconSize(QSize(16, 16));
            b->setFixedSize(36, 36);
            il->addWidget(b);
        }
        auto *round = new DIconButton;
        round->setIcon(QIcon::fromTheme("zim_teehanlaxreject"));
        round->setIconSize(QSize(36, 36));
        round->setFixedSize(36, 36);
        round->setEnabledCircle(true);
        round->setFlat(true);
        il->addWidget(round);
        add("DIconButton", icons);

        auto *box = new DButtonBox;
        auto *get = new DButtonBoxButton("Get Help");
        auto *give = new DButtonBoxButton("Give Help");
        box->setButtonList({get, give}, true);
        get->setChecked(true);
        box->setFixedSize(220, 36);
        add("DButtonBox", box);

        auto *switches = new QWidget;
        auto *sl = new QHBoxLayout(switches);
        sl->setContentsMargins(0, 0, 0, 0);
        auto *on = new DSwitchButton;
        on->setChecked(true);
        sl->addWidget(on);
        sl->addWidget(new DSwitchButton);
        sl->addWidget(new DCommandLinkButton("Change password"));
        sl->addStretch();
        add("DSwitchButton", switches);

        auto *edits = new QWidget;
        auto *el = new QHBoxLayout(edits);
        el->setContentsMargins(0, 0, 0, 0);
        auto *edit = new DLineEdit;
        edit->setPlaceholderText("IP address or security code");
        el->addWidget(edit);
        auto *alert = new DLineEdit;
        alert->setText("300.1.1.1");
        alert->setAlert(true);
        el->addWidget(alert);
        auto *password = new DPasswordEdit;
        password->setText("secret");
        el->addWidget(password);
        add("DLineEdit", edits);

        auto *combo = new DComboBox;
        combo->addItems({"192.168.1.10", "10.0.0.5"});
        add("DComboBox", combo);

        auto *progress = new QWidget;
        auto *pl = new QHBoxLayout(progress);
        pl->setContentsMargins(0, 0, 0, 0);
        auto *bar = new DProgressBar;
        bar->setValue(60);
        bar->setTextVisible(false);
        bar->setFixedSize(200, 10);
        pl->addWidget(bar);
        auto *spinner = new DSpinner;
        spinner->setFixedSize(24, 24);
        spinner->start();
        pl->addWidget(spinner);
        auto *water = new DWaterProgress;
        water->setFixedSize(64, 64);
        water->setValue(45);
        pl->addWidget(water);
        pl->addStretch();
        add("Progress", progress);

        auto *groupLayout = new QHBoxLayout;
        groupLayout->setContentsMargins(0, 0, 0, 0);
        groupLayout->setSpacing(2);
        for (const char *text : {"Row one", "Row two", "Row three"}) {
            auto *cell = new DLabel(text);
            cell->setAlignment(Qt::AlignCenter);
            cell->setMinimumHeight(40);
            groupLayout->addWidget(cell);
        }
        add("DBackgroundGroup", new DBackgroundGroup(groupLayout));

        auto *frame = new DFrame;
        frame->setBackgroundRole(DPalette::ItemBackground);
        frame->setMinimumHeight(40);
        auto *list = new DListView;
        auto *model = new QStandardItemModel(list);
        for (const char *text : {"Basic", "File transfer", "Connections"}) {
            auto *item = new DStandardItem(text);
            item->setSizeHint(QSize(128, 36));
            model->appendRow(item);
        }
        list->setModel(model);
        list->setFixedHeight(110);
        list->setCurrentIndex(model->index(0, 0));
        auto *fl = new QHBoxLayout;
        fl->addWidget(frame, 1);
        fl->addWidget(list, 1);
        auto *fw = new QWidget;
        fl->setContentsMargins(0, 0, 0, 0);
        fw->setLayout(fl);
        add("DFrame, DListView", fw);
        setCentralWidget(central);
    }
};

} // namespace

class TestGallery : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { DGuiApplicationHelper::instance()->setPaletteType(DGuiApplicationHelper::UnknownType); }

    void gallery_data()
    {
        QTest::addColumn<DGuiApplicationHelper::ColorType>("theme");
        QTest::newRow("light") << DGuiApplicationHelper::LightType;
        QTest::newRow("dark") << DGuiApplicationHelper::DarkType;
    }
    void gallery()
    {
        QFETCH(DGuiApplicationHelper::ColorType, theme);
        DGuiApplicationHelper::instance()->setPaletteType(theme);
        Gallery window;
        window.resize(760, 720);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        DMessageManager::instance()->setContentMargens(&window, QMargins(0, 0, 0, 20));
        DMessageManager::instance()->sendMessage(&window, QIcon::fromTheme("zim_info"), "A floating message");
        const QImage image = grabWindow(&window);
        const QString file = artifactDir() + "/gallery-" + QTest::currentDataTag() + ".png";
        QVERIFY(image.save(file));
        qInfo("gallery picture: %s", qPrintable(file));
        verifyNotBlank(image, file);
        // The theme shows: the window background is light in the light theme, dark in the dark.
        QCOMPARE(DGuiApplicationHelper::toColorType(image.pixelColor(image.width() - 5, image.height() / 2)), theme);
    }

    void dialog_data() { gallery_data(); }
    void dialog()
    {
        QFETCH(DGuiApplicationHelper::ColorType, theme);
        DGuiApplicationHelper::instance()->setPaletteType(theme);
        DDialog dialog;
        dialog.setIcon(QIcon::fromTheme("zim_warning"));
        dialog.setTitle("Remote Assistance");
        dialog.setMessage("Once exit, you will not be able to control the remote computer");
        dialog.setWordWrapMessage(true);
        dialog.addButton("Cancel");
        dialog.insertButton(1, new DWarningButton("Exit"));
        dialog.setFixedWidth(420);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QImage image = grabWindow(&dialog);
        const QString file = artifactDir() + "/dialog-" + QTest::currentDataTag() + ".png";
        QVERIFY(image.save(file));
        qInfo("dialog picture: %s", qPrintable(file));
        verifyNotBlank(image, file);
        // A sane dialog: buttons side by side along the bottom, the icon above the text.
        QAbstractButton *cancel = dialog.getButton(0), *exit = dialog.getButton(1);
        QVERIFY(cancel->geometry().right() < exit->geometry().left());
        QCOMPARE(cancel->geometry().top(), exit->geometry().top());
        QVERIFY(cancel->geometry().bottom() > dialog.height() * 2 / 3);
        QVERIFY(cancel->width() > 100);
        QVERIFY(dialog.height() < 400);
    }
};

QUOR_TEST_MAIN(TestGallery)
#include "tst_gallery.moc"
