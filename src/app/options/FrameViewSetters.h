#pragma once
// The views' own setters behind the options sheet's push after OK.
#include "app/options/option_values.h"

class CDownloadedView;
class CFavoritesView;
class CSearchView;
class CThumbView;
namespace vidlark::download {
class CFormDownloading;
}

namespace vidlark::options {

// The views of the main frame; a view that was not made is skipped.
class FrameViewSetters : public IViewSetters {
public:
    download::CFormDownloading* downloading = nullptr;
    CFavoritesView* favorites = nullptr;
    CDownloadedView* downloaded = nullptr;
    CThumbView* videos = nullptr;
    CSearchView* search = nullptr;

    void SetDownloadingToolbarLocation(int location) override;
    void SetFavoritesToolbarLocation(int location) override;
    void SetDownloadedToolbarLocation(int location) override;
    void SetVideosToolbarLocation(int location) override;
    void SetVideosPagebarLocation(int location) override;
    void SetVideosItemsPerPage(int count) override;
    void SetSearchToolbarLocation(int location) override;
    void SetSearchPagebarLocation(int location) override;
    void SetSearchItemsPerPage(int count) override;
    void SetMaxConnections(int count) override;
    void SetDownloadFolder(const std::u16string& folder) override;
};

}  // namespace vidlark::options
