#include "browse/videos/ViewBars.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QStyle>
#include <QWidget>

#include "platform/qt_text.h"
#include "browse/list/PLListCtrl.h"
#include "browse/videos/NotifySlider.h"
#include "browse/videos/ThumbView.h"
#include "browse/videos/ToolBarNoCmdBar.h"
#include "browse/videos/VideoViewParts.h"
#include "browse/videos/ViewTexts.h"

namespace vidlark::videos {

namespace {

constexpr int kPageLabelWidth = 100;

constexpr auto& Q = ui::ToQString;

}  // namespace

QString ViewBarBuilder::Tr(const char* text) const {
    return QCoreApplication::translate(context_, text);
}

QAction* ViewBarBuilder::AddButton(CToolBarNoCmdBar& bar, int id, const QIcon& icon,
                                   const QString& tip, std::function<void()> handler) {
    QAction* a = bar.addAction(icon, tip);
    a->setToolTip(tip);
    QObject::connect(a, &QAction::triggered, &view_, [handler = std::move(handler)] { handler(); });
    commands_[id] = a;
    return a;
}

void ViewBarBuilder::AddPagingButtons(CToolBarNoCmdBar& bar, PagingHandlers h) {
    QStyle* s = view_.style();
    AddButton(bar, ID_FIRST_PAGE, s->standardIcon(QStyle::SP_MediaSkipBackward), Tr("First Page"),
              std::move(h.first));
    AddButton(bar, ID_PREVIOUS_PAGE, s->standardIcon(QStyle::SP_MediaSeekBackward),
              Tr("Previous Page"), std::move(h.previous));
    AddButton(bar, ID_NEXT_PAGE, s->standardIcon(QStyle::SP_MediaSeekForward), Tr("Next Page"),
              std::move(h.next));
    AddButton(bar, ID_LAST_PAGE, s->standardIcon(QStyle::SP_MediaSkipForward), Tr("Last Page"),
              std::move(h.last));
}

void ViewBarBuilder::AddRowButtons(CToolBarNoCmdBar& bar, RowHandlers h) {
    QStyle* s = view_.style();
    AddButton(bar, ID_PLAY, s->standardIcon(QStyle::SP_MediaPlay), Tr("Play Video"),
              std::move(h.play));
    bar.addSeparator();
    AddButton(bar, ID_DOWNLOAD, s->standardIcon(QStyle::SP_ArrowDown),
              Tr("Download selected video(s)"), std::move(h.download));
    AddButton(bar, ID_ADD_FAVORITES, s->standardIcon(QStyle::SP_DialogYesButton),
              Tr("Add to my favorite folder"), std::move(h.favorites));
}

CNotifySlider* ViewBarBuilder::AddThumbnailSize(CToolBarNoCmdBar& bar,
                                                std::function<void()> smaller,
                                                std::function<void()> larger) {
    QStyle* s = view_.style();
    AddButton(bar, ID_THUMB_SMALLER, s->standardIcon(QStyle::SP_ArrowLeft), Tr("Smaller"),
              std::move(smaller));
    CNotifySlider* slider = AddThumbnailSlider(&bar, ID_THUMB_SIZE, &view_);
    commands_[ID_THUMB_SIZE] = bar.addWidget(slider);
    AddButton(bar, ID_THUMB_LARGER, s->standardIcon(QStyle::SP_ArrowRight), Tr("Larger"),
              std::move(larger));
    return slider;
}

CToolBarNoCmdBar* ViewBarBuilder::BuildPageBar(QLabel*& label, CNotifySlider*& slider) {
    auto* bar = new CToolBarNoCmdBar(ID_PAGE_BAR, &view_);
    label = new QLabel(Tr(kPageCaption), bar);
    label->setFixedWidth(kPageLabelWidth);
    label->setWordWrap(true);
    bar->addWidget(label);
    slider = new CNotifySlider(ID_PAGE_SLIDER, Qt::Vertical, bar);
    slider->setToolTip(Tr("Locate to a page"));
    slider->setInvertedAppearance(true);
    slider->SetNotifyWindow(&view_);
    commands_[ID_PAGE_SLIDER] = bar->addWidget(slider);
    return bar;
}

void InsertVideoColumns(CPLListCtrl& list, const char* context, const char* fourthCaption,
                        std::u16string_view widthsKey) {
    InsertVideoColumns(list, context,
                       {{"", 32},
                        {"Video Name", 340},
                        {"Duration", 60},
                        {fourthCaption, 120},
                        {"Author", 95},
                        {"Views", 95}},
                       widthsKey, kDefaultColumnWidths);
}

void ShowViewMessage(QWidget* view, const char* context, std::u16string_view text) {
    QMessageBox::information(view, QCoreApplication::translate(context, "Vidlark"), Q(text));
}

void ShowSilenceableNotice(QWidget* view, const char* context, ISettingsStore& settings,
                           std::u16string_view settingName, std::u16string_view text) {
    ShowViewNotice(view, settings, context, settingName, text, false);
}

}  // namespace vidlark::videos
