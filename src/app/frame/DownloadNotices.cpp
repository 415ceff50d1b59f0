/*
 * Turns a finished download into a popup and, or only, the completion sound, as the settings ask,
 * and keeps the popups it made. The item's name and path come from the downloaded catalog, and
 * each new popup is placed from the remembered or default corner beside the open ones. A popup's
 * onClosed moves it from open_ to closing_ and queues its deletion, and onMoved records where the
 * next stack starts. The destructor deletes what is still open or pending, clearing onClosed first
 * so that no deleted popup calls back into this object.
 */
#include "app/frame/DownloadNotices.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <vector>

#include "app/frame/PopupStack.h"
#include "app/ui/SplashScreenEx.h"
#include "platform/db/CppSQDove3.h"
#include "platform/settings/Settings.h"

namespace vidlark::frame {
namespace {

constexpr std::u16string_view kSection = u"Settings";

QString Tr(const char* text) {
    return QCoreApplication::translate("CMainFrame", text);
}

}  // namespace

DownloadNotices::DownloadNotices(Settings& settings, CppSQDove3DB* downloaded,
                                 std::filesystem::path programFolder, QWidget* frame)
    : settings_(settings),
      downloaded_(downloaded),
      programFolder_(std::move(programFolder)),
      frame_(frame) {}

DownloadNotices::~DownloadNotices() {
    for (CDownloadPopup* popup : open_) {
        popup->onClosed = nullptr;
        delete popup;
    }
    // Popups already deleted by their queued call read as null here, and deleting null does
    // nothing.
    for (const QPointer<CDownloadPopup>& popup : closing_)
        delete popup.data();
}

std::intptr_t DownloadNotices::OnDownloadCompleted(std::int64_t rowId) {
    const bool playSound = settings_.GetInt(kSection, u"PlaySound", 1) != 0;
    const bool notice = settings_.GetInt(kSection, u"DC Notice", 1) != 0;
    // With the notice off, the sound still plays if asked, and no catalog lookup is made.
    if (!notice) {
        if (playSound)
            PlaySound();
        return 1;
    }
    std::u16string name;
    std::u16string path;
    try {
        if (!downloaded_)
            throw CppSQDove3Exception(1, "no downloaded catalog");
        CppSQDove3Statement select =
            downloaded_->compileStatement(u"select iname,path from t_item where rowid=?;");
        select.bind(1, rowId);
        CppSQDove3Query row = select.execQuery();
        // A missing row leaves name and path empty, and the popup is still shown with them.
        if (!row.eof()) {
            name = row.getStringField(0);
            path = row.getStringField(1);
        }
    } catch (const CppSQDove3Exception&) {
        // A missing catalog or a failing query gives neither popup nor sound, even when PlaySound
        // is on.
        return 1;  // no notice, no sound
    }
    QString title = Tr("Download Completed - %s");
    // Only the first "%s" is replaced; a translation without it keeps its title unchanged.
    if (const qsizetype at = title.indexOf(QLatin1String("%s")); at >= 0)
        title.replace(at, 2, QString::fromStdU16String(name));
    ShowDownloadPopup(title, QString::fromStdU16String(path), playSound);
    return 1;
}

// The bottom-right of the usable area of the frame's screen, or of the primary one, as a corner
// one past the last pixel, which is what CDownloadPopup::ShowAt expects: an area at (0, 0) of 1920
// by 1040 gives (1920, 1040).
QPoint DownloadNotices::DefaultCorner() const {
    QScreen* screen = frame_ ? frame_->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {CDownloadPopup::kSize.width(), CDownloadPopup::kSize.height()};
    const QRect area = screen->availableGeometry();
    return {area.x() + area.width(), area.y() + area.height()};
}

CDownloadPopup* DownloadNotices::ShowDownloadPopup(const QString& title, const QString& text,
                                                   bool playSound) {
    auto* popup = new CDownloadPopup(title, text, ui::WindowOpacitySupported(), times_);
    shown_ = popup;
    popup->onClosed = [this](CDownloadPopup* p) { OnPopupClosed(p); };
    popup->onMoved = [this](CDownloadPopup* p) { remembered_ = p->corner(); };

    // (-1, -1) marks that no popup has been dragged yet.
    const QPoint start = remembered_ != QPoint(-1, -1) ? remembered_ : DefaultCorner();
    std::vector<PopupSpot> spots;
    for (const CDownloadPopup* open : open_)
        spots.push_back({open->corner(), open->size()});
    popup->ShowAt(PlacePopup(start, popup->size(), spots));
    open_.push_back(popup);
    if (playSound)
        PlaySound();
    return popup;
}

void DownloadNotices::OnPopupClosed(CDownloadPopup* popup) {
    open_.remove(popup);
    if (shown_ == popup)
        shown_ = nullptr;
    // Closing runs inside the popup's own handlers: it goes once they have returned.
    closing_.remove_if([](const QPointer<CDownloadPopup>& p) { return p.isNull(); });
    closing_.emplace_back(popup);
    // The QPointer makes the queued delete a no-op if the destructor has already deleted this
    // popup.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [gone = QPointer(popup)] { delete gone.data(); },
        Qt::QueuedConnection);
}

std::filesystem::path DownloadNotices::SoundFile() const {
    const std::u16string fallback = (programFolder_ / "download-complete.wav").u16string();
    return std::filesystem::path(settings_.GetString(kSection, u"Sound", fallback));
}

void DownloadNotices::PlaySound() {
    sound_.Play(SoundFile());
}

}  // namespace vidlark::frame
