/*
 * Asks a Yes/No question before exit only when the notice is not silenced, a download queue exists
 * and the queue reports an active download; in every other case it allows the quit at once.
 */
#include "app/frame/QuitNotice.h"

#include <QCoreApplication>

#include "platform/ui/DlgNotice.h"
#include "download/queue/FormDownloading.h"

namespace vidlark::frame {

bool ConfirmQuit(QWidget* frame, Settings& settings, const download::CFormDownloading* queue) {
    constexpr std::u16string_view kName = u"Quit Notice";
    // The silenced check runs first, so a silenced notice never queries the queue.
    if (ui::CDlgNotice::IsSilenced(kName, &settings) || !queue || !queue->IsDownloadActive())
        return true;
    ui::CDlgNotice dlg(kName, frame, {}, 0, &settings);
    dlg.SetContent(
        QCoreApplication::translate(
            "CMainFrame", "Some downloads are in progress.\nDo you really want to exit Vidlark?")
            .toStdU16String());
    dlg.SetCommonButtons(ui::TDCBF_YES_BUTTON | ui::TDCBF_NO_BUTTON);
    constexpr int kNo = 7;
    // Only the No result blocks the quit; any other result of the dialog lets the window close.
    return dlg.DoModal() != kNo;
}

}  // namespace vidlark::frame
