#pragma once
// The program's own window messages. Their numbers are also the Qt event types that carry
// them (see platform/msg/WindowMessage.h).
#include <cstdint>

namespace vidlark {

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

// A command from a control or a menu (wParam: id in the low word, code in the high word).
inline constexpr unsigned WM_COMMAND = 0x0111;
inline constexpr unsigned WM_USER = 0x400;
inline constexpr unsigned WM_OPEN_LISTING = 0x464;
inline constexpr unsigned WM_VIDEOS_READY = 0x465;
// Inside the meta search view the same number, without parameters, closes its wait window.
inline constexpr unsigned WM_SEARCH_CLOSE_WAIT = 0x465;
inline constexpr unsigned WM_THUMBNAIL_READY = 0x469;
inline constexpr unsigned WM_DOWNLOAD_COMPLETED = 0x46A;
inline constexpr unsigned WM_VIDEO_URL_READY = 0x46B;
inline constexpr unsigned WM_VIDEO_INFO_READY = 0x46C;
inline constexpr unsigned WM_SEARCH_RESULTS_READY = 0x46D;
// The start-up update check's reply reaches the main frame (lParam: its record).
inline constexpr unsigned WM_UPDATE_CHECK_REPLY = 0x46E;
inline constexpr unsigned WM_SCRIPT_PAGE_CHANGED = 0x500;
// The download queue's rows have new progress from their workers (no parameters).
inline constexpr unsigned WM_PROGRESS_CHANGED = 0x501;
// A download worker sets a text of its queue row (sent; lParam points to the row text).
inline constexpr unsigned WM_QUEUE_ROW_TEXT = 0x502;

}  // namespace vidlark
