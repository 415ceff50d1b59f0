// The Downloaded Videos window on the offscreen platform: its list control, header, toolbar,
// the notices it asks with, and the desktop road for files that are not played embedded.
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QKeyEvent>
#include <QCheckBox>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>

#include "app/recording_message_box.h"
#include "appui/fake_launcher.h"
#include "appui/ui_app.h"
#include "browse/downloaded/DownloadedView.h"
#include "browse/image_fixtures.h"
#include "browse/list/PLListCtrl.h"
#include "browse/videos/NotifySlider.h"
#include "browse/videos/ToolBarNoCmdBar.h"
#include "common/utf.h"
#include "downloaded/downloaded_fixtures.h"
#include "platform/msg/WindowMessage.h"

namespace vidlark::test::downloaded {
namespace {

// Each test gets a fresh catalog, temp folder and settings, plus a recording message box installed
// as the message box service; TearDown puts the previous service back so later tests do not report
// to this one.
class ViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The application object comes first, since MakeView builds widgets; the service in place
        // before is kept in old for TearDown.
        UiApp();
        old = SetMessageBoxService(&boxes);
    }
    void TearDown() override { SetMessageBoxService(old); }

    // Duration defaults to "1"; the file goes into the fixture's videos folder, and the catalog
    // row id is returned.
    std::int64_t AddVideo(const std::u16string& name, std::u16string duration = u"1") {
        return AddVideoFile(files, videos, name, std::move(duration));
    }
    // The view reads this fixture's settings, catalog database and thumbnail path; a fixed 800x600
    // size gives the header sections and the page of rows a definite geometry before anything is
    // shown.
    std::unique_ptr<CDownloadedView> MakeView() {
        auto view = std::make_unique<CDownloadedView>(ts.settings, &files.db, files.thumbPath);
        view->resize(800, 600);
        return view;
    }
    // Sends a press and then a release at the same point, with local and global positions; the
    // release carries NoButton because no button is still held after it.
    static void ClickHeader(CDownloadedView& view, QPoint at) {
        QWidget* header = view.list().GetHeaderCtrl();
        QMouseEvent press(QEvent::MouseButtonPress, at, header->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, header->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(header, &press);
        QApplication::sendEvent(header, &release);
    }
    // Reads one column's text for every row from top to bottom, so a sort shows up as the order of
    // the returned vector.
    static std::vector<std::u16string> Column(CDownloadedView& view, int column) {
        std::vector<std::u16string> out;
        for (int row = 0; row < view.list().GetItemCount(); ++row)
            out.push_back(view.list().GetCellText(row, column));
        return out;
    }

    CatalogFiles files;
    TempDir temp;
    // Built from temp, so temp must stay declared above it: members are initialized in declaration
    // order.
    fs::path videos = temp / "videos";
    TempSettings ts;
    RecordingMessageBox boxes;
    IMessageBoxService* old = nullptr;
};

TEST_F(ViewTest, HeaderClicksSortTheListAndTheExtraCaptionCountsAsColumnSix) {
    AddVideo(u"b", u"9");
    AddVideo(u"a", u"10");
    files.db.execDML("update t_item set idescribe='zz' where iname='b'");
    files.db.execDML("update t_item set idescribe='aa' where iname='a'");
    auto view = MakeView();
    view->list().SetStyle(1, 0);
    using V = std::vector<std::u16string>;
    EXPECT_EQ(Column(*view, 1), (V{u"b", u"a"}));
    auto* header = view->list().GetHeaderCtrl();

    // The first click on column 2 puts "10" before "9"; the next click on the same header reverses
    // that.
    ClickHeader(*view, header->GetItemRect(2).center());
    EXPECT_EQ(Column(*view, 2), (V{u"10", u"9"}));
    EXPECT_EQ(header->SortColumn(), 2);
    ClickHeader(*view, header->GetItemRect(2).center());
    EXPECT_EQ(Column(*view, 2), (V{u"9", u"10"}));
    // Clicking column 0 leaves the rows as column 2 last ordered them.
    ClickHeader(*view, header->GetItemRect(0).center());
    EXPECT_EQ(Column(*view, 2), (V{u"9", u"10"}));

    // Column 6 sorts by the describe text set above, "aa" before "zz". Column 6 and order 1 are
    // then read back from the settings file.
    ClickHeader(*view, header->GetItemRect(6).center());
    EXPECT_EQ(Column(*view, 6), (V{u"aa", u"zz"}));
    EXPECT_EQ(ts.OnDisk(kSettingsSection, kSortColumnKey, -1), 6);
    EXPECT_EQ(ts.OnDisk(kSettingsSection, kSortOrderKey, -1), 1);

    // The next view starts in the stored sort.
    auto again = MakeView();
    EXPECT_EQ(Column(*again, 6), (V{u"aa", u"zz"}));
    EXPECT_EQ(again->list().GetHeaderCtrl()->SortColumn(), 6);
}

TEST_F(ViewTest, ThumbnailsOfTheCatalogAreDecodedWhenTheirRowsAreDrawn) {
    const auto jpeg = Encode(MakeTwoTone(160, 120, 0xff0000, 0x0000ff).get(), FIF_JPEG);
    ThumbImage image;
    ASSERT_GT(image.LoadFromDownload(jpeg.data(), static_cast<std::int32_t>(jpeg.size())), 0);
    const std::int32_t thumb = files.AddThumbnail({image.Data(), image.Data() + image.Length()});
    const std::int32_t broken = files.AddThumbnail({1, 2, 3});
    CatalogRow r;
    r.title = u"a broken";
    r.thumb = broken;
    files.Add(r);
    r.title = u"b missing";
    r.thumb = 999;
    files.Add(r);
    r.title = u"c";
    r.thumb = thumb;
    for (int i = 0; i < 198; ++i)
        files.Add(r);
    auto view = MakeView();
    CPLListCtrl& list = view->list();
    ASSERT_EQ(list.GetStyle(), 1);  // details with thumbnails
    ASSERT_EQ(list.GetDetailAndThumbnail(), 1);
    ASSERT_EQ(list.GetItemCount(), 200);
    // Null until the row has been drawn and its thumbnail decoded.
    const auto decoded = [&list](int row) { return list.GetItemData(row)->thumbnail.Bitmap(); };
    for (int row = 0; row < 200; ++row)
        ASSERT_EQ(decoded(row), nullptr) << "decoded before it was drawn: " << row;
    view->show();
    QImage canvas(list.viewport()->size(), QImage::Format_RGB32);
    // Rendering the viewport draws only the first page. Rows 0 and 1 hold the broken bytes and the
    // missing id 999, so only row 2 gets a bitmap.
    list.viewport()->render(&canvas);
    ASSERT_EQ(list.GetTopIndex(), 0);
    EXPECT_EQ(decoded(0), nullptr);  // does not decode
    EXPECT_EQ(decoded(1), nullptr);  // no such thumbnail row
    EXPECT_NE(decoded(2), nullptr);
    EXPECT_EQ(decoded(199), nullptr);  // far below the visible page

    // A sort lists the rows again; the page drawn after it has its thumbnails.
    view->logic().OnHeaderClick(1);
    view->logic().OnHeaderClick(1);  // descending: the broken and missing ones last
    ASSERT_EQ(list.GetCellText(199, 1), u"a broken");
    list.viewport()->render(&canvas);
    // After the descending sort the rows on the top page are all "c" rows with a good thumbnail,
    // and row 199 holds the broken one.
    for (int row = 0; row < list.GetCountPerPage(); ++row)
        EXPECT_NE(decoded(row), nullptr) << row;
    EXPECT_EQ(decoded(199), nullptr);
}

// The view lists its catalog when it is first needed; a download that finished before that is
// in the catalog already and is listed once, with its thumbnail.
TEST_F(ViewTest, ADownloadFinishedBeforeTheListingIsListedOnce) {
    AddVideo(u"a.flv");
    auto view = MakeView();
    const auto jpeg = Encode(MakeTwoTone(160, 120, 0xff0000, 0x0000ff).get(), FIF_JPEG);
    ThumbImage image;
    ASSERT_GT(image.LoadFromDownload(jpeg.data(), static_cast<std::int32_t>(jpeg.size())), 0);
    CatalogRow r;
    r.title = u"b.flv";
    r.thumb = files.AddThumbnail({image.Data(), image.Data() + image.Length()});
    const std::int64_t rowId = files.Add(r);
    // AddItem answers 1, the row where "b.flv" lands. Listing the catalog does not add it a second
    // time, so the count stays at 2 and the row carries its decoded thumbnail.
    EXPECT_EQ(view->AddItem({u"b.flv", r.url, r.site, r.author, r.describe, r.thumb, u"1", rowId}),
              1);
    ASSERT_EQ(view->list().GetItemCount(), 2);
    EXPECT_EQ(view->list().GetCellText(1, 1), u"b.flv");
    EXPECT_NE(view->list().GetItemData(1)->thumbnail.Bitmap(), nullptr);

    // Once listed, a finished download is added as a row of its own.
    r.title = u"c.flv";
    const std::int64_t third = files.Add(r);
    view->AddItem({u"c.flv", r.url, r.site, r.author, r.describe, r.thumb, u"1", third});
    ASSERT_EQ(view->list().GetItemCount(), 3);
    EXPECT_EQ(view->list().GetCellText(2, 1), u"c.flv");
}

// Width is clamped to 60..240, and height is three quarters of width. 60 gives 45 and 240 gives
// 180; a further "larger" at 240 changes nothing.
TEST_F(ViewTest, ThumbnailWidthStaysWithinItsRange) {
    auto view = MakeView();
    QAction* smaller = view->command(ID_THUMB_SMALLER);
    QAction* larger = view->command(ID_THUMB_LARGER);
    for (int i = 0; i < 300; ++i)
        smaller->trigger();
    EXPECT_EQ(view->list().GetThumbnailWidth(), 60);
    EXPECT_EQ(view->list().GetThumbnailHeight(), 45);
    EXPECT_EQ(view->thumbnailSlider()->value(), 60);
    EXPECT_EQ(view->thumbnailSlider()->toolTip(), QStringLiteral("Thumbnail Size:60X45"));
    for (int i = 0; i < 300; ++i)
        larger->trigger();
    EXPECT_EQ(view->list().GetThumbnailWidth(), 240);
    EXPECT_EQ(view->list().GetThumbnailHeight(), 180);
    larger->trigger();
    EXPECT_EQ(view->list().GetThumbnailWidth(), 240);

    // Moving the slider alone does not resize anything; the ID_THUMB_SIZE command applies its
    // value. For 101, the height is 101*3/4 = 75.75, truncated to 75.
    view->thumbnailSlider()->setValue(101);
    msg::SendMessage(view.get(), WM_COMMAND, ID_THUMB_SIZE, 0);
    EXPECT_EQ(view->list().GetThumbnailWidth(), 101);
    EXPECT_EQ(view->list().GetThumbnailHeight(), 75);
}

// With nothing selected the commands are off. One row turns on play, copy, move, delete and open
// folder. A second row turns off play and open folder, which act on a single row, while copy and
// delete stay on.
TEST_F(ViewTest, CommandsFollowTheSelection) {
    AddVideo(u"a.flv");
    AddVideo(u"b.flv");
    auto view = MakeView();
    const auto enabled = [&](int id) { return view->command(id)->isEnabled(); };
    EXPECT_FALSE(enabled(ID_PLAY) || enabled(ID_COPY_TO) || enabled(ID_OPEN_FOLDER));
    view->list().SetSelected(0, true);
    EXPECT_TRUE(enabled(ID_PLAY) && enabled(ID_COPY_TO) && enabled(ID_MOVE_TO) &&
                enabled(ID_DELETE) && enabled(ID_OPEN_FOLDER));
    view->list().SetSelected(1, true);
    EXPECT_FALSE(enabled(ID_PLAY) || enabled(ID_OPEN_FOLDER));
    EXPECT_TRUE(enabled(ID_COPY_TO) && enabled(ID_DELETE));
    EXPECT_EQ(view->contextMenu()->actions().size(), 5);
}

// Rows 2 and then 1 are selected, yet Enter plays b.flv, row 1: the first selected row in row
// order, not in the order of selection. The double-click then plays row 0, a.flv, and Space plays
// nothing.
TEST_F(ViewTest, EnterPlaysTheFirstSelectedRowAndADoubleClickItsRow) {
    AddVideo(u"a.flv");
    AddVideo(u"b.flv");
    AddVideo(u"c.flv");
    auto view = MakeView();
    FakePlayer player;
    view->SetPlayer(&player);
    auto press = [&](int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(&view->list(), &event);
    };
    press(Qt::Key_Return);  // nothing selected: nothing plays
    EXPECT_TRUE(player.played.empty());
    view->list().SetSelected(2, true);
    view->list().SetSelected(1, true);
    press(Qt::Key_Enter);
    emit view->list().itemDoubleClicked(0);
    press(Qt::Key_Space);  // no play key
    const std::vector<std::u16string> played = {Utf8ToUtf16((videos / "b.flv").string()),
                                                Utf8ToUtf16((videos / "a.flv").string())};
    EXPECT_EQ(player.played, played);
}

// Answers every notice shown while it lives: ticks its check box when asked to, then clicks
// the button; counts the notices.
class NoticeAnswers {
public:
    // The 5 ms timer fires inside the notice's own modal loop, while trigger() or sendEvent is
    // still waiting. The check box and the button are found by their object names, the button by
    // its id, e.g. "button6" for 6.
    NoticeAnswers(bool tick, int button) {
        QObject::connect(&timer_, &QTimer::timeout, [this, tick, button] {
            QWidget* dlg = QApplication::activeModalWidget();
            if (!dlg || !dlg->isVisible())
                return;
            ++shown;
            auto* box = dlg->findChild<QCheckBox*>(QStringLiteral("verification"));
            hadCheckBox = box != nullptr;
            if (box) {
                checkText = box->text();
                if (tick && !box->isChecked())
                    box->click();
            }
            dlg->findChild<QPushButton*>(QStringLiteral("button%1").arg(button))->click();
        });
        timer_.start(5);
    }

