/*
 * Forwards each option value pushed through IViewSetters to the matching setter of one of the main
 * frame's views, held in the public pointer fields. Every method goes through Call, so a view
 * pointer left null is skipped and its value is dropped.
 */
#include "app/options/FrameViewSetters.h"

#include "browse/downloaded/DownloadedView.h"
#include "browse/favorites/FavoritesView.h"
#include "browse/search/SearchView.h"
#include "browse/videos/ThumbView.h"
#include "download/queue/FormDownloading.h"

namespace vidlark::options {

namespace {
// Takes the setter as a pointer to member, so one null check serves every view; Value is deduced
// from both the setter and the argument, so the two types must agree exactly.
template <class View, class Value>
void Call(View* view, void (View::*setter)(Value), Value value) {
    if (view)
        (view->*setter)(value);
}
}  // namespace

void FrameViewSetters::SetDownloadingToolbarLocation(int location) {
    Call(downloading, &download::CFormDownloading::SetToolbarLocation, location);
}
void FrameViewSetters::SetFavoritesToolbarLocation(int location) {
    Call(favorites, &CFavoritesView::SetToolbarLocation, location);
}
void FrameViewSetters::SetDownloadedToolbarLocation(int location) {
    Call(downloaded, &CDownloadedView::SetToolbarLocation, location);
}
void FrameViewSetters::SetVideosToolbarLocation(int location) {
    Call(videos, &CThumbView::SetToolbarLocation, location);
}
void FrameViewSetters::SetVideosPagebarLocation(int location) {
    Call(videos, &CThumbView::SetPagebarLocation, location);
}
void FrameViewSetters::SetVideosItemsPerPage(int count) {
    Call(videos, &CThumbView::SetItemsPerPage, count);
}
void FrameViewSetters::SetSearchToolbarLocation(int location) {
    Call(search, &CSearchView::SetToolbarLocation, location);
}
void FrameViewSetters::SetSearchPagebarLocation(int location) {
    Call(search, &CSearchView::SetPagebarLocation, location);
}
void FrameViewSetters::SetSearchItemsPerPage(int count) {
    Call(search, &CSearchView::SetItemsPerPage, count);
}
void FrameViewSetters::SetMaxConnections(int count) {
    Call(downloading, &download::CFormDownloading::SetMaxConnections, count);
}
void FrameViewSetters::SetDownloadFolder(const std::u16string& folder) {
    // The template arguments are spelled out because deduction would give const std::u16string&
    // from the setter but std::u16string from folder, and the two conflict.
    Call<download::CFormDownloading, const std::u16string&>(
        downloading, &download::CFormDownloading::SetDownloadFolder, folder);
}

}  // namespace vidlark::options
