#pragma once
// What the four video views build alike: the buttons of their bars (paging, row commands,
// menu buttons, the view mode, the thumbnail size controls), the page bar, the list columns
// and their message boxes. Captions are translated under the view's own class name.
#include <QCoreApplication>
#include <QMenu>
#include <QString>
#include <array>
#include <functional>
#include <map>
#include <span>
#include <string_view>

#include "browse/list/PLListCtrl.h"
#include "browse/videos/VideoPorts.h"

class QAction;
class QIcon;
class QLabel;
class QToolButton;
class CNotifySlider;
class CToolBarNoCmdBar;

namespace vidlark::videos {

using CommandMap = std::map<int, QAction*>;

struct PagingHandlers {
    std::function<void()> first, previous, next, last;
};

struct RowHandlers {
    std::function<void()> play, download, favorites;
};

// The paging and row commands of a view's logic (any class with these members).
template <class Logic>
PagingHandlers PagingOf(Logic& logic) {
    return {[&logic] { logic.FirstPage(); }, [&logic] { logic.PreviousPage(); },
            [&logic] { logic.NextPage(); }, [&logic] { logic.LastPage(); }};
}
template <class Logic>
RowHandlers RowCommandsOf(Logic& logic) {
    return {[&logic] { logic.PlaySelected(true); }, [&logic] { logic.Download(); },
            [&logic] { logic.AddFavorites(); }};
}

// Builds the parts of a view's bars; `context` is the view's class name for translations.
class ViewBarBuilder {
public:
    ViewBarBuilder(QWidget& view, const char* context, CommandMap& commands)
        : view_(view), context_(context), commands_(commands) {}

    QString Tr(const char* text) const;
    // The command `id` of the view, on no bar (a context menu's only).
    QAction* MakeCommand(int id, const QIcon& icon, const QString& text, const QString& tip,
                         std::function<void()> handler);
    // A button of `bar` whose caption is `text` (or `tip`) and whose tip is `tip`.
    QAction* AddButton(CToolBarNoCmdBar& bar, int id, const QIcon& icon, const QString& text,
                       const QString& tip, std::function<void()> handler);
    QAction* AddButton(CToolBarNoCmdBar& bar, int id, const QIcon& icon, const QString& tip,
                       std::function<void()> handler) {
        return AddButton(bar, id, icon, tip, tip, std::move(handler));
    }
    // The paging buttons, then the row commands, each group closed by a separator.
    void AddListingButtons(CToolBarNoCmdBar& bar, PagingHandlers paging, RowHandlers rows);
    // A text button with a list: only an entry of the list chooses; the button's own part
    // opens the list.
    QToolButton* AddMenuButton(CToolBarNoCmdBar& bar, int id, const QString& caption,
                               const QString& tip, QMenu*& menu);
    // "View" with its list of the three modes (`choose` gets the entry's index); the button's
    // own part runs `cycle`. A style that shows an icon gets the view mode's.
    QToolButton* AddViewModeButton(CToolBarNoCmdBar& bar, QMenu*& menu,
                                   std::function<void(int)> choose, std::function<void()> cycle,
                                   Qt::ToolButtonStyle style = Qt::ToolButtonTextOnly);
    // Smaller, the size slider (its notices go to the view) and larger; the slider.
    CNotifySlider* AddThumbnailSize(CToolBarNoCmdBar& bar, std::function<void()> smaller,
                                    std::function<void()> larger);
    // The page bar with the page label and the page slider (notices to the view).
    CToolBarNoCmdBar* BuildPageBar(QLabel*& label, CNotifySlider*& slider);

private:
    void AddPagingButtons(CToolBarNoCmdBar& bar, PagingHandlers handlers);
    void AddRowButtons(CToolBarNoCmdBar& bar, RowHandlers handlers);
    QToolButton* AddSplitButton(CToolBarNoCmdBar& bar, int id, const QString& caption,
                                const QString& tip, QMenu*& menu, Qt::ToolButtonStyle style);

    QWidget& view_;
    const char* context_;
    CommandMap& commands_;
};

// The slider shows the list's thumbnail width, and the size in its tip.
void ShowThumbnailSize(CNotifySlider& slider, const CPLListCtrl& list);

struct VideoColumn {
    const char* caption;  // source text, translated under the view's context
    int width;
};

// The columns of the Videos and Meta Search lists; the fourth column's caption is the view's
// own ("Added Time", "From").
constexpr std::array<VideoColumn, 6> ListingColumns(const char* fourthCaption) {
    return {{{"", 32},
             {"Video Name", 340},
             {"Duration", 60},
             {fourthCaption, 120},
             {"Author", 95},
             {"Views", 95}}};
}

// Inserts the columns and the extra "About This Video" caption, freezes column 0, clears the
// sort mark and restores the widths kept under `widthsKey` (the columns' own by default).
void InsertVideoColumns(CPLListCtrl& list, const char* context,
                        std::span<const VideoColumn> columns, std::u16string_view widthsKey);

// Enter in the list plays the first selected row, if any, through `playRow`; so does a
// double-click its row.
void ConnectPlayKeys(QWidget& view, CPLListCtrl& list, std::function<void(int)> playRow);

// Enter in the list plays the first selected row, a double-click plays its row, a change of
// the rows or the selection runs `changed`; the context menu of the row commands (the view
// shows it).
template <class Logic>
QMenu* WireVideoRows(QWidget& view, const char* context, CPLListCtrl& list, Logic& logic,
                     std::function<void()> changed) {
    QObject::connect(&list, &CPLListCtrl::itemChanged, &view, std::move(changed));
    QObject::connect(&list, &CPLListCtrl::keyDown, &view, [&logic](int key) {
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            logic.PlaySelected(false);
    });
    QObject::connect(&list, &CPLListCtrl::itemDoubleClicked, &view,
                     [&logic](int row) { logic.PlayRow(row); });
    const RowHandlers rows = RowCommandsOf(logic);
    auto* menu = new QMenu(&view);
    menu->addAction(QCoreApplication::translate(context, "Play"), &view, rows.play);
    menu->addAction(QCoreApplication::translate(context, "Add To My Favorite"), &view,
                    rows.favorites);
    menu->addAction(QCoreApplication::translate(context, "Download To Local Disk"), &view,
                    rows.download);
    return menu;
}

// The view's plain message box.
void ShowViewMessage(QWidget* view, const char* context, std::u16string_view text);
// A notice (OK) or question (Yes/No) whose "Don't notify me again." box writes
// "Settings"\<settingName>. True for OK or Yes.
bool ShowViewNotice(QWidget* view, const char* context, ISettingsStore& settings,
                    std::u16string_view settingName, std::u16string_view text,
                    bool question = false);

}  // namespace vidlark::videos
