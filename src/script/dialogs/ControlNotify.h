#pragma once
// Notification codes that control windows send to the control dialog as WM_COMMAND
// (wParam: id in the low word, code in the high word; lParam: extra data).
#include "common/messages.h"

class QWidget;

namespace vidlark::script::dialogs {

inline constexpr int BN_CLICKED = 0;
inline constexpr int CBN_SELCHANGE = 1;
inline constexpr int LBN_SELCHANGE = 1;
inline constexpr int EN_KILLFOCUS = 0x0200;
inline constexpr int EN_CHANGE = 0x0300;
// CEditEx: the Enter key was released.
inline constexpr int EN_ENTER_RELEASED = 0x0310;
// Up-down and trackbar position changes.
inline constexpr int UDN_DELTAPOS = -722;
inline constexpr int NM_TRACKBAR_POS = -1500;
// A browser event record; lParam carries the event's DISPID.
inline constexpr int CN_EVENT = -5;
inline constexpr LPARAM DISPID_NAVIGATECOMPLETE2 = 252;

constexpr WPARAM MakeCommandWParam(int id, int code) {
    return (static_cast<WPARAM>(static_cast<unsigned>(id) & 0xFFFFu)) |
           (static_cast<WPARAM>(static_cast<unsigned>(code) & 0xFFFFu) << 16);
}
constexpr int CommandId(WPARAM wParam) {
    return static_cast<int>(wParam & 0xFFFFu);
}
constexpr int CommandCode(WPARAM wParam) {
    return static_cast<int>(static_cast<short>((wParam >> 16) & 0xFFFFu));
}

// The control id a widget was created with (0 for none).
int ControlIdOf(const QWidget* widget);
void SetControlIdOf(QWidget* widget, int id);

// Sends (or posts) the notification `code` of `widget` to its parent window.
void NotifyParent(QWidget* widget, int code, LPARAM extra = 0, bool post = false);

}  // namespace vidlark::script::dialogs
