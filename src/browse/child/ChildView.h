#pragma once
// The main window's client area: the tabs of the five main views, each at its fixed place
// whatever order the views are made in. It passes the explorer side's two messages on to the
// "Videos" view, showing that tab for a newly opened listing, and runs the favorites thumbnail
// completion thread for the rest of its life.
#include <QString>
#include <QWidget>
#include <array>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "browse/child/FixThumbnail.h"
#include "browse/videos/VideoPorts.h"

class QTabWidget;
class CThumbView;

namespace vidlark::msg {
class WorkerThread;
}

class CChildView : public QWidget {
public:
    // The tabs in their order; a view's control id is kFirstViewId plus its tab id.
    enum TabId : int {
        kVideosTab = 0,
        kSearchTab = 1,
        kDownloadedTab = 2,
        kFavoritesTab = 3,
        kDownloadingTab = 4,
        kTabCount = 5,
    };
    static constexpr int kFirstViewId = 0xE900;
    static constexpr int kTabControlId = 100;

    // Takes the Videos view as its first tab.
    explicit CChildView(CThumbView* videos, QWidget* parent = nullptr);
    // Its owner has stopped the completion thread before (StopThumbnailCompletion).
    ~CChildView() override;

    // The tab's caption through the language file.
    static QString Caption(TabId id);

    // Places `view` at its tab's fixed position with the tab's caption; the child view owns
    // it from then on. False (the view is not taken) when the id is out of range or taken.
    bool SetView(TabId id, QWidget* view);
    QWidget* View(TabId id) const;

    // Kept for callers that name their tab by caption: a caption of one of the five tabs
    // (in English or as translated) places the view there; any other goes after them.
    void AddTab(QWidget* view, const QString& caption);

    CThumbView* thumbView() const { return thumbView_; }
    QTabWidget* tabs() const { return tabs_; }

    // Starts the completion thread on "FavoritesThumb.qzd" with the program's agent; false
    // when it could not be started (the program then runs without it) or runs already.
    bool StartThumbnailCompletion(std::filesystem::path favoritesThumb, std::u16string userAgent);
    bool ThumbnailCompletionRunning() const;
    // Stops the completion thread for good and waits for it, dispatching messages meanwhile
    // (it may be sending a thumbnail to the favorites view); runs while the views still stand.
    void StopThumbnailCompletion();
    // Set to 1 around adding favorites and back to 0 afterwards (the favorites view, the
    // Videos view, the meta search view and the player).
    std::atomic<int>* FavoritesPauseFlag() { return &fixArg_.pause; }
    // Hands favorites to `inner` and wakes the completion after each one added, so that its
    // thumbnail is fetched at once. Made once; lives as long as the child window.
    vidlark::videos::IFavorites* CompletingFavorites(vidlark::videos::IFavorites& inner);
    vidlark::FIXTHREADARG& fixThreadArg() { return fixArg_; }

protected:
    bool event(QEvent* e) override;

private:
    void OnSelChange(int index);

    QTabWidget* tabs_;
    CThumbView* thumbView_;
    std::array<QWidget*, kTabCount> views_{};
    vidlark::FIXTHREADARG fixArg_;
    std::shared_ptr<vidlark::msg::WorkerThread> fixThread_;
    std::unique_ptr<vidlark::videos::IFavorites> completingFavorites_;
};

// For the main frame's event handler: sends WM_OPEN_LISTING and WM_VIDEOS_READY on to the
// child window unchanged and keeps its result. False for every other event.
bool RouteListingMessage(QEvent* e, CChildView* child);
