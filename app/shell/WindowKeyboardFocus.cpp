#include "app/shell/WindowKeyboardFocus.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

// A window manager that follows the desktop conventions names its check
// window on the root window.
bool windowManagerRuns(xcb_connection_t* connection, xcb_window_t window) {
    const ReplyPtr<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr), &std::free);
    if (!tree) return true;
    static constexpr char name[] = "_NET_SUPPORTING_WM_CHECK";
    const ReplyPtr<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof name - 1, name), nullptr), &std::free);
    // The atom does not exist before some client made it: no manager ever ran.
    if (!atom || atom->atom == XCB_ATOM_NONE) return false;
    const ReplyPtr<xcb_get_property_reply_t> property(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, tree->root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr),
        &std::free);
    return property && xcb_get_property_value_length(property.get()) >= 4;
}

// Gives its window the display's focus at the window's first exposure, then goes.
class FocusOnExposure : public QObject {
public:
    explicit FocusOnExposure(QWindow* window) : QObject(window) { window->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = qobject_cast<QWindow*>(watched);
        if (window && event->type() == QEvent::Expose && window->isExposed()) {
            if (QGuiApplication::focusWindow() != window) giveKeyboardFocusWithoutWindowManager(window);
            window->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }
};

}  // namespace

void giveKeyboardFocus(QWindow* window) {
    if (!window) return;
    window->requestActivate();
    if (window->isExposed())
        giveKeyboardFocusWithoutWindowManager(window);
    else
        new FocusOnExposure(window);
}

bool giveKeyboardFocusWithoutWindowManager(QWindow* window) {
    if (!window) return false;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // Qt keeps its request until an unshown window is mapped; the X server
    // refuses the focus for a window that is not viewable.
    if (!x11 || !x11->connection() || !window->isExposed()) return false;
    xcb_connection_t* connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window->winId());
    if (windowManagerRuns(connection, id)) return false;
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, id, XCB_CURRENT_TIME);
    xcb_flush(connection);
    return true;
}
