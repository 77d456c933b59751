#include "core/window/window_on_top.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QWindow>
#include <vector>
#include <xcb/xcb.h>

namespace wendaro {

namespace {

// Frees what xcb hands out with malloc.
struct FreeDeleter {
    void operator()(void* reply) const { std::free(reply); }
};
template <class Reply> using ReplyPtr = std::unique_ptr<Reply, FreeDeleter>;

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    const ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The 32-bit values of a window's property of the given type; none when it is missing or of
// another form.
std::optional<std::vector<uint32_t>> property32(
    xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    if (property == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    const ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, type, 0, 1 << 16), nullptr));
    if (!reply || reply->type != type || reply->format != 32) {
        return std::nullopt;
    }
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return std::vector<uint32_t>(values, values + xcb_get_property_value_length(reply.get()) / 4);
}

struct X11Atoms {
    xcb_atom_t clientListStacking;
    xcb_atom_t pid;
    xcb_atom_t windowType;
    xcb_atom_t typeNormal;
    xcb_atom_t typeDialog;
    xcb_atom_t state;
    xcb_atom_t stateHidden;
    xcb_atom_t stateAbove;
    xcb_atom_t stateBelow;
};

X11Atoms readAtoms(xcb_connection_t* c)
{
    return X11Atoms { internAtom(c, "_NET_CLIENT_LIST_STACKING"), internAtom(c, "_NET_WM_PID"),
        internAtom(c, "_NET_WM_WINDOW_TYPE"), internAtom(c, "_NET_WM_WINDOW_TYPE_NORMAL"),
        internAtom(c, "_NET_WM_WINDOW_TYPE_DIALOG"), internAtom(c, "_NET_WM_STATE"),
        internAtom(c, "_NET_WM_STATE_HIDDEN"), internAtom(c, "_NET_WM_STATE_ABOVE"),
        internAtom(c, "_NET_WM_STATE_BELOW") };
}

bool contains(const std::optional<std::vector<uint32_t>>& values, xcb_atom_t atom)
{
    return values && atom != XCB_ATOM_NONE
        && std::find(values->cbegin(), values->cend(), atom) != values->cend();
}

// An ordinary window of the window manager's list: shown, neither kept above nor below the
// others, and of no type other than normal or dialog.
bool isOrdinaryClient(xcb_connection_t* c, const X11Atoms& atoms, xcb_window_t window)
{
    const auto state = property32(c, window, atoms.state, XCB_ATOM_ATOM);
    if (contains(state, atoms.stateHidden) || contains(state, atoms.stateAbove)
        || contains(state, atoms.stateBelow)) {
        return false;
    }
    const auto types = property32(c, window, atoms.windowType, XCB_ATOM_ATOM);
    return !types || types->empty() || contains(types, atoms.typeNormal) || contains(types, atoms.typeDialog);
}

bool isViewable(xcb_connection_t* c, xcb_window_t window, bool* overrideRedirect)
{
    const ReplyPtr<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    if (!attributes) {
        return false;
    }
    *overrideRedirect = attributes->override_redirect;
    return attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

// The window, or the window it lives in, that is a child of the root: with a window manager
// that frames windows, the frame.
std::optional<xcb_window_t> topLevelOf(xcb_connection_t* c, xcb_window_t window)
{
    for (int depth = 0; depth < 64; ++depth) {
        const ReplyPtr<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        if (!tree) {
            return std::nullopt;
        }
        if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE) {
            return window;
        }
        window = tree->parent;
    }
    return std::nullopt;
}

bool belongsHere(xcb_connection_t* c, const X11Atoms& atoms, xcb_window_t window, xcb_window_t own)
{
    if (window == own) {
        return true;
    }
    const auto pid = property32(c, window, atoms.pid, XCB_ATOM_CARDINAL);
    return pid && !pid->empty() && qint64(pid->front()) == QCoreApplication::applicationPid();
}

// Walks the desktop's windows from the front; the first ordinary one decides.
bool frontmostIsOwnX11(xcb_connection_t* c, xcb_window_t own)
{
    const X11Atoms atoms = readAtoms(c);
    const ReplyPtr<xcb_query_tree_reply_t> ownTree(xcb_query_tree_reply(c, xcb_query_tree(c, own), nullptr));
    if (!ownTree) {
        return false;
    }
    const xcb_window_t root = ownTree->root;
    // A window manager keeps the list of its clients, bottom to top.
    if (const auto stacking = property32(c, root, atoms.clientListStacking, XCB_ATOM_WINDOW)) {
        for (auto it = stacking->crbegin(); it != stacking->crend(); ++it) {
            bool overrideRedirect = false;
            if (isViewable(c, *it, &overrideRedirect) && isOrdinaryClient(c, atoms, *it)) {
                return belongsHere(c, atoms, *it, own);
            }
        }
        return false;
    }
    // Without one, the root's children are the windows themselves, bottom to top; menus and
    // tooltips bypass the stacking of ordinary windows.
    const std::optional<xcb_window_t> ownTop = topLevelOf(c, own);
    const ReplyPtr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree || !ownTop) {
        return false;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int index = xcb_query_tree_children_length(tree.get()) - 1; index >= 0; --index) {
        bool overrideRedirect = false;
        if (!isViewable(c, children[index], &overrideRedirect) || overrideRedirect) {
            continue;
        }
        return children[index] == *ownTop || belongsHere(c, atoms, children[index], own);
    }
    return false;
}

} // namespace

bool isAppWindowOnTop(const QWindow& window)
{
    if (!window.isVisible() || window.windowStates().testFlag(Qt::WindowMinimized)) {
        return false;
    }
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        if (xcb_connection_t* connection = x11->connection()) {
            return frontmostIsOwnX11(connection, xcb_window_t(window.winId()));
        }
    }
    return window.isActive();
}

} // namespace wendaro
