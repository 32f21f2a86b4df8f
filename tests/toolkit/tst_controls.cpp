#include "toolkitmain.h"

#include "quor/dbuttonbox.h"
#include "quor/dfontsizemanager.h"
#include "quor/dguiapplicationhelper.h"
#include "quor/dlineedit.h"
#include "quor/dstyle.h"
#include "quor/dswitchbutton.h"
#include "quor/dsysinfo.h"

#include <QLabel>
#include <QSignalSpy>

using namespace Quor::Widget;
using Quor::Gui::DGuiApplicationHelper;

class TestControls : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { DGuiApplicationHelper::instance()->setPaletteType(DGuiApplicationHelper::UnknownType); }

    // Only the user's click reports clicked; a programmatic change reports the state alone.
    void switchSignals()
    {
        DSwitchButton sw;
        sw.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sw));
        QSignalSpy clicked(&sw, &QAbstractButton::clicked);
        QSignalSpy changed(&sw, &DSwitchButton::checkedChanged);
        sw.setChecked(true);
        QCOMPARE(clicked.count(), 0);
        QCOMPARE(changed.count(), 1);
        sw.setChecked(true);
        QCOMPARE(changed.count(), 1);
        QTest::mouseClick(&sw, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.at(0).at(0).toBool(), false);
        QVERIFY(!sw.isChecked());
        QCOMPARE(changed.count(), 2);
    }

    void lineEdit()
    {
        DLineEdit edit;
        QSignalSpy text(&edit, &DLineEdit::textChanged);
        QSignalSpy alert(&edit, &DLineEdit::alertChanged);
        edit.lineEdit()->setMaxLength(18);
        edit.setText("1234567890123456789012");
        QCOMPARE(edit.text(), QString("123456789012345678"));
        QCOMPARE(text.count(), 1);
        const QColor normal = edit.lineEdit()->palette().color(QPalette::Base);
        edit.setAlert(true);
        QVERIFY(edit.isAlert());
        QCOMPARE(alert.count(), 1);
        QVERIFY(edit.lineEdit()->palette().color(QPalette::Base) != normal);
        edit.setAlert(true);
        QCOMPARE(alert.count(), 1);
        edit.setAlert(false);
        QCOMPARE(edit.lineEdit()->palette().color(QPalette::Base), normal);

        DPasswordEdit password;
        QCOMPARE(password.echoMode(), QLineEdit::Password);
        DLineEdit *asBase = &password;
        QSignalSpy echo(&password, &DPasswordEdit::echoModeChanged);
        asBase->setEchoMode(QLineEdit::Normal);
        QVERIFY(password.isEchoMode());
        QCOMPARE(echo.count(), 1);
    }

    void buttonBox()
    {
        DButtonBox box;
        auto *get = new DButtonBoxButton("Get Help");
        auto *give = new DButtonBoxButton(QIcon::fromTheme("zim_control"), QString());
        box.setButtonList({get, give}, true);
        get->setChecked(true);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QSignalSpy clicked(&box, &DButtonBox::buttonClicked);
        QTest::mouseClick(give, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.at(0).at(0).value<QAbstractButton *>(), give);
        QVERIFY(give->isChecked() && !get->isChecked());
        QCOMPARE(box.checkedButton(), give);
        QCOMPARE(box.buttonList().size(), 2);
    }

    void fontSizes()
    {
        auto *fonts = DFontSizeManager::instance();
        for (int i = DFontSizeManager::T1; i < DFontSizeManager::T10; ++i)
            QVERIFY(fonts->fontPixelSize(DFontSizeManager::SizeType(i)) > fonts->fontPixelSize(DFontSizeManager::SizeType(i + 1)));
        QLabel label("text");
        fonts->bind(&label, DFontSizeManager::T8, QFont::DemiBold);
        QCOMPARE(label.font().pixelSize(), fonts->fontPixelSize(DFontSizeManager::T8));
        QCOMPARE(label.font().weight(), QFont::DemiBold);
        const int before = fonts->fontPixelSize(DFontSizeManager::T8);
        {
            QLabel gone("gone");
            fonts->bind(&gone, DFontSizeManager::T1);
        }
        fonts->setFontGenericPixelSize(fonts->fontGenericPixelSize() + 2);
        QCOMPARE(label.font().pixelSize(), before + 2);
        fonts->setFontGenericPixelSize(fonts->fontGenericPixelSize() - 2);
        QCOMPARE(label.font().pixelSize(), before);
    }

    // Every built-in icon exists in both themes, and a theme switch changes what is painted.
    void themeIcons_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : {"velmo-remote-assistance", "zim_warning", "zim_info", "zim_error", "zim_copy",
                                 "zim_refresh", "zim_off", "zim_main", "zim_network", "zim_connectfail",
                                 "zim_control", "zim_connect", "zim_view", "zim_onview", "zim_screen",
                                 "zim_full", "zim_mini", "zim_delete", "zim_selectDelete", "zim_circle",
                                 "onToolchat", "Toolchat", "onToolvoice", "Toolvoice", "onToolscreenshot",
                                 "onToolRecordgscreen", "ToolRecordgscreen", "zim_teehanlaxreject",
                                 "varx_task_pause", "varx_task_start", "varx_task_stop", "quib_avatar",
                                 "zim_noblack", "zim_norecord", "zim_ingoing", "zim_outgoing", "fold"})
            QTest::newRow(name) << QString(name);
    }
    void themeIcons()
    {
        QFETCH(QString, name);
        auto *helper = DGuiApplicationHelper::instance();
        QImage images[2];
        int i = 0;
        for (auto type : {DGuiApplicationHelper::LightType, DGuiApplicationHelper::DarkType}) {
            helper->setPaletteType(type);
            const QIcon icon = QIcon::fromTheme(name);
            QVERIFY2(!icon.isNull(), qPrintable(name));
            images[i] = icon.pixmap(48, 48).toImage();
            QVERIFY(!images[i].isNull());
            ++i;
        }
        // Pure accent or warning icons may look the same; most must not.
        static int differing = 0;
        if (images[0] != images[1])
            ++differing;
        if (name == "fold")
            QVERIFY2(differing > 20, "theme switch does not change the icons");
    }

    void styleAndSystem()
    {
        auto *style = qobject_cast<DStyle *>(QApplication::style());
        QVERIFY(style);
        QCOMPARE(style->pixelMetric(QStyle::PixelMetric(DStyle::PM_FrameRadius)), 8);
        QCOMPARE(style->pixelMetric(QStyle::PixelMetric(DStyle::PM_ContentsMargins)), 10);
        QWidget w;
        QCOMPARE(DStyle::frameRadius(&w), 8);
        DStyle::setFrameRadius(&w, 3);
        QCOMPARE(DStyle::frameRadius(&w), 3);

        using Quor::Core::DSysInfo;
        QCOMPARE(DSysInfo::editionTypeFromName(" Community "), DSysInfo::EditionCommunity);
        QCOMPARE(DSysInfo::editionTypeFromName("Professional"), DSysInfo::EditionProfessional);
        QCOMPARE(DSysInfo::editionTypeFromName("other"), DSysInfo::EditionUnknown);
        qputenv("QUOR_EDITION_TYPE", "3");
        QCOMPARE(DSysInfo::editionType(), DSysInfo::EditionCommunity);
        qunsetenv("QUOR_EDITION_TYPE");
    }
};

QUOR_TEST_MAIN(TestControls)
#include "tst_controls.moc"
