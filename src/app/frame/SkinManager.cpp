/*
 * Turns a skin index into a style sheet applied to the whole application. SkinManager keeps the
 * folders, the custom skins from its last EnumerateSkins and the current index. OnSkinCommand maps
 * command ids to indices and hands them to SetSkin.
 */
#include "app/frame/SkinManager.h"

#include <QApplication>
#include <QWidget>

#include "app/frame/frame_commands.h"
#include "platform/paths/Paths.h"

namespace vidlark::frame {

SkinFolders SkinFoldersFor(const std::optional<std::filesystem::path>& programFolder,
                           const std::optional<std::filesystem::path>& appData) {
    SkinFolders folders;
    if (programFolder)
        folders.builtin = *programFolder / "skins";
    // Custom folders exist only with an application-data folder, and the user's own comes first.
    if (appData) {
        folders.custom.push_back(*appData / "Quorvane" / "Skins");
        for (const auto& common : paths::CommonAppDataFolders())
            folders.custom.push_back(common / "Quorvane" / "Skins");
    }
    return folders;
}

SkinManager::SkinManager(SkinFolders folders) : folders_(std::move(folders)) {}

void SkinManager::EnumerateSkins() {
    custom_ = FindCustomSkins(folders_.custom);
}

void SkinManager::SetSkin(int index) {
    current_ = index;
    std::optional<QString> sheet;
    if (const auto file = SkinFile(index, folders_.builtin, custom_))
        sheet = ReadStyleSheet(*file);
    // The index is kept even when no sheet loads, so the menu still checks it. An empty sheet
    // clears any earlier skin.
    skinned_ = sheet.has_value();
    qApp->setStyleSheet(sheet.value_or(QString()));
    if (frame_)
        RefreshSkin();
    if (changed_)
        changed_();
}

bool SkinManager::OnSkinCommand(int id) {
    if (id < ID_SKIN_FIRST || id > ID_SKIN_RANGE_LAST)
        return false;
    // A custom id needs a found skin. For example, 32785 is custom skin 2 and needs three entries;
    // it then runs SetSkin(32785 - 32775 = 10), which is 8 + 2.
    if (id >= ID_CUSTOM_SKINS && static_cast<std::size_t>(id - ID_CUSTOM_SKINS) >= custom_.size())
        return false;
    SetSkin(id - ID_SKIN_FIRST);
    return true;
}

void SkinManager::RefreshSkin() {
    // Setting the sheet repolishes every widget; the frame still repaints as a whole.
    frame_->update();
}

}  // namespace vidlark::frame
