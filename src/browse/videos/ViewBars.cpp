/*
 * ViewBarBuilder makes a view's toolbar commands, split and menu buttons, sliders and page bar.
 * Each object is parented to the view or a bar so that Qt owns it, and each is filed under its
 * command id in commands_. Every handler is a std::function moved into a lambda connected to the
 * action's triggered signal. The free helpers set the thumbnail slider without echoing back, bind
 * Enter and double-click to playing a row, insert columns whose default widths come from their own
 * widths, and show message boxes and silenceable notices translated under the view's context.
 */
#include "browse/videos/ViewBars.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QWidget>
#include <vector>

#include "platform/qt_text.h"
#include "browse/list/ListSettings.h"
#include "browse/list/PLListCtrl.h"
#include "browse/videos/GlyphIcon.h"
#include "browse/videos/NotifySlider.h"
#include "browse/videos/ThumbViewLogic.h"
#include "browse/videos/ToolBarNoCmdBar.h"
#include "browse/videos/VideoCommands.h"
#include "browse/videos/ViewTexts.h"

namespace vidlark::videos {

namespace {

constexpr int kPageLabelWidth = 100;
constexpr int kThumbSliderWidth = 90;

constexpr auto& Q = ui::ToQString;

}  // namespace

// Looked up under context_, so each view's strings are translated apart from every other view's.
QString ViewBarBuilder::Tr(const char* text) const {
    return QCoreApplication::translate(context_, text);
}

QAction* ViewBarBuilder::MakeCommand(int id, const QIcon& icon, const QString& text,
                                     const QString& tip, std::function<void()> handler) {
    // Parented to the view, so the view deletes it.
    auto* a = new QAction(icon, text, &view_);
    a->setToolTip(tip);
    // The lambda ignores triggered's checked argument and just calls the handler.
    QObject::connect(a, &QAction::triggered, &view_, [handler = std::move(handler)] { handler(); });
    // Making a second command with the same id replaces the first in commands_.
    commands_[id] = a;
    return a;
}

QAction* ViewBarBuilder::AddButton(CToolBarNoCmdBar& bar, int id, const QIcon& icon,
                                   const QString& text, const QString& tip,
                                   std::function<void()> handler) {
    QAction* a = MakeCommand(id, icon, text, tip, std::move(handler));
    bar.addAction(a);
    return a;
}

void ViewBarBuilder::AddListingButtons(CToolBarNoCmdBar& bar, PagingHandlers paging,
                                       RowHandlers rows) {
    AddPagingButtons(bar, std::move(paging));
    bar.addSeparator();
    AddRowButtons(bar, std::move(rows));
    // The trailing separator divides these buttons from whatever the caller adds next.
    bar.addSeparator();
}

void ViewBarBuilder::AddPagingButtons(CToolBarNoCmdBar& bar, PagingHandlers h) {
    QStyle* s = view_.style();
    // AddButton adds the action to the bar first, which DrawAsGlyph needs in order to find its
    // button.
    bar.DrawAsGlyph(AddButton(bar, ID_FIRST_PAGE, s->standardIcon(QStyle::SP_MediaSkipBackward),
                              Tr("First Page"), std::move(h.first)));
    bar.DrawAsGlyph(AddButton(bar, ID_PREVIOUS_PAGE, s->standardIcon(QStyle::SP_MediaSeekBackward),
                              Tr("Previous Page"), std::move(h.previous)));
    bar.DrawAsGlyph(AddButton(bar, ID_NEXT_PAGE, s->standardIcon(QStyle::SP_MediaSeekForward),
                              Tr("Next Page"), std::move(h.next)));
    bar.DrawAsGlyph(AddButton(bar, ID_LAST_PAGE, s->standardIcon(QStyle::SP_MediaSkipForward),
                              Tr("Last Page"), std::move(h.last)));
}

void ViewBarBuilder::AddRowButtons(CToolBarNoCmdBar& bar, RowHandlers h) {
    QStyle* s = view_.style();
    bar.DrawAsGlyph(AddButton(bar, ID_PLAY, s->standardIcon(QStyle::SP_MediaPlay), Tr("Play Video"),
                              std::move(h.play)));
    bar.addSeparator();
    // Not drawn as a glyph, so this button keeps the style's own icon colours.
    AddButton(bar, ID_DOWNLOAD, s->standardIcon(QStyle::SP_ArrowDown),
              Tr("Download selected video(s)"), std::move(h.download));
    bar.DrawAsGlyph(AddButton(bar, ID_ADD_FAVORITES, FavoriteGlyph(),
                              Tr("Add to my favorite folder"), std::move(h.favorites)));
}

QToolButton* ViewBarBuilder::AddSplitButton(CToolBarNoCmdBar& bar, int id, const QString& caption,
                                            const QString& tip, QMenu*& menu,
                                            Qt::ToolButtonStyle style) {
    auto* button = new QToolButton(&bar);
    // The action and its menu are parented to the button, so they are deleted with it.
    auto* action = new QAction(caption, button);
    action->setToolTip(tip);
    menu = new QMenu(button);
    action->setMenu(menu);
    button->setDefaultAction(action);
    // The main part triggers the action and the arrow opens the menu.
    button->setPopupMode(QToolButton::MenuButtonPopup);
    button->setToolButtonStyle(style);
    bar.addWidget(button);
    // Filed under the button's own action, not the widget action that addWidget returns.
    commands_[id] = action;
    return button;
}

QToolButton* ViewBarBuilder::AddMenuButton(CToolBarNoCmdBar& bar, int id, const QString& caption,
                                           const QString& tip, QMenu*& menu) {
    QToolButton* button = AddSplitButton(bar, id, caption, tip, menu, Qt::ToolButtonTextOnly);
    // commands_[id] was filled by AddSplitButton, so clicking the main part opens the same menu as
    // the arrow.
    QObject::connect(commands_[id], &QAction::triggered, button, &QToolButton::showMenu);
    return button;
}

QToolButton* ViewBarBuilder::AddViewModeButton(CToolBarNoCmdBar& bar, QMenu*& menu,
                                               std::function<void(int)> choose,
                                               std::function<void()> cycle,
                                               Qt::ToolButtonStyle style) {
    QToolButton* button =
        AddSplitButton(bar, ID_VIEW_MODE, Tr("View"), Tr("Thumbnail View"), menu, style);
    // An icon is set only when the style shows icons.
    if (style != Qt::ToolButtonTextOnly)
        commands_[ID_VIEW_MODE]->setIcon(
            view_.style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    const char* modes[] = {"Thumbnails", "Thumbnails+Details", "Details"};
    // Menu entry i sends i to `choose`: 0 thumbnails, 1 thumbnails with details, 2 details, the
    // entries SetViewModeOf takes. The main part cycles through the modes instead.
    for (int i = 0; i < 3; ++i)
        menu->addAction(Tr(modes[i]), &view_, [choose, i] { choose(i); });
    QObject::connect(commands_[ID_VIEW_MODE], &QAction::triggered, &view_,
                     [cycle = std::move(cycle)] { cycle(); });
    return button;
}

CNotifySlider* ViewBarBuilder::AddThumbnailSize(CToolBarNoCmdBar& bar,
                                                std::function<void()> smaller,
                                                std::function<void()> larger) {
    QStyle* s = view_.style();
    AddButton(bar, ID_THUMB_SMALLER, s->standardIcon(QStyle::SP_ArrowLeft), Tr("Smaller"),
              std::move(smaller));
    auto* slider = new CNotifySlider(ID_THUMB_SIZE, Qt::Horizontal, &bar);
    slider->setRange(kMinThumbnailWidth, kMaxThumbnailWidth);
    slider->setFixedWidth(kThumbSliderWidth);
    slider->SetNotifyWindow(&view_);
    // Stores the QAction that addWidget returns for the slider, so the slider can be reached by id
    // like the buttons.
    commands_[ID_THUMB_SIZE] = bar.addWidget(slider);
    AddButton(bar, ID_THUMB_LARGER, s->standardIcon(QStyle::SP_ArrowRight), Tr("Larger"),
              std::move(larger));
    return slider;
}

CToolBarNoCmdBar* ViewBarBuilder::BuildPageBar(QLabel*& label, CNotifySlider*& slider) {
    // The page bar belongs to the view; its caller lays it out, for example with LayOutViewBars.
    auto* bar = new CToolBarNoCmdBar(ID_PAGE_BAR, &view_);
    label = new QLabel(Tr(kPageCaption), bar);
    // A fixed width with word wrap makes a long page text wrap instead of widening the bar.
    label->setFixedWidth(kPageLabelWidth);
    label->setWordWrap(true);
    bar->addWidget(label);
    slider = new CNotifySlider(ID_PAGE_SLIDER, Qt::Vertical, bar);
    slider->setToolTip(Tr("Locate to a page"));
    // Qt puts a vertical slider's minimum at the bottom; inverting it puts the minimum at the top.
    slider->setInvertedAppearance(true);
    slider->SetNotifyWindow(&view_);
    commands_[ID_PAGE_SLIDER] = bar->addWidget(slider);
    return bar;
}

void ShowThumbnailSize(CNotifySlider& slider, const CPLListCtrl& list) {
    {
        // Blocks signals only inside this scope, so setting the value does not come back to the
        // view as a user move.
        const QSignalBlocker block(&slider);
        slider.setValue(list.GetThumbnailWidth());
    }
    slider.setToolTip(Q(ThumbnailSizeTip(list.GetThumbnailWidth(), list.GetThumbnailHeight())));
}

void ConnectPlayKeys(QWidget& view, CPLListCtrl& list, std::function<void(int)> playRow) {
    // The connection's context is the view, so it ends with the view; the list is captured by
    // reference and must live at least as long.
    QObject::connect(&list, &CPLListCtrl::keyDown, &view, [&list, playRow](int key) {
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            const auto rows = list.GetSelectedRows();
            // Enter plays the first selected row in list order; with nothing selected it does
            // nothing.
            if (!rows.empty())
                playRow(rows.front());
        }
    });
    // The double-clicked row's argument goes straight to playRow.
    QObject::connect(&list, &CPLListCtrl::itemDoubleClicked, &view, std::move(playRow));
}

void InsertVideoColumns(CPLListCtrl& list, const char* context,
                        std::span<const VideoColumn> columns, std::u16string_view widthsKey) {
    std::vector<int> widths;
    int index = 0;
    for (const VideoColumn& c : columns) {
        list.InsertColumn(
            index++, c.caption[0] ? QCoreApplication::translate(context, c.caption) : QString(),
            Qt::AlignLeft, c.width);
        widths.push_back(c.width);
    }
    list.SetExtraCaption(QCoreApplication::translate(context, "About This Video"));
    list.GetHeaderCtrl()->FreezeColumn(0);
    list.GetHeaderCtrl()->SetSortMark(-1, true);
    // The default width string is made from the columns' own widths, in column order.
    list.RestoreColumnWidths(widthsKey, FormatColumnWidths(widths));
}

void ShowViewMessage(QWidget* view, const char* context, std::u16string_view text) {
    QMessageBox::information(view, QCoreApplication::translate(context, "Vidlark"), Q(text));
}

bool ShowViewNotice(QWidget* view, const char* context, ISettingsStore& settings,
                    std::u16string_view settingName, std::u16string_view text, bool question) {
    QMessageBox box(question ? QMessageBox::Question : QMessageBox::Information,
                    QCoreApplication::translate(context, "Vidlark"), Q(text),
                    question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, view);
    auto* silence =
        new QCheckBox(QCoreApplication::translate(context, "Don't notify me again."), &box);
    box.setCheckBox(silence);
    const int answer = box.exec();
    if (silence->isChecked())
        settings.WriteInt(kSettingsSection, settingName, 1);
    return answer == (question ? QMessageBox::Yes : QMessageBox::Ok);
}

}  // namespace vidlark::videos