    // shown counts the notices answered; hadCheckBox and checkText describe the last one.
    int shown = 0;
    bool hadCheckBox = false;
    QString checkText;

private:
    QTimer timer_;
};

// Each of the three targets already exists with "old" content, so every copy asks about
// overwriting. Ticking "Accept for all." and answering Yes covers all three with one notice.
TEST_F(ViewTest, CopyAsksThroughTheNoticeOnceWhenAcceptedForAll) {
    const fs::path target = temp / "target";
    for (const char16_t* name : {u"one.flv", u"two.flv", u"three.flv"}) {
        AddVideo(name);
        WriteBytes(target / fs::path(name), "old");
    }
    auto view = MakeView();
    view->SetFolderChooser([&](const QString& title, const QString&) {
        EXPECT_EQ(title, QStringLiteral("Please select target folder"));
        return std::optional<std::u16string>(target.u16string());
    });
    for (int row = 0; row < 3; ++row)
        view->list().SetSelected(row, true);
    {
        // Scoped so this answerer's timer stops before the next one starts; only one answers at a
        // time.
        NoticeAnswers answers(true, IDYES);
        view->command(ID_COPY_TO)->trigger();
        EXPECT_EQ(answers.shown, 1);
        EXPECT_EQ(answers.checkText, QStringLiteral("Accept for all."));
    }
    // The result lands in the recording service, not in a modal notice, so no answerer is needed
    // for it.
    EXPECT_EQ(ReadBytes(target / "three.flv"), "video of three.flv");
    ASSERT_FALSE(boxes.texts().empty());
    EXPECT_EQ(boxes.texts().back(), u"Copy 3 video(s) to " + target.u16string() + u" successed.");

    for (int row : {0, 2})
        view->list().SetSelected(row, false);
    // With one row selected the notice has no "for all" box; answering No leaves the target as it
    // was.
    NoticeAnswers one(false, IDNO);
    view->command(ID_COPY_TO)->trigger();
    EXPECT_EQ(one.shown, 1);
    EXPECT_FALSE(one.hadCheckBox);
}

// Row 1 (b.flv) is selected; the ticked box means only the catalog row goes. The file stays on
// disk, and the box's state is written to the settings as 1.
TEST_F(ViewTest, DeleteKeyAsksWithTheKeepFileNoticeAndRemembersItsBox) {
    AddVideo(u"a.flv");
    AddVideo(u"b.flv");
    auto view = MakeView();
    view->list().SetSelected(1, true);
    NoticeAnswers answers(true, IDYES);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(&view->list(), &del);
    EXPECT_EQ(answers.shown, 1);
    EXPECT_EQ(answers.checkText, QStringLiteral("Only delete from database, keep the video file."));
    EXPECT_EQ(files.Count(), 1);
    EXPECT_EQ(view->list().GetItemCount(), 1);
    EXPECT_TRUE(fs::exists(videos / "b.flv"));
    EXPECT_EQ(ts.OnDisk(kSettingsSection, kKeepFileKey, 0), 1);
}

// By default the toolbar sits below the list; location 1 moves it to the top, pushes the list down
// and is written to the settings.
TEST_F(ViewTest, ToolbarLocationMovesTheBarAndIsWritten) {
    auto view = MakeView();
    view->show();
    EXPECT_GT(view->toolBar()->y(), view->list().y());  // bottom by default
    view->SetToolbarLocation(1);
    EXPECT_EQ(view->toolBar()->y(), 0);
    EXPECT_GT(view->list().y(), 0);
    EXPECT_EQ(ts.OnDisk(kSettingsSection, kToolbarLocationKey, 0), 1);
}

// ------------------------------------------------------------------------------------------
// Files that are not played embedded

class DesktopRoad : public ::testing::Test {
protected:
    // The desktop entry's Exec line names "fakeplayer" with %f. The launcher's data folders point
    // at this temp folder so the entry can be found under applications.
    void SetUp() override {
        UiApp();
        WriteFile(data / "applications/player.desktop", "[Desktop Entry]\nExec=fakeplayer %f\n");
        launcher.dataDirs = {QString::fromStdString(data.path().string())};
    }
    TempDir data;
    FakeLauncher launcher;
    // Declared after launcher, so it is destroyed before it: the fake stays installed for exactly
    // the fixture's lifetime.
    ScopedLauncher scoped{&launcher};
    DesktopFiles desktop;
};

// The MIME type comes from the extension. With no default program the answer is false. With one,
// the opener is tried first, and only when it refuses does the Exec program start. No extension or
// an unknown one gives false without starting anything.
TEST_F(DesktopRoad, OpenerIsUsedOnlyWhenTheDesktopNamesAProgram) {
    // Nothing registered: the opener would still say yes, so it is not asked at all.
    launcher.desktopAccepts = true;
    EXPECT_FALSE(desktop.OpenFile(u"/v/clip.mp4"));
    EXPECT_EQ(launcher.mimeAsked, QStringList{"video/mp4"});
    EXPECT_TRUE(launcher.desktopOpened.isEmpty());

    launcher.defaults = {{"video/mp4", "player.desktop"}};
    EXPECT_TRUE(desktop.OpenFile(u"/v/clip.mp4"));
    EXPECT_EQ(launcher.desktopOpened, QStringList{"/v/clip.mp4"});
    EXPECT_TRUE(launcher.starts.empty());

    // The opener refuses: the registered program starts with the file as one argument.
    launcher.desktopAccepts = false;
    EXPECT_TRUE(desktop.OpenFile(u"/v/a b;c.mp4"));
    ASSERT_EQ(launcher.starts.size(), 1u);
    EXPECT_EQ(launcher.starts[0].program, "fakeplayer");
    // %f becomes the whole path as a single argument, with the space and semicolon intact rather
    // than split.
    EXPECT_EQ(launcher.starts[0].arguments, QStringList{"/v/a b;c.mp4"});

    EXPECT_FALSE(desktop.OpenFile(u"/v/no-extension"));
    EXPECT_FALSE(desktop.OpenFile(u"/v/x.zzzq"));
    launcher.desktopAccepts = true;
    EXPECT_TRUE(desktop.OpenFolder(u"/v"));  // folders go to the opener
    EXPECT_EQ(launcher.desktopOpened.back(), "/v");
}

// The row's path is data/v/clip.mp4.
TEST_F(DesktopRoad, PlayingAnMp4GoesToTheDesktopAndAnUnhandledOneOpensItsFolder) {
    CatalogFiles files;
    TempSettings ts;
    CatalogRow r;
    r.path = data / "v" / "clip.mp4";
    files.Add(r);
    CDownloadedView view(ts.settings, &files.db, files.thumbPath);
    // Nothing registered: the containing folder opens instead of the file.
    launcher.desktopAccepts = true;
    // With no program registered for video/mp4, PlayItem opens the containing folder, data/v. Once
    // player.desktop is the default, the file itself goes to the opener.
    view.PlayItem(0);
    EXPECT_EQ(launcher.desktopOpened, QStringList{QString::fromStdString((data / "v").string())});
    launcher.defaults = {{"video/mp4", "player.desktop"}};
    view.PlayItem(0);
    EXPECT_EQ(launcher.desktopOpened.back(), QString::fromStdString(r.path.string()));
}

}  // namespace
}  // namespace vidlark::test::downloaded
