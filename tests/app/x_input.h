#pragma once
// Real input on the test's X display through the XTEST extension: the server moves the pointer,
// presses buttons and keys as a user's devices would, so each event reaches whichever window
// the server gives it to (the media engine's own window included).
#include <QGuiApplication>
#include <QPoint>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

namespace vidlark::test {

// Key symbols of the keys the tests press.
enum Keysym : std::uint32_t {
    kKeyQ = 0x71,
    kKeyS = 0x73,
    kKeyF = 0x66,
    kKeyM = 0x6d,
    kKeySpace = 0x20,
    kKeyEscape = 0xff1b,
    kKeyControl = 0xffe3,
    kKeyNumLock = 0xff7f,
    // The keypad's arrows (Num Lock off) and its digits (Num Lock on).
    kKeyKpLeft = 0xff96,
    kKeyKpUp = 0xff97,
    kKeyKpRight = 0xff98,
    kKeyKpDown = 0xff99,
    kKeyKp0 = 0xffb0,
    kKeyKp9 = 0xffb9,
};

class XInput {
public:
    XInput() {
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        c_ = x11 ? x11->connection() : nullptr;
        if (!c_)
            return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        xcb_test_get_version_reply_t* version =
            xcb_test_get_version_reply(c_, xcb_test_get_version(c_, 2, 2), nullptr);
        ok_ = version != nullptr;
        std::free(version);
    }
    // False without a display or without the extension.
    bool ok() const { return ok_; }

    void MoveTo(QPoint at) {
        Fake(XCB_MOTION_NOTIFY, 0, static_cast<std::int16_t>(at.x()),
             static_cast<std::int16_t>(at.y()));
    }
    // The left button pressed and let go where the pointer is.
    void Click() {
        Fake(XCB_BUTTON_PRESS, 1);
        Fake(XCB_BUTTON_RELEASE, 1);
    }
    // The keys pressed in order and let go in the reverse order (Control, Q: Ctrl+Q).
    void Keys(std::initializer_list<std::uint32_t> keysyms) {
        for (const std::uint32_t keysym : keysyms)
            Fake(XCB_KEY_PRESS, Keycode(keysym));
        for (auto it = std::rbegin(keysyms); it != std::rend(keysyms); ++it)
            Fake(XCB_KEY_RELEASE, Keycode(*it));
    }

private:
    void Fake(std::uint8_t type, std::uint8_t detail, std::int16_t x = 0, std::int16_t y = 0) {
        xcb_test_fake_input(c_, type, detail, XCB_CURRENT_TIME,
                            type == XCB_MOTION_NOTIFY ? root_ : XCB_NONE, x, y, 0);
        xcb_flush(c_);
    }
    // The key that gives `keysym`, in the server's keyboard map: one that gives it without a
    // modifier, else one that gives it in its second level (a keypad digit with Num Lock on).
    std::uint8_t Keycode(std::uint32_t keysym) {
        const xcb_setup_t* setup = xcb_get_setup(c_);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
            c_, xcb_get_keyboard_mapping(c_, setup->min_keycode, static_cast<std::uint8_t>(count)),
            nullptr);
        std::uint8_t found = 0;
        if (map) {
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
            for (int level = 0; level < std::min<int>(2, map->keysyms_per_keycode) && !found;
                 ++level) {
                for (int i = 0; i < count && !found; ++i) {
                    if (syms[i * map->keysyms_per_keycode + level] == keysym)
                        found = static_cast<std::uint8_t>(setup->min_keycode + i);
                }
            }
            std::free(map);
        }
        return found;
    }

    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    bool ok_ = false;
};

}  // namespace vidlark::test
