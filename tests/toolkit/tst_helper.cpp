#include "toolkitmain.h"

#include "quor/dguiapplicationhelper.h"
#include "quor/dlogmanager.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using Quor::Gui::DGuiApplicationHelper;
using Quor::Gui::DPalette;

namespace {
QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
}  // namespace

class TestHelper : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { DGuiApplicationHelper::instance()->setPaletteType(DGuiApplicationHelper::UnknownType); }

    void themeFollowsPaletteType()
    {
        auto *helper = DGuiApplicationHelper::instance();
        QCOMPARE(helper->themeType(), DGuiApplicationHelper::LightType);
        QCOMPARE(DGuiApplicationHelper::toColorType(QApplication::palette()), DGuiApplicationHelper::LightType);
        QSignalSpy spy(helper, &DGuiApplicationHelper::themeTypeChanged);

        helper->setPaletteType(DGuiApplicationHelper::DarkType);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).value<DGuiApplicationHelper::ColorType>(), DGuiApplicationHelper::DarkType);
        QCOMPARE(helper->themeType(), DGuiApplicationHelper::DarkType);
        QCOMPARE(DGuiApplicationHelper::toColorType(QApplication::palette()), DGuiApplicationHelper::DarkType);
        QCOMPARE(DGuiApplicationHelper::toColorType(helper->applicationPalette()), DGuiApplicationHelper::DarkType);

        // Setting the same type again changes nothing.
        helper->setPaletteType(DGuiApplicationHelper::DarkType);
        QCOMPARE(spy.count(), 1);

        // Back to following the system, which is light here.
        helper->setPaletteType(DGuiApplicationHelper::UnknownType);
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1).at(0).value<DGuiApplicationHelper::ColorType>(), DGuiApplicationHelper::LightType);

        // Light palette type while the system is light: no change of theme.
        helper->setPaletteType(DGuiApplicationHelper::LightType);
        QCOMPARE(spy.count(), 2);
    }

    void systemThemeDark()
    {
        qputenv("QUOR_SYSTEM_THEME", "dark");
        auto *helper = DGuiApplicationHelper::instance();
        QCOMPARE(helper->themeType(), DGuiApplicationHelper::DarkType);
        helper->setPaletteType(DGuiApplicationHelper::LightType);
        QCOMPARE(helper->themeType(), DGuiApplicationHelper::LightType);
        qunsetenv("QUOR_SYSTEM_THEME");
    }

    void paletteColourTypes()
    {
        for (auto type : {DGuiApplicationHelper::LightType, DGuiApplicationHelper::DarkType}) {
            const DPalette p = DGuiApplicationHelper::standardPalette(type);
            QCOMPARE(DGuiApplicationHelper::toColorType(p), type);
            // The text colour must stand out against the window in both themes.
            QVERIFY(qAbs(p.color(QPalette::WindowText).lightness() - p.color(QPalette::Window).lightness()) > 100);
            QVERIFY(p.color(DPalette::Active, DPalette::TextTips).isValid());
            QVERIFY(p.color(DPalette::Active, DPalette::TextWarning).isValid());
            QVERIFY(p.color(DPalette::Active, DPalette::ItemBackground).isValid());
            QVERIFY(p.color(DPalette::Active, DPalette::FrameBorder).isValid());
        }
        DPalette p;
        p.setColor(DPalette::Active, DPalette::ItemBackground, Qt::red);
        QCOMPARE(p.color(DPalette::Active, DPalette::ItemBackground), QColor(Qt::red));
        QCOMPARE(DPalette(p).color(DPalette::Active, DPalette::ItemBackground), QColor(Qt::red));
        QVERIFY(!p.color(DPalette::Active, DPalette::NoType).isValid());
    }

    // Without a path of its own the log goes to the user's cache directory of the application.
    void defaultLogFile()
    {
        QCoreApplication::setOrganizationName("nimbra");
        QCoreApplication::setApplicationName("quor-test");
        QCOMPARE(Quor::Core::DLogManager::getlogFilePath(),
                 qEnvironmentVariable("XDG_CACHE_HOME") + "/nimbra/quor-test/quor-test.log");
        Quor::Core::DLogManager::setlogFilePath("/tmp/elsewhere.log");
        QCOMPARE(Quor::Core::DLogManager::getlogFilePath(), QString("/tmp/elsewhere.log"));
    }

    // The file: its owner's alone (also when an older run left it readable by the group), info
    // and above unless debug is asked for, and never more than the bound plus one old file.
    void logFilePrivateLevelledAndBounded()
    {
        using Quor::Core::DLogManager;
        QTemporaryDir dir;
        const QString path = dir.filePath("app.log");
        {
            QFile older(path);
            QVERIFY(older.open(QIODevice::WriteOnly));
            older.write("from an older run\n");
        }
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
        const QtMessageHandler testHandler = qInstallMessageHandler(nullptr);
        qInstallMessageHandler(testHandler);
        DLogManager::setlogFilePath(path);
        DLogManager::setMaxFileSize(1000);
        DLogManager::registerFileAppender();
        qDebug() << "a debug line";
        qInfo() << "an info line";
        DLogManager::setDebugEnabled(true);
        qDebug() << "a line asked for";
        DLogManager::setDebugEnabled(false);
        QFile::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        QCOMPARE(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), ownerOnly);
        QString text = readAll(path);
        QVERIFY(text.startsWith("from an older run\n"));
        QVERIFY(!text.contains("a debug line"));
        QVERIFY(text.contains("[Info   ]"));
        QVERIFY(text.contains("an info line"));
        QVERIFY(text.contains("a line asked for"));

        for (int i = 0; i < 40; ++i)
            qWarning().noquote() << QString("line %1 ").arg(i, 2, 10, QChar('0')) + QString(40, 'x');
        qInstallMessageHandler(testHandler);
        DLogManager::setMaxFileSize(DLogManager::kDefaultMaxFileSize);
        const QString old = path + ".1";
        QVERIFY(QFileInfo(path).size() <= 1000);
        QVERIFY(QFileInfo(old).size() <= 1000);
        QVERIFY(!QFileInfo::exists(path + ".2"));
        QCOMPARE(QFile::permissions(old) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), ownerOnly);
        // Nothing is lost at the turn: the old file ends where the new one begins.
        const QStringList lines = (readAll(old) + readAll(path)).split('\n', Qt::SkipEmptyParts);
        QVERIFY(lines.last().endsWith("line 39 " + QString(40, 'x')));
        for (int i = 1; i < lines.size(); ++i) {
            const int at = lines[i].indexOf("line ");
            const int before = lines[i - 1].indexOf("line ");
            if (at >= 0 && before >= 0)
                QCOMPARE(lines[i].mid(at + 5, 2).toInt(), lines[i - 1].mid(before + 5, 2).toInt() + 1);
        }
        DLogManager::setlogFilePath("/tmp/elsewhere.log");
    }

    void colourHelpers_data()
    {
        QTest::addColumn<QColor>("base");
        QTest::addColumn<int>("shift");
        QTest::addColumn<QColor>("expected");
        // 20 % of 255 is 51 per component, clamped to the range.
        QTest::newRow("up") << QColor(100, 100, 100) << 20 << QColor(151, 151, 151);
        QTest::newRow("down") << QColor(100, 100, 100) << -20 << QColor(49, 49, 49);
        QTest::newRow("clamped high") << QColor(250, 10, 128) << 20 << QColor(255, 61, 179);
        QTest::newRow("clamped low") << QColor(250, 10, 128) << -20 << QColor(199, 0, 77);
    }
    void colourHelpers()
    {
        QFETCH(QColor, base);
        QFETCH(int, shift);
        QFETCH(QColor, expected);
        const qint8 s = qint8(shift);
        QCOMPARE(DGuiApplicationHelper::adjustColor(base, 0, 0, 0, s, s, s, 0), expected);
        QCOMPARE(DGuiApplicationHelper::toColorType(QColor(Qt::black)), DGuiApplicationHelper::DarkType);
        QCOMPARE(DGuiApplicationHelper::toColorType(QColor(Qt::white)), DGuiApplicationHelper::LightType);
        QCOMPARE(DGuiApplicationHelper::toColorType(QColor()), DGuiApplicationHelper::UnknownType);
    }
};

QUOR_TEST_MAIN(TestHelper)
#include "tst_helper.moc"
