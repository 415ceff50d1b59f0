#pragma once
// The "Downloaded Videos" tab: the finished downloads of the catalog with their thumbnails, a
// toolbar for playing, copying, moving and deleting them, view modes and the thumbnail size.
// Decisions live in DownloadedLogic; this window wires controls to it and asks the questions.
#include <QWidget>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "browse/downloaded/DownloadedLogic.h"
#include "browse/list/ListSettings.h"
#include "browse/videos/VideoCommands.h"
#include "platform/settings/Settings.h"

class QAction;
class QMenu;
class QToolButton;
class CNotifySlider;
class CToolBarNoCmdBar;
class CppSQDove3DB;

namespace vidlark {
class CPLListCtrl;
class IMessageBoxService;
}  // namespace vidlark

namespace vidlark::downloaded {

using videos::ID_DELETE;
using videos::ID_PLAY;
using videos::ID_THUMB_LARGER;
using videos::ID_THUMB_SIZE;
using videos::ID_THUMB_SMALLER;
using videos::ID_VIEW_MODE;
using videos::ID_VIEW_TOOLBAR;

// The commands that only this view has.
enum CommandId : int {
    ID_COPY_TO = 32804,
    ID_MOVE_TO = 32805,
    ID_OPEN_FOLDER = 32853,
};

// Opens files with the desktop's programs: only when the desktop database names a default
// program for the file's type, since the desktop opener reports success even when nothing
// handles the file.
class DesktopFiles final : public IDesktop {
public:
    bool OpenFile(const std::u16string& path) override;
    bool OpenFolder(const std::u16string& folder) override;
};

}  // namespace vidlark::downloaded

class CDownloadedView : public QWidget, private vidlark::downloaded::IDownloadedPrompts {
public:
    // `catalog`: the application's connection to "Downloaded.qzd"; `thumbPath`:
    // "DownloadedThumb.qzd".
    CDownloadedView(vidlark::Settings& settings, CppSQDove3DB* catalog,
                    std::filesystem::path thumbPath, QWidget* parent = nullptr);
    ~CDownloadedView() override;

    int AddItem(const vidlark::downloaded::DownloadedItem& item);
    void SetToolbarLocation(int location);
    void SetPlayer(vidlark::downloaded::ILocalPlayer* player) { logic_->SetPlayer(player); }
    // Lists the catalog, once: when the view is first shown or its rows are first asked for,
    // so the program's start does not wait for a long catalog.
    void EnsureLoaded();
    void PlayItem(int row) {
        EnsureLoaded();
        logic_->PlayItem(row);
    }

    // Where its messages go (nullptr: the program's current message-box service).
    void SetMessageService(vidlark::IMessageBoxService* messages) { messages_ = messages; }
    // The folder picker; tests answer instead.
    using FolderChooser =
        std::function<std::optional<std::u16string>(const QString& title, const QString& start)>;
    void SetFolderChooser(FolderChooser chooser) { chooseFolder_ = std::move(chooser); }

    vidlark::downloaded::DownloadedLogic& logic() {
        EnsureLoaded();
        return *logic_;
    }
    vidlark::CPLListCtrl& list() {
        EnsureLoaded();
        return *list_;
    }
    QAction* command(int id) const;
    CToolBarNoCmdBar* toolBar() const { return toolBar_; }
    CNotifySlider* thumbnailSlider() const { return thumbSlider_; }
    QMenu* viewMenu() const { return viewMenu_; }
    QMenu* contextMenu() const { return contextMenu_; }

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    class ListOnCtrl;

    void OnInitialUpdate();
    void BuildToolBar();
    void BuildColumns();
    void RecalcLayout();
    void ShowThumbnailSize();
    void UpdateCommands();

    void MessageBox(std::u16string_view text) override;
    void Information(std::u16string_view text) override;
    std::optional<std::u16string> ChooseFolder(std::u16string_view title,
                                               std::u16string_view start) override;
    vidlark::downloaded::Answer AskOverwrite(std::u16string_view text,
                                             std::u16string_view checkText) override;
    bool AskKeepLinks(std::u16string_view text) override;
    vidlark::downloaded::Answer AskDelete(std::u16string_view text, std::u16string_view checkText,
                                          bool initialCheck) override;

    vidlark::Settings& settings_;
    vidlark::ListSettingsStoreOf<vidlark::Settings> store_;
    vidlark::CPLListCtrl* list_;
    std::unique_ptr<ListOnCtrl> listOps_;
    std::unique_ptr<vidlark::downloaded::DownloadedLogic> logic_;
    vidlark::downloaded::DesktopFiles desktop_;
    CToolBarNoCmdBar* toolBar_ = nullptr;
    std::map<int, QAction*> commands_;
    QMenu* viewMenu_ = nullptr;
    QToolButton* viewButton_ = nullptr;
    CNotifySlider* thumbSlider_ = nullptr;
    QMenu* contextMenu_ = nullptr;
    FolderChooser chooseFolder_;
    vidlark::IMessageBoxService* messages_ = nullptr;
    bool loaded_ = false;
};
