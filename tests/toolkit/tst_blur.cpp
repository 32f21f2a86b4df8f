#include "privatexvfb.h"

#include "quor/dapplication.h"
#include "quor/dwindowmanagerhelper.h"

#include <QSignalSpy>
#include <QtTest>

#include <xcb/xcb.h>

#include <vector>

using Quor::Gui::DWindowManagerHelper;

// Runs on a display of its own: it rewrites the root window's list of supported hints.
class TestBlur : public QObject
{
    Q_OBJECT
private:
    // Plays the window manager: rewrites the list over a connection of its own.
    static void setSupported(const QByteArrayList &names)
    {
        xcb_connection_t *c = xcb_connect(nullptr, nullptr);
        QVERIFY(!xcb_connection_has_error(c));
        std::vector<xcb_atom_t> atoms;
        for (const QByteArray &name : names)
            atoms.push_back(atom(c, name));
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 32,
                            uint32_t(atoms.size()), atoms.data());
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // round trip
        xcb_disconnect(c);
    }
    static xcb_atom_t atom(xcb_connection_t *c, const QByteArray &name)
    {
        auto *reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return a;
    }

private Q_SLOTS:
    void followsWindowManager()
    {
        auto *helper = DWindowManagerHelper::instance();
        QCOMPARE(helper->hasBlurWindow(), false);
        QSignalSpy spy(helper, &DWindowManagerHelper::hasBlurWindowChanged);

        setSupported({"_NET_WM_STATE", "_KDE_NET_WM_BLUR_BEHIND_REGION"});
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(helper->hasBlurWindow(), true);

        // Another change of the list that keeps blur: no signal.
        setSupported({"_KDE_NET_WM_BLUR_BEHIND_REGION", "_NET_ACTIVE_WINDOW"});
        QTest::qWait(300);
        QCOMPARE(spy.count(), 1);

        setSupported({"_NET_WM_STATE"});
        QTRY_COMPARE(spy.count(), 2);
        QCOMPARE(helper->hasBlurWindow(), false);
    }
};

int main(int argc, char **argv)
{
    PrivateXvfb xvfb;
    if (xvfb.display().isEmpty()) {
        qCritical("could not start a private Xvfb");
        return 1;
    }
    qputenv("DISPLAY", xvfb.display());
    qunsetenv("QUOR_HAS_BLUR_WINDOW");
    int status;
    {
        Quor::Widget::DApplication app(argc, argv);
        TestBlur test;
        status = QTest::qExec(&test, argc, argv);
    }
    return status;
}
#include "tst_blur.moc"
