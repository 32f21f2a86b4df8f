#include "quor/dwindowmanagerhelper.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <memory>

namespace Quor::Gui {

namespace {

xcb_atom_t internAtom(xcb_connection_t *c, const char *name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr), &free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

// Listens for property changes on the root window. Qt's own X11 connection is used, so the
// events arrive through Qt's native event filters on the GUI thread.
class DWindowManagerHelper::X11Watcher : public QAbstractNativeEventFilter
{
public:
    X11Watcher(DWindowManagerHelper *owner, xcb_connection_t *c) : m_owner(owner), m_connection(c)
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        m_netSupported = internAtom(c, "_NET_SUPPORTED");
        m_blurAtom = internAtom(c, "_KDE_NET_WM_BLUR_BEHIND_REGION");
        // Add property changes to whatever Qt already listens for on the root window.
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&free)> attrs(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, m_root), nullptr), &free);
        const uint32_t mask = (attrs ? attrs->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c);
        qApp->installNativeEventFilter(this);
    }
    ~X11Watcher() override
    {
        if (qApp)
            qApp->removeNativeEventFilter(this);
    }

    bool blurSupported() const
    {
        if (m_netSupported == XCB_ATOM_NONE || m_blurAtom == XCB_ATOM_NONE)
            return false;
        std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> reply(
            xcb_get_property_reply(m_connection,
                                   xcb_get_property(m_connection, 0, m_root, m_netSupported,
                                                    XCB_ATOM_ATOM, 0, 4096),
                                   nullptr),
            &free);
        if (!reply || reply->format != 32)
            return false;
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
        const int n = xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t));
        return std::find(atoms, atoms + n, m_blurAtom) != atoms + n;
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
            if (notify->window == m_root && notify->atom == m_netSupported)
                m_owner->refresh();
        }
        return false;
    }

private:
    DWindowManagerHelper *m_owner;
    xcb_connection_t *m_connection;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_atom_t m_netSupported = XCB_ATOM_NONE;
    xcb_atom_t m_blurAtom = XCB_ATOM_NONE;
};

DWindowManagerHelper *DWindowManagerHelper::instance()
{
    static DWindowManagerHelper helper;
    return &helper;
}

DWindowManagerHelper::DWindowManagerHelper()
{
    if (qEnvironmentVariableIsEmpty("QUOR_HAS_BLUR_WINDOW") && qGuiApp) {
        if (auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
            if (x11->connection())
                m_watcher = new X11Watcher(this, x11->connection());
        }
    }
    m_hasBlurWindow = readBlurSupport();
}

DWindowManagerHelper::~DWindowManagerHelper() { delete m_watcher; }

bool DWindowManagerHelper::readBlurSupport() const
{
    if (!qEnvironmentVariableIsEmpty("QUOR_HAS_BLUR_WINDOW"))
        return qEnvironmentVariableIntValue("QUOR_HAS_BLUR_WINDOW") != 0;
    return m_watcher && m_watcher->blurSupported();
}

void DWindowManagerHelper::refresh()
{
    const bool now = readBlurSupport();
    if (now == m_hasBlurWindow)
        return;
    m_hasBlurWindow = now;
    Q_EMIT hasBlurWindowChanged();
}

} // namespace Quor::Gui
