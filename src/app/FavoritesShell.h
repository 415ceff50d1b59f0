#pragma once
// The "My Favorites" tab's share of the application: the favorites catalog and its thumbnail
// database, the site records, the settings, the message boxes and notices, and the pause flag
// that adding favorites raises for the thumbnail completion.
#include <atomic>

#include "browse/favorites/FavoritesLogic.h"
#include "browse/list/ListSettings.h"
#include "platform/settings/Settings.h"

class CFavoritesView;
class QWidget;

namespace vidlark {
namespace catalogs {
class KestoCatalogs;
}
}  // namespace vidlark

class FavoritesShell final : private vidlark::favorites::IFavoritesPrompts {
public:
    // `pause` is the thumbnail completion's pause flag, raised while favorites are added.
    FavoritesShell(vidlark::catalogs::KestoCatalogs& app, const vidlark::videos::ISiteLookup& sites,
                   std::atomic<int>* pause);

    // The view, made once; whoever adds it as a tab owns it.
    CFavoritesView* CreateView();
    CFavoritesView* view() const { return view_; }
    std::atomic<int>* pauseFlag() { return pause_; }

private:
    void MessageBox(std::u16string_view text) override;
    void Notice(std::u16string_view settingName, std::u16string_view text) override;
    bool Ask(std::u16string_view settingName, std::u16string_view text) override;
    void Inform(std::u16string_view text) override;

    vidlark::catalogs::KestoCatalogs& app_;
    const vidlark::videos::ISiteLookup& sites_;
    vidlark::ListSettingsStoreOf<vidlark::Settings> store_;
    std::atomic<int>* pause_;
    CFavoritesView* view_ = nullptr;
};
