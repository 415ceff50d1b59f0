// The bars of the four video views as the program makes them: each item in its place with its
// command id, caption, tip and icon, every text looked up under its view's own class name (the
// context of the language file), the columns they set up (the first one is as wide as the
// thumbnails) and their context menus.
#include <QMenu>
#include <QSlider>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QTranslator>
#include <QWidgetAction>

#include <functional>
#include <string>
#include <vector>

#include "app/BrowsingShell.h"
#include "app/app_fixture.h"
#include "browse/child/ChildView.h"
#include "browse/downloaded/DownloadedView.h"
#include "browse/favorites/FavoritesView.h"
#include "browse/list/PLListCtrl.h"
#include "browse/search/SearchView.h"
#include "browse/videos/ThumbView.h"
#include "browse/videos/GlyphIcon.h"
#include "browse/videos/ToolBarNoCmdBar.h"
#include "browse/videos/VideoCommands.h"

namespace vidlark::test {
namespace {

// The four view class names whose texts the marker tags; in the order of the views checked below.
constexpr const char* kViewContexts[] = {"CThumbView", "CSearchView", "CDownloadedView",
                                         "CFavoritesView"};

// Marks every text of the views' contexts with its context, so a text looked up under another
// view's name (or none) shows.
class ContextMarker : public QTranslator {
public:
    // The marker loads no file, so it reports itself as not empty.
    bool isEmpty() const override { return false; }
    // A text of one of the four contexts comes back as "context|source", so "Search" looked up
    // under CSearchView reads "CSearchView|Search"; any other context or an empty source gives a
    // null string, which leaves the text as Qt would have it without this translator.
    QString translate(const char* context, const char* source, const char*, int) const override {
        if (!context || !source || !*source)
            return {};
        for (const char* c : kViewContexts)
            if (qstrcmp(context, c) == 0)
                return QString::fromLatin1(context) + u'|' + QString::fromUtf8(source);
        return {};
    }
};

// A style icon and the short name the expected lines use for it.
struct Icon {
    QStyle::StandardPixmap pixmap;
    const char* name;
};
// IconName returns the first entry that matches, so each of these must look different from every
// other, which the test checks before it reads any bar.
constexpr Icon kIcons[] = {
    {QStyle::SP_MediaSkipBackward, "skip-back"},
    {QStyle::SP_MediaSeekBackward, "seek-back"},
    {QStyle::SP_MediaSeekForward, "seek-fwd"},
    {QStyle::SP_MediaSkipForward, "skip-fwd"},
    {QStyle::SP_MediaPlay, "play"},
    {QStyle::SP_ArrowDown, "down"},
    {QStyle::SP_DialogYesButton, "yes"},
    {QStyle::SP_ArrowLeft, "left"},
    {QStyle::SP_ArrowRight, "right"},
    {QStyle::SP_FileDialogContentsView, "contents"},
    {QStyle::SP_FileDialogDetailedView, "detailed"},
    {QStyle::SP_DialogSaveButton, "save"},
    {QStyle::SP_FileDialogToParent, "to-parent"},
    {QStyle::SP_TrashIcon, "trash"},
    {QStyle::SP_DirOpenIcon, "dir-open"},
};

// Icons are compared as 16 by 16 images.
QImage IconImage(const QIcon& icon) {
    return icon.pixmap(16, 16).toImage();
}

// Whether two icons have one shape, whatever their colours: a glyph icon is drawn in its
// bar's colours.
bool SameShape(const QImage& a, const QImage& b) {
    // Only the alpha of each pixel counts, so an icon redrawn in other colours still has the same
    // shape.
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (qAlpha(a.pixel(x, y)) != qAlpha(b.pixel(x, y)))
                return false;
    return true;
}

// Checks in order: no icon gives "none", an exact style icon its name, a style icon's shape in
// other colours its name with " glyph", the favourite star's shape "star glyph", anything else
// "other".
std::string IconName(const QWidget& view, const QIcon& icon) {
    if (icon.isNull())
        return "none";
    const QImage image = IconImage(icon);
    for (const Icon& i : kIcons)
        if (IconImage(view.style()->standardIcon(i.pixmap)) == image)
            return i.name;
    for (const Icon& i : kIcons)
        if (SameShape(IconImage(view.style()->standardIcon(i.pixmap)), image))
            return std::string(i.name) + " glyph";
    if (SameShape(IconImage(videos::FavoriteGlyph()), image))
        return "star glyph";
    return "other";
}

std::string Text(const QString& s) {
    return s.toStdString();
}

// The ids a view's commands may have; the first whose command is `a` names it.
int IdOf(const QAction* a, const std::function<QAction*(int)>& command) {
    // Ids are tried in this order and 0 means no id; if two ids gave the same action the earlier
    // one would name it.
    for (int id : std::initializer_list<int>{
             videos::ID_FIRST_PAGE, videos::ID_PREVIOUS_PAGE, videos::ID_NEXT_PAGE,
             videos::ID_LAST_PAGE, videos::ID_PLAY, videos::ID_DOWNLOAD, videos::ID_ADD_FAVORITES,
             videos::ID_CATEGORIES, videos::ID_SORT, videos::ID_VIEW_MODE, videos::ID_THUMB_SMALLER,
             videos::ID_THUMB_SIZE, videos::ID_THUMB_LARGER, videos::ID_DELETE,
             search::ID_SEARCH_BOX, search::ID_SEARCH, downloaded::ID_COPY_TO,
             downloaded::ID_MOVE_TO, downloaded::ID_OPEN_FOLDER})
        if (command(id) == a)
            return id;
    return 0;
}

std::string Command(const QWidget& view, const QAction* a, int id) {
    // For instance "32856 CThumbView|Play Video / CThumbView|Play Video [play glyph]": id,
    // caption, tip and icon name.
    return std::to_string(id) + " " + Text(a->text()) + " / " + Text(a->toolTip()) + " [" +
           IconName(view, a->icon()) + "]";
}

// One line an item of the bar, left to right.
std::vector<std::string> Describe(const QWidget& view, const QToolBar& bar,
                                  const std::function<QAction*(int)>& command) {
    // A separator becomes "|", a plain action "button", a tool button "menu" described by its
    // default action, a slider "slider" with its id, and any other widget "box" with its id and
    // the widget's tip.
    std::vector<std::string> out;
    for (QAction* a : bar.actions()) {
        if (a->isSeparator()) {
            out.push_back("|");
            continue;
        }
        auto* widgetAction = qobject_cast<QWidgetAction*>(a);
        if (!widgetAction) {
            out.push_back("button " + Command(view, a, IdOf(a, command)));
            continue;
        }
        QWidget* w = widgetAction->defaultWidget();
        if (auto* button = qobject_cast<QToolButton*>(w)) {
            QAction* d = button->defaultAction();
            std::string line = "menu " + Command(view, d, IdOf(d, command));
            // Any popup mode other than a split button shows as "?", so a wrong mode fails the
            // comparison.
            line += button->popupMode() == QToolButton::MenuButtonPopup ? " split" : " ?";
            line += button->toolButtonStyle() == Qt::ToolButtonTextOnly ? " text" : " text+icon";
            // Only the view-mode button lists its menu entries.
            if (IdOf(d, command) == videos::ID_VIEW_MODE && d->menu())
                for (QAction* entry : d->menu()->actions())
                    line += " <" + Text(entry->text()) + ">";
            out.push_back(line);
        } else if (qobject_cast<QSlider*>(w)) {
            out.push_back("slider " + std::to_string(IdOf(a, command)));
        } else {
            out.push_back("box " + std::to_string(IdOf(a, command)) + " / " + Text(w->toolTip()));
        }
    }
    return out;
}

// One line a column, "caption width" with " frozen" on frozen ones, then the caption of the extra
// area; the first column has no caption, so its line starts with a space.
std::vector<std::string> Columns(CPLListCtrl& list) {
    std::vector<std::string> out;
    CPLHeaderCtrl* header = list.GetHeaderCtrl();
    for (int c = 0; c < header->GetItemCount(); ++c)
        out.push_back(Text(header->ItemCaption(c)) + " " + std::to_string(header->ItemWidth(c)) +
                      (header->IsColumnFrozen(c) ? " frozen" : ""));
    out.push_back("extra " + Text(header->ExtraCaption()));
    return out;
}

// Separators become "|", every other entry its text.
std::vector<std::string> Entries(const QMenu* menu) {
    std::vector<std::string> out;
    for (QAction* a : menu->actions())
        out.push_back(a->isSeparator() ? "|" : Text(a->text()));
    return out;
}

// What one view should show: the lines of its bar, columns and context menu, with "%" where the
// view's name goes.
struct ViewBars {
    const char* name;
    std::vector<std::string> bar;
    std::vector<std::string> columns;
    std::vector<std::string> contextMenu;
};

TEST_F(AppTest, VideoViewsMakeTheirBarsAndColumnsUnderTheirOwnNames) {
    EnsureQApplication();
    ContextMarker marker;
    // Installed before Start so that every text the views look up while they are made passes
    // through the marker.
    QCoreApplication::installTranslator(&marker);
    auto app = Start();
    ASSERT_NE(app->mainFrame(), nullptr);
    CChildView* child = app->mainFrame()->browsing()->childView();
    // Each tab's view must be of its own class, otherwise the matching lines below would be
    // checked against the wrong view.
    auto* thumb = dynamic_cast<CThumbView*>(child->View(CChildView::kVideosTab));
    auto* search = dynamic_cast<CSearchView*>(child->View(CChildView::kSearchTab));
    auto* downloaded = dynamic_cast<CDownloadedView*>(child->View(CChildView::kDownloadedTab));
    auto* favorites = dynamic_cast<CFavoritesView*>(child->View(CChildView::kFavoritesTab));
    ASSERT_TRUE(thumb && search && downloaded && favorites);

    // The icons tell apart, so a wrong one shows.
    for (std::size_t i = 0; i < std::size(kIcons); ++i) {
        // Compared against the thumbnail view's style, the one IconName later uses for that view.
        const QImage image = IconImage(thumb->style()->standardIcon(kIcons[i].pixmap));
        ASSERT_FALSE(image.isNull()) << kIcons[i].name;
        for (std::size_t j = 0; j < i; ++j)
            ASSERT_NE(image, IconImage(thumb->style()->standardIcon(kIcons[j].pixmap)))
                << kIcons[i].name << " looks like " << kIcons[j].name;
    }

    // "%" stands for the view's context. What several views share is written once.
    using Lines = std::vector<std::string>;
    // Concatenates parts in order, so shared pieces and a view's own pieces form one bar.
    const auto join = [](std::initializer_list<Lines> parts) {
        Lines out;
        for (const Lines& part : parts)
            out.insert(out.end(), part.begin(), part.end());
        return out;
    };
    // The page, play, download and favourite buttons the thumbnail and search views share at the
    // start of their bars.
    const Lines listingButtons = {
        "button 32823 %|First Page / %|First Page [skip-back glyph]",
        "button 32824 %|Previous Page / %|Previous Page [seek-back glyph]",
        "button 32825 %|Next Page / %|Next Page [seek-fwd glyph]",
        "button 32826 %|Last Page / %|Last Page [skip-fwd glyph]",
        "|",
        "button 32856 %|Play Video / %|Play Video [play glyph]",
        "|",
        "button 32851 %|Download selected video(s) / %|Download selected video(s) [down]",
        "button 32832 %|Add to my favorite folder / %|Add to my favorite folder [star glyph]",
        "|"};
    // Shown with its caption only, or with its icon beside the caption.
    const auto viewMode = [](const char* style) {
        // A caption-only button has no icon; a button with icon and caption shows the detailed
        // view icon.
        const std::string icon = std::string(style) == "text" ? "none" : "detailed";
        return Lines{"menu 32817 %|View / %|Thumbnail View [" + icon + "] split " + style +
                         " <%|Thumbnails> <%|Thumbnails+Details> <%|Details>",
                     "|"};
    };
    const Lines thumbnailSize = {"button 32818 %|Smaller / %|Smaller [left]", "slider 32820",
                                 "button 32819 %|Larger / %|Larger [right]"};
    // The thumbnail and search views' columns differ only in the fourth caption, "Added Time" or
    // "From".
    const auto listingColumns = [](const char* fourth) {
        return Lines{" 120 frozen",
                     "%|Video Name 340",
                     "%|Duration 60",
                     std::string("%|") + fourth + " 120",
                     "%|Author 95",
                     "%|Views 95",
                     "extra %|About This Video"};
    };
    const Lines listingMenu = {"%|Play", "%|Add To My Favorite", "%|Download To Local Disk"};
    // Same order as the actual array below, so entries are paired by index.
    const std::vector<ViewBars> views = {
        {"CThumbView",
         join({listingButtons,
               {"menu 115 %|Categories / %|Categories [none] split text", "|",
                "menu 32814 %|Sort / %|Sort items [none] split text", "|"},
               viewMode("text"),
               thumbnailSize}),
         listingColumns("Added Time"), listingMenu},
        {"CSearchView",
         join({listingButtons,
               {"box 32872 / %|Search videos", "button 32873 %|Search / %|Search [contents]", "|"},
               viewMode("text+icon"),
               thumbnailSize}),
         listingColumns("From"), listingMenu},
        {"CDownloadedView",
         join({{"button 32856 %|Play / %|Play Video [play glyph]", "|",
                "button 32804 %|Copy to... / %|Copy selected video(s) to another folder [save]",
                "button 32805 %|Move to... / %|Move selected video(s) to another folder "
                "[to-parent]",
                "button 32802 %|Delete / %|Delete selected video(s) [trash]", "|"},
               viewMode("text"),
               thumbnailSize}),
         {" 120 frozen", "%|Video Name 340", "%|Duration 60", "%|Download Time 120",
          "%|Site Name 95", "%|Author 95", "extra %|About This Video"},
         {"%|Play", "%|Copy to...", "%|Move to...", "%|Delete", "%|Open Containing Folder"}},
        {"CFavoritesView",
         join({{"button 32856 %|Play / %|Play Video [play glyph]", "|",
                "button 32851 %|Download To Local Disk / %|Download selected video(s) [down]",
                "button 32802 %|Delete / %|Delete selected video(s) [trash]", "|"},
               viewMode("text"),
               thumbnailSize}),
         {" 120 frozen", "%|Video Name 440", "%|Duration 60", "%|Site Name 120", "%|Author 95",
          "extra %|About This Video"},
         {"%|Play", "%|Delete", "%|Download To Local Disk"}},
    };
    // Every "%" becomes the view's name, so "%|Play" for CFavoritesView reads
    // "CFavoritesView|Play"; the search starts over after each replacement, which ends because the
    // names hold no "%".
    const auto withContext = [](std::vector<std::string> lines, const std::string& context) {
        for (std::string& line : lines)
            for (std::size_t at; (at = line.find('%')) != std::string::npos;)
                line.replace(at, 1, context);
        return lines;
    };
    // The parts of one real view, each command found by id through that view's own lookup.
    struct Actual {
        QWidget* view;
        QToolBar* bar;
        CPLListCtrl* list;
        QMenu* contextMenu;
        std::function<QAction*(int)> command;
    } const actual[] = {
        {thumb, thumb->toolBar(), &thumb->list(), thumb->contextMenu(),
         [thumb](int id) { return thumb->command(id); }},
        {search, search->toolBar(), &search->list(), search->contextMenu(),
         [search](int id) { return search->command(id); }},
        {downloaded, downloaded->toolBar(), &downloaded->list(), downloaded->contextMenu(),
         [downloaded](int id) { return downloaded->command(id); }},
        {favorites, favorites->toolBar(), &favorites->list(), favorites->contextMenu(),
         [favorites](int id) { return favorites->command(id); }},
    };
    for (std::size_t i = 0; i < views.size(); ++i) {
        SCOPED_TRACE(views[i].name);
        const Actual& a = actual[i];
        EXPECT_EQ(Describe(*a.view, *a.bar, a.command), withContext(views[i].bar, views[i].name));
        EXPECT_EQ(Columns(*a.list), withContext(views[i].columns, views[i].name));
        EXPECT_EQ(Entries(a.contextMenu), withContext(views[i].contextMenu, views[i].name));
    }

    // A command of the downloaded view that is on no bar, only in its context menu.
    QAction* openFolder = downloaded->command(downloaded::ID_OPEN_FOLDER);
    // The command must exist even though no bar holds it.
    ASSERT_NE(openFolder, nullptr);
    EXPECT_FALSE(downloaded->toolBar()->actions().contains(openFolder));
    EXPECT_EQ(Command(*downloaded, openFolder, downloaded::ID_OPEN_FOLDER),
              "32853 CDownloadedView|Open Containing Folder / CDownloadedView|Open Containing "
              "Folder [dir-open]");

    app->ExitInstance();
    // The marker is a local, so it is removed before the test returns and is no longer installed
    // once it is gone.
    QCoreApplication::removeTranslator(&marker);
    // Neither start-up nor exit may have shown a message box.
    EXPECT_TRUE(boxes.texts().empty());
}

}  // namespace
}  // namespace vidlark::test
