#pragma once
// The skin files without a window: which file a skin index names, the custom skins found in
// the skins folders, and reading one style sheet. Skins are Qt style sheets.
#include <QString>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace vidlark::frame {

inline constexpr int kNoSkin = 0;
inline constexpr int kBuiltinSkinCount = 7;  // indices 1 .. 7
inline constexpr int kFirstCustomSkin = 8;   // custom skin i has index 8 + i
inline constexpr int kMaxCustomSkins = 32;
inline constexpr std::string_view kSkinExtension = ".qss";
// A larger file is no style sheet of ours; reading it would only stall the start.
inline constexpr std::uintmax_t kMaxStyleSheetBytes = 1 << 20;

struct CustomSkin {
    QString name;                // the file name without its extension
    std::filesystem::path file;  // absolute
};

// The file name of built-in skin `index` (1 .. 7) in the program's "skins" folder; empty for
// any other index.
std::string_view BuiltinSkinFile(int index);

// The "*.qss" files of `folders`, sorted by name, at most 32; a name found in an earlier folder
// hides the same name in a later one. Missing folders are skipped.
std::vector<CustomSkin> FindCustomSkins(const std::vector<std::filesystem::path>& folders);

// The file of skin `index`; none for "no skin" (0, or a custom index without a custom skin).
std::optional<std::filesystem::path> SkinFile(int index,
                                              const std::optional<std::filesystem::path>& builtin,
                                              const std::vector<CustomSkin>& custom);

// The style sheet of `file` with its relative url()s made absolute against the file's folder
// (the current directory is never the skins folder); none when the file cannot be read or is
// not well-formed text (invalid UTF-8, NUL bytes, unbalanced braces, too large).
std::optional<QString> ReadStyleSheet(const std::filesystem::path& file);

}  // namespace vidlark::frame
