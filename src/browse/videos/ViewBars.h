#pragma once
// The controls that the video views share on their bars: paging buttons, the row commands,
// the thumbnail size controls and the page bar, and their message boxes. Captions are
// translated under the view's own class name.
#include <QCoreApplication>
#include <QMenu>
#include <QString>
#include <functional>
#include <map>
#include <string_view>

#include "browse/list/PLListCtrl.h"
#include "browse/videos/VideoPorts.h"

class QAction;
class QIcon;
class QLabel;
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
    QAction* AddButton(CToolBarNoCmdBar& bar, int id, const QIcon& icon, const QString& tip,
                       std::function<void()> handler);
    void AddPagingButtons(CToolBarNoCmdBar& bar, PagingHandlers handlers);
    void AddRowButtons(CToolBarNoCmdBar& bar, RowHandlers handlers);
    // Smaller, the size slider (its notices go to the view) and larger; the slider.
    CNotifySlider* AddThumbnailSize(CToolBarNoCmdBar& bar, std::function<void()> smaller,
                                    std::function<void()> larger);
    // The page bar with the page label and the page slider (notices to the view).
    CToolBarNoCmdBar* BuildPageBar(QLabel*& label, CNotifySlider*& slider);

private:
    QWidget& view_;
    const char* context_;
    CommandMap& commands_;
};

// The six columns of a video list and its extra column; the fourth column's caption is the
// view's own ("Added Time", "From"); widths from the setting `widthsKey`.
void InsertVideoColumns(vidlark::CPLListCtrl& list, const char* context, const char* fourthCaption,
                        std::u16string_view widthsKey);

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

// The view's plain message box and its silenceable notice ("Don't notify me again." writes
// "Settings"\<name>).
void ShowViewMessage(QWidget* view, const char* context, std::u16string_view text);
void ShowSilenceableNotice(QWidget* view, const char* context, ISettingsStore& settings,
                           std::u16string_view settingName, std::u16string_view text);

}  // namespace vidlark::videos
