#pragma once
// Command and bar ids of the video views' toolbars and menus.

namespace vidlark::videos {

enum CommandId : int {
    ID_FIRST_PAGE = 32823,
    ID_PREVIOUS_PAGE = 32824,
    ID_NEXT_PAGE = 32825,
    ID_LAST_PAGE = 32826,
    ID_PLAY = 32856,
    ID_DOWNLOAD = 32851,
    ID_ADD_FAVORITES = 32832,
    ID_CATEGORIES = 115,
    ID_SORT = 32814,
    ID_VIEW_MODE = 32817,
    ID_THUMB_SMALLER = 32818,
    ID_THUMB_SIZE = 32820,
    ID_THUMB_LARGER = 32819,
    ID_PAGE_SLIDER = 32821,
    ID_PAGE_LABEL = 120,
    ID_VIEW_TOOLBAR = 114,
    ID_PAGE_BAR = 0xE800,
    ID_DELETE = 32802,
};

}  // namespace vidlark::videos
