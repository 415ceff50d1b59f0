/*
 * Builds the pieces each video view makes the same way. Columns go in at indexes 0, 1, 2 in the
 * order given, with captions translated under the caller's context. The thumbnail slider is
 * limited to kMinThumbnailWidth through kMaxThumbnailWidth. Notices are modal boxes whose "Don't
 * notify me again." check writes 1 under the Settings section.
 */
#include "browse/videos/VideoViewParts.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QMessageBox>

#include "browse/list/PLListCtrl.h"
#include "browse/videos/NotifySlider.h"
#include "browse/videos/ThumbViewLogic.h"
#include "browse/videos/ToolBarNoCmdBar.h"
#include "browse/videos/ViewTexts.h"

namespace vidlark::videos {

namespace {
constexpr int kThumbSliderWidth = 90;
}

void InsertVideoColumns(CPLListCtrl& list, const char* context,
                        std::initializer_list<VideoColumn> columns, std::u16string_view widthsKey,
                        std::u16string_view defaultWidths) {
    int index = 0;
    for (const VideoColumn& c : columns)
        list.InsertColumn(index++, QCoreApplication::translate(context, c.caption), Qt::AlignLeft,
                          c.width);
    list.SetExtraCaption(QCoreApplication::translate(context, "About This Video"));
    // Done after the inserts, so column 0 already exists to be frozen.
    list.GetHeaderCtrl()->FreezeColumn(0);
    list.GetHeaderCtrl()->SetSortMark(-1, true);
    // Runs only after every column exists, so each restored width has a column to go to.
    list.RestoreColumnWidths(widthsKey, defaultWidths);
}

CNotifySlider* AddThumbnailSlider(CToolBarNoCmdBar* toolBar, int id, QWidget* notifyWindow) {
    // Parented to the toolbar, which then owns and deletes it.
    auto* slider = new CNotifySlider(id, Qt::Horizontal, toolBar);
    slider->setRange(kMinThumbnailWidth, kMaxThumbnailWidth);
    slider->setFixedWidth(kThumbSliderWidth);
    slider->SetNotifyWindow(notifyWindow);
    return slider;
}

bool ShowViewNotice(QWidget* parent, ISettingsStore& settings, const char* context,
                    std::u16string_view settingName, std::u16string_view text, bool question) {
    QMessageBox box(question ? QMessageBox::Question : QMessageBox::Information,
                    QCoreApplication::translate(context, "Vidlark"),
                    QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())),
                    question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, parent);
    auto* silence =
        new QCheckBox(QCoreApplication::translate(context, "Don't notify me again."), &box);
    box.setCheckBox(silence);
    const int answer = box.exec();
    // The setting is written whatever button was pressed, a No included; the return value reports
    // only the answer.
    if (silence->isChecked())
        settings.WriteInt(kSettingsSection, settingName, 1);
    return answer == (question ? QMessageBox::Yes : QMessageBox::Ok);
}

}  // namespace vidlark::videos
