/*
 * Creates the favorites view on the first request and wires it to this shell for its prompts and
 * to the thumbnail completion's pause flag. It then answers those prompts with the application's
 * message boxes and notice dialogs.
 */
#include "app/FavoritesShell.h"

#include "app/catalogs/kesto_catalogs.h"
#include "platform/ui/DlgNotice.h"
#include "browse/favorites/FavoritesView.h"
#include "platform/settings/Settings.h"

namespace {
// Ask counts only this DoModal result as a yes; any other result, such as No or a closed dialog,
// counts as no.
constexpr int kIdYes = 6;
}

FavoritesShell::FavoritesShell(vidlark::catalogs::KestoCatalogs& app,
                               const vidlark::videos::ISiteLookup& sites, std::atomic<int>* pause)
    : app_(app), sites_(sites), store_(app.settings()), pause_(pause) {}

CFavoritesView* FavoritesShell::CreateView() {
    // Later calls return the same view, so the prompts and pause flag are set on it only once.
    if (!view_) {
        view_ = new CFavoritesView(store_, sites_, app_.m_favoritesDb, app_.m_favoritesThumbPath);
        view_->SetPrompts(this);
        view_->SetPauseFlag(pause_);
    }
    return view_;
}

void FavoritesShell::MessageBox(std::u16string_view text) {
    vidlark::ShowAppMessage(app_.messages(), text);
}

void FavoritesShell::Inform(std::u16string_view text) {
    vidlark::ShowAppMessage(app_.messages(), text, MB_OK | MB_ICONINFORMATION);
}

void FavoritesShell::Notice(std::u16string_view settingName, std::u16string_view text) {
    // The notice's parent is view_, which stays null until CreateView has run.
    vidlark::ui::CDlgNotice notice(settingName, view_, {}, 0, &app_.settings());
    notice.SetContent(text);
    notice.DoModal();
}

bool FavoritesShell::Ask(std::u16string_view settingName, std::u16string_view text) {
    vidlark::ui::CDlgNotice notice(settingName, view_, {}, 0, &app_.settings());
    notice.SetContent(text);
    notice.SetCommonButtons(vidlark::ui::TDCBF_YES_BUTTON | vidlark::ui::TDCBF_NO_BUTTON);
    return notice.DoModal() == kIdYes;
}
