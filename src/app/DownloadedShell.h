#pragma once
// The "Downloaded Videos" tab in the program: the view over the application's downloaded
// catalog, the player pane it hands local files to, and the finished downloads of the queue.
#include <QPointer>

#include "browse/downloaded/DownloadedLogic.h"
#include "browse/downloaded/DownloadedView.h"
#include "browse/player/ViewPlayer.h"

namespace vidlark {
namespace catalogs {
class KestoCatalogs;
}
namespace download {
struct DownloadedRecord;
}
}  // namespace vidlark

class DownloadedShell final : private vidlark::downloaded::ILocalPlayer {
public:
    // `player` may be null: FLV files then open like any other file.
    DownloadedShell(vidlark::catalogs::KestoCatalogs& app, vidlark::player::CViewPlayer* player);

    // The view, until the tab control that owns it is gone.
    CDownloadedView* view() const { return view_; }
    // A download the queue recorded: a new row at the end of the list.
    void AddDownloadedItem(const vidlark::download::DownloadedRecord& record);

private:
    std::u16string LocalFilePath() const override;
    void PlayLocalFile(const std::u16string& path) override;
    void ShowIdleMovie() override;

    QPointer<CDownloadedView> view_;
    QPointer<vidlark::player::CViewPlayer> player_;
};
