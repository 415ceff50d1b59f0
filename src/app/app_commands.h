#pragma once
// Command ids that the application object handles itself.
namespace vidlark {

inline constexpr int ID_TIP_OF_THE_DAY = 32771;
inline constexpr int ID_HOME_PAGE = 32772;
inline constexpr int ID_TECHNICAL_SUPPORT = 32773;
inline constexpr int ID_UPGRADE = 32774;
inline constexpr int ID_CHECK_FOR_UPDATES = 32860;
inline constexpr int ID_APP_ABOUT = 57664;
// Help topics, F1, Shift+F1 and the default help: the program's help pages on its web site.
inline constexpr int ID_HELP_FINDER = 57667;
inline constexpr int ID_HELP = 57669;
inline constexpr int ID_CONTEXT_HELP = 57670;
inline constexpr int ID_DEFAULT_HELP = 57671;

}  // namespace vidlark
