/*
 * Lets the exit through while a script dialog holds the application modal. An application-wide
 * event filter sees every key press; when the modal window is a script window and the keys exactly
 * match one of the Exit action's shortcuts, it triggers the action and consumes the key. On X11 a
 * native filter also takes the window manager's delete request for the main window and closes the
 * window later from the event loop.
 */
#include "app/frame/ScriptWindowExit.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <string_view>

#include "script/dialogs/DlgDummy.h"

namespace vidlark::frame {
namespace {

// Interns the atom by name (creating it if needed) and blocks for the reply; xcb allocates the
// reply, which is freed here, and a missing reply gives XCB_ATOM_NONE.
std::uint32_t Atom(xcb_connection_t* connection, std::string_view name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
        nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const std::uint32_t atom = reply->atom;
    std::free(reply);
    return atom;
}

}  // namespace

ScriptWindowExit::ScriptWindowExit(QWidget& frame, QAction& exit) : frame_(frame), exit_(exit) {
    qApp->installEventFilter(this);
    // Off X11 the interface is null, so no native filter is installed and both atoms stay at
    // XCB_ATOM_NONE.
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (xcb_connection_t* connection = x11 ? x11->connection() : nullptr) {
        protocols_ = Atom(connection, "WM_PROTOCOLS");
        deleteWindow_ = Atom(connection, "WM_DELETE_WINDOW");
        qApp->installNativeEventFilter(this);
    }
}

ScriptWindowExit::~ScriptWindowExit() {
    qApp->removeNativeEventFilter(this);
    qApp->removeEventFilter(this);
}

bool ScriptWindowExit::ScriptWindowOpen() {
    // With no modal window open, activeModalWidget is null and the cast gives null, so the result
    // is false.
    return dynamic_cast<script::dialogs::CDlgDummy*>(QApplication::activeModalWidget()) != nullptr;
}

bool ScriptWindowExit::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses sent to widgets, while the Exit action is enabled and a script window is
    // modal, are looked at; everything else passes untouched.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType() || !exit_.isEnabled() ||
        !ScriptWindowOpen())
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->isAutoRepeat())  // the exit runs once for a key held down
        return false;
    // The key with its modifiers forms a one-key sequence that can be compared against each
    // shortcut.
    const QKeySequence pressed(key->keyCombination());
    for (const QKeySequence& shortcut : exit_.shortcuts()) {
        if (shortcut.matches(pressed) == QKeySequence::ExactMatch) {
            exit_.trigger();
            // Consuming the key keeps it from reaching the script window.
            return true;
        }
    }
    return false;
}

bool ScriptWindowExit::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    // Off X11, or when the atoms could not be interned, nothing is filtered.
    if (eventType != "xcb_generic_event_t" || protocols_ == XCB_ATOM_NONE)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The high bit marks an event sent by another client, as the window manager's request is;
    // masking it keeps those events.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto* request = static_cast<const xcb_client_message_event_t*>(message);
    // Only a 32-bit WM_PROTOCOLS message that names WM_DELETE_WINDOW, is aimed at the main
    // window's own X window and arrives while a script window is open is taken; a main window with
    // no native id never matches.
    if (request->format != 32 || request->type != protocols_ ||
        request->data.data32[0] != deleteWindow_ || frame_.internalWinId() == 0 ||
        request->window != static_cast<xcb_window_t>(frame_.internalWinId()) || !ScriptWindowOpen())
        return false;
    // From the event loop, as the close the toolkit would have delivered.
    QMetaObject::invokeMethod(
        &frame_, [frame = &frame_] { frame->close(); }, Qt::QueuedConnection);
    // Returning true consumes the event, so the toolkit does not handle it as well.
    return true;
}

}  // namespace vidlark::frame
