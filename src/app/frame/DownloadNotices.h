#pragma once
// The download-complete notice of the main frame: for each finished download a popup with the
// video's name and file, and the sound, as the settings "DC Notice" and "PlaySound" ask. Open
// popups stack upwards from the corner of the screen, or from where the user last dragged one.
#include <QPoint>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>

#include "app/frame/CompletionSound.h"
#include "app/frame/DownloadPopup.h"

class CppSQDove3DB;
class QWidget;

namespace vidlark {
class Settings;
}

namespace vidlark::frame {

class DownloadNotices {
public:
    // `downloaded`: the application's connection to the downloaded catalog (may be null: every
    // notice is then a database error). `frame`: whose screen the popups show on.
    DownloadNotices(Settings& settings, CppSQDove3DB* downloaded,
                    std::filesystem::path programFolder, QWidget* frame);
    ~DownloadNotices();  // deletes the popups still open
    DownloadNotices(const DownloadNotices&) = delete;
    DownloadNotices& operator=(const DownloadNotices&) = delete;

    // WM_DOWNLOAD_COMPLETED: `rowId` is the finished video's row in the downloaded catalog's
    // t_item. Returns 1.
    std::intptr_t OnDownloadCompleted(std::int64_t rowId);
    // A new popup above the open ones; plays the sound after it is shown when `playSound`.
    CDownloadPopup* ShowDownloadPopup(const QString& title, const QString& text, bool playSound);
    // "Sound", or the program's own "download-complete.wav".
    std::filesystem::path SoundFile() const;
    void PlaySound();

    const std::list<CDownloadPopup*>& openPopups() const { return open_; }
    CDownloadPopup* popupShown() const { return shown_; }
    // Where the user last dragged a popup to (its bottom-right corner); (-1, -1) until then.
    QPoint rememberedPosition() const { return remembered_; }
    CompletionSound& sound() { return sound_; }
    // How long popups made from now on fade and stay.
    void SetPopupTimes(CDownloadPopup::Times times) { times_ = times; }

private:
    QPoint DefaultCorner() const;
    void OnPopupClosed(CDownloadPopup* popup);

    Settings& settings_;
    CppSQDove3DB* downloaded_;
    std::filesystem::path programFolder_;
    QPointer<QWidget> frame_;
    CompletionSound sound_;
    CDownloadPopup::Times times_;
    std::list<CDownloadPopup*> open_;              // oldest first
    std::list<QPointer<CDownloadPopup>> closing_;  // closed, their deletion pending
    CDownloadPopup* shown_ = nullptr;
    QPoint remembered_{-1, -1};
};

}  // namespace vidlark::frame
