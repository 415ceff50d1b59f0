#pragma once
// The program's skin: the built-in style sheets in the program's "skins" folder (indices 1 .. 7),
// the custom ones found in the skins folders (8 + i), or none (0). Applied to the whole
// application; the choice is the setting "Skin".
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "app/frame/SkinFiles.h"

class QWidget;

namespace vidlark::frame {

struct SkinFolders {
    std::optional<std::filesystem::path> builtin;  // the program folder's "skins"
    std::vector<std::filesystem::path> custom;     // searched in this order
};

// The folders of a program in `programFolder` for a user whose application-data folder is
// `appData`: the user's "Quorvane/Skins", then the one of each system data folder. Without an
// application-data folder there are no custom skins.
SkinFolders SkinFoldersFor(const std::optional<std::filesystem::path>& programFolder,
                           const std::optional<std::filesystem::path>& appData);

class SkinManager {
public:
    explicit SkinManager(SkinFolders folders);

    // Finds the custom skins again (at most 32, sorted by name).
    void EnumerateSkins();
    // Makes `index` the current skin and applies its style sheet; a skin that cannot be loaded
    // (or an index without a skin) leaves the program unskinned. Redraws the frame when there is
    // one.
    void SetSkin(int index);

    // The skin commands: 32775 .. 32782 and the custom skins' 32783 + i up to 32810. False for
    // any other id, and for a custom id without a custom skin.
    bool OnSkinCommand(int id);

    int currentSkin() const { return current_; }
    // Whether a style sheet of the current skin is applied.
    bool skinned() const { return skinned_; }
    const std::vector<CustomSkin>& customSkins() const { return custom_; }
    const SkinFolders& folders() const { return folders_; }

    void SetFrame(QWidget* frame) { frame_ = frame; }
    // Called after every SetSkin (the menu's check marks follow it).
    void SetOnChanged(std::function<void()> changed) { changed_ = std::move(changed); }

private:
    void RefreshSkin();

    SkinFolders folders_;
    std::vector<CustomSkin> custom_;
    int current_ = kNoSkin;
    bool skinned_ = false;
    QWidget* frame_ = nullptr;
    std::function<void()> changed_;
};

}  // namespace vidlark::frame
