#pragma once
// Command ids that the application object handles itself.
namespace vidlark {

inline constexpr int ID_TIP_OF_THE_DAY = 32771;
inline constexpr int ID_HOME_PAGE = 32772;
inline constexpr int ID_TECHNICAL_SUPPORT = 32773;
inline constexpr int ID_CHECK_FOR_UPDATES = 32860;
inline constexpr int ID_APP_ABOUT = 57664;
// Handled by the main frame.
inline constexpr int ID_OPTIONS = 32827;

}  // namespace vidlark
