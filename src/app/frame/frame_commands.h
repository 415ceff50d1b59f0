#pragma once
// Command ids of the frame's skins and command-bar customisation.
namespace vidlark::frame {

inline constexpr int ID_SKIN_FIRST = 32775;  // "no skin"; 32776 .. 32782 built-in 1 .. 7
inline constexpr int ID_SKIN_LAST_BUILTIN = 32782;
inline constexpr int ID_CUSTOM_SKINS = 32783;  // placeholder; custom skin i is 32783 + i
inline constexpr int ID_SKIN_RANGE_LAST = 32810;
inline constexpr int ID_CUSTOMIZE = 35001;

}  // namespace vidlark::frame
