#pragma once
// Command ids of the main frame's menus, toolbar, panes, skins and command-bar customisation.
// The search box and button take the ids of the meta search view's (vidlark::search).
namespace vidlark::frame {

inline constexpr int ID_EXPLORER_PANE = 4000;
inline constexpr int ID_PLAYER_PANE = 4002;
inline constexpr int ID_SKIN_FIRST = 32775;  // "no skin"; 32776 .. 32782 built-in 1 .. 7
inline constexpr int ID_SKIN_LAST_BUILTIN = 32782;
inline constexpr int ID_CUSTOM_SKINS = 32783;  // placeholder; custom skin i is 32783 + i
inline constexpr int ID_SKIN_RANGE_LAST = 32810;
inline constexpr int ID_OPTIONS = 32827;
inline constexpr int ID_SHOW_HIDE = 32863;
inline constexpr int ID_CUSTOMIZE = 35001;
inline constexpr int ID_APP_EXIT = 57665;
inline constexpr int ID_VIEW_TOOLBAR = 59392;
inline constexpr int ID_VIEW_STATUS_BAR = 59393;

// The bars' ids, also their object names in the saved layout.
inline constexpr int kMainToolBarId = 114;
inline constexpr int kHyperlinkBandId = 127;

// Option sheet pages the two Options commands open.
inline constexpr int kOptionsGeneralPage = 0;
inline constexpr int kOptionsSearchPage = 4;

}  // namespace vidlark::frame
