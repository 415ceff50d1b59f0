#include "app/MainFrame.h"

#include <QByteArray>
#include <QCloseEvent>

#include "platform/settings/Settings.h"

namespace {
constexpr std::u16string_view kSection = u"Settings";
constexpr std::u16string_view kPlacement = u"Window Position";
}  // namespace

CMainFrame::CMainFrame(vidlark::Settings& settings) : settings_(settings) {
    resize(800, 600);
}

bool CMainFrame::RestorePlacementAndShow() {
    const auto saved = settings_.GetBinary(kSection, kPlacement);
    const bool restored = saved && !saved->empty() &&
                          restoreGeometry(QByteArray(reinterpret_cast<const char*>(saved->data()),
                                                     static_cast<qsizetype>(saved->size())));
    if (restored) {
        show();  // in the state the placement holds (normal, maximised ...)
    } else {
        showNormal();
    }
    return restored;
}

void CMainFrame::SavePlacement() {
    const QByteArray geometry = saveGeometry();
    settings_.WriteBinary(kSection, kPlacement,
                          std::vector<std::uint8_t>(geometry.begin(), geometry.end()));
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    SavePlacement();
    QMainWindow::closeEvent(event);
}
