// The skins of the main window through the real application object: the setting "Skin" at start
// and close, the Skins menu with its check mark and its custom skins, and skins that fail.
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include "app/app_fixture.h"
#include "app/frame/SkinManager.h"
#include "app/frame/SkinsMenu.h"
#include "app/frame/frame_commands.h"

namespace vidlark::test {
namespace {

using namespace vidlark::frame;
namespace fs = std::filesystem;

class SkinsTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        qApp->setStyleSheet(QString());
    }
    fs::path SkinsFolder() const { return appData / "Quorvane" / "Skins"; }
    void WriteSkin(const char* name, std::string_view sheet) {
        fs::create_directories(SkinsFolder());
        WriteFileBytes(SkinsFolder() / (std::string(name) + ".qss"), sheet);
    }
    // The built-in skins as the build ships them, beside the test's program.
    void ShipBuiltinSkins() {
        fs::copy(BinDir() / "skins", program / "skins", fs::copy_options::recursive);
    }
    int StoredSkin() const { return Settings(settings->file()).GetInt(u"Settings", u"Skin", -1); }

    // Opens and closes the menu that holds the custom skins, as the user does.
    static QStringList OpenSkinsMenu(CMainFrame* frame) {
        QMenu* menu = frame->skinsMenu().menus().value(0);
        EXPECT_NE(menu, nullptr);
        if (!menu)
            return {};
        menu->popup(QPoint(0, 0));
        QStringList shown;
        for (QAction* a : menu->actions())
            if (a->isVisible())
                shown << (a->isSeparator() ? QStringLiteral("-") : a->text());
        menu->hide();
        return shown;
    }
    // The ids of the entries with a check mark, the custom ones as 32783 + i.
    static std::vector<int> Checked(CMainFrame* frame) {
        std::vector<int> ids;
        for (int id = ID_SKIN_FIRST; id <= ID_CUSTOM_SKINS; ++id)
            if (frame->skinsMenu().entry(id)->isChecked())
                ids.push_back(id);
        for (QAction* a : frame->skinsMenu().customEntries())
            if (a->isChecked())
                ids.push_back(a->data().toInt());
        return ids;
    }
};

TEST_F(SkinsTest, AnIndexBeyondTheCustomSkinsStartsWithoutASkin) {
    WriteSkin("first", "QWidget { color: red; }");
    WriteSkin("second", "QWidget { color: blue; }");
    settings->WriteInt(u"Settings", u"Skin", 12);
    auto app = Start();
    CMainFrame* frame = app->mainFrame();
    EXPECT_EQ(frame->skins().customSkins().size(), 2u);
    EXPECT_EQ(frame->skins().currentSkin(), 12);
    EXPECT_FALSE(frame->skins().skinned());
    EXPECT_EQ(qApp->styleSheet(), QString());
    OpenSkinsMenu(frame);
    EXPECT_TRUE(Checked(frame).empty());
    frame->close();
    EXPECT_EQ(StoredSkin(), 12);  // the choice stays, the next start may find the skin
    app->ExitInstance();
}

TEST_F(SkinsTest, ACustomSkinIsListedChosenAppliedAndStoredAtClose) {
    const std::string_view sheet = "QMenu { background: #102030; }\n";
    WriteSkin("Zebra", "QWidget { color: #010203; }");
    WriteSkin("Harbor", sheet);
    WriteFileBytes(SkinsFolder() / "readme.txt", "not a skin");
    auto app = Start();
    CMainFrame* frame = app->mainFrame();
    EXPECT_EQ(qApp->styleSheet(), QString());  // default 1: the test's program ships none

    // The built-ins, then the custom skins in place of the hidden placeholder.
    EXPECT_EQ(OpenSkinsMenu(frame).join('|'),
              QStringLiteral("&No Skin|&Blue|&Aqua|&Classic|S&ky|Blac&k|&Silver|&Graphite|-|"
                             "Harbor|Zebra"));
    // Opening it again lists them once.
    EXPECT_EQ(OpenSkinsMenu(frame).size(), 11);
    ASSERT_EQ(frame->skinsMenu().customEntries().size(), 2u);
    QAction* harbor = frame->skinsMenu().customEntries()[0];
    EXPECT_EQ(harbor->data().toInt(), ID_CUSTOM_SKINS);
    EXPECT_EQ(Checked(frame), std::vector<int>({ID_SKIN_FIRST + 1}));

    harbor->trigger();
    EXPECT_EQ(frame->skins().currentSkin(), 8);
    EXPECT_EQ(qApp->styleSheet(), QString::fromUtf8(sheet.data(), sheet.size()));
    EXPECT_EQ(Checked(frame), std::vector<int>({ID_CUSTOM_SKINS}));
    EXPECT_EQ(StoredSkin(), -1);  // only the close stores it
    frame->close();
    EXPECT_EQ(StoredSkin(), 8);
    app->ExitInstance();

    qApp->setStyleSheet(QString());
    app = Start();
    EXPECT_EQ(app->mainFrame()->skins().currentSkin(), 8);
    EXPECT_EQ(qApp->styleSheet(), QString::fromUtf8(sheet.data(), sheet.size()));
    app->ExitInstance();
}

TEST_F(SkinsTest, BuiltinSkinsApplyTheirOwnSheetsAndNoSkinClearsIt) {
    ShipBuiltinSkins();
    auto app = Start();
    CMainFrame* frame = app->mainFrame();
    // The default is the first built-in skin.
    EXPECT_EQ(frame->skins().currentSkin(), 1);
    EXPECT_TRUE(frame->skins().skinned());
    EXPECT_EQ(qApp->styleSheet().toStdString(), ReadFileBytes(program / "skins" / "blue.qss"));
    EXPECT_EQ(Checked(frame), std::vector<int>({ID_SKIN_FIRST + 1}));

    QStringList sheets;
    for (int index = 1; index <= kBuiltinSkinCount; ++index) {
        SCOPED_TRACE(index);
        frame->skinsMenu().entry(ID_SKIN_FIRST + index)->trigger();
        EXPECT_TRUE(frame->skins().skinned());
        EXPECT_FALSE(qApp->styleSheet().isEmpty());
        EXPECT_EQ(Checked(frame), std::vector<int>({ID_SKIN_FIRST + index}));
        sheets << qApp->styleSheet();
    }
    EXPECT_EQ(sheets.removeDuplicates(), 0);  // seven looks

    // Through the frame's command routing as well.
    EXPECT_TRUE(frame->OnCmdMsg(ID_SKIN_FIRST));
    EXPECT_EQ(frame->skins().currentSkin(), 0);
    EXPECT_FALSE(frame->skins().skinned());
    EXPECT_EQ(qApp->styleSheet(), QString());
    EXPECT_EQ(Checked(frame), std::vector<int>({ID_SKIN_FIRST}));
    // A custom id without a custom skin is no skin command.
    EXPECT_FALSE(frame->OnCmdMsg(ID_CUSTOM_SKINS));
    EXPECT_EQ(frame->skins().currentSkin(), 0);
    frame->close();
    EXPECT_EQ(StoredSkin(), 0);
    app->ExitInstance();

    app = Start();
    EXPECT_EQ(qApp->styleSheet(), QString());
    app->ExitInstance();
}

TEST_F(SkinsTest, ASkinThatCannotBeLoadedLeavesTheProgramUnskinned) {
    WriteSkin("Broken", "QWidget { color: red;");
    WriteSkin("Good", "QWidget { color: green; }");
    fs::create_directories(SkinsFolder() / "Hollow.qss");  // a folder, not a file
    auto app = Start();
    CMainFrame* frame = app->mainFrame();
    OpenSkinsMenu(frame);
    const auto& entries = frame->skinsMenu().customEntries();
    ASSERT_EQ(entries.size(), 3u);
    const QString good = QStringLiteral("QWidget { color: green; }");
    for (int i : {0, 2}) {
        SCOPED_TRACE(i);
        entries[1]->trigger();  // "Good"
        EXPECT_EQ(qApp->styleSheet(), good);
        entries[i]->trigger();
        EXPECT_EQ(frame->skins().currentSkin(), kFirstCustomSkin + i);
        EXPECT_FALSE(frame->skins().skinned());
        EXPECT_EQ(qApp->styleSheet(), QString());
        EXPECT_EQ(Checked(frame), std::vector<int>({ID_CUSTOM_SKINS + i}));
    }
    app->ExitInstance();
}

TEST_F(SkinsTest, ThePlaceholderShowsOnlyWhileCustomising) {
    const QString placeholder = QStringLiteral("[Custom Skins]");
    for (const bool withSkin : {false, true}) {
        SCOPED_TRACE(withSkin);
        fs::remove_all(SkinsFolder());
        if (withSkin)
            WriteSkin("Only", "");
        auto app = Start();
        CMainFrame* frame = app->mainFrame();
        const auto entries = [frame] {
            QStringList shown = OpenSkinsMenu(frame);
            shown.removeAll(QStringLiteral("-"));
            return shown;
        };
        const QString last = withSkin ? QStringLiteral("Only") : QStringLiteral("&Graphite");
        EXPECT_EQ(entries().back(), last);
        EXPECT_FALSE(entries().contains(placeholder));
        EXPECT_EQ(frame->skinsMenu().customEntries().size(), withSkin ? 1u : 0u);

        frame->skinsMenu().SetCustomizeMode(true);
        EXPECT_EQ(entries().back(), placeholder);
        EXPECT_TRUE(frame->skinsMenu().customEntries().empty());
        frame->skinsMenu().SetCustomizeMode(false);
        EXPECT_EQ(entries().back(), last);
        app->ExitInstance();
    }
}

}  // namespace
}  // namespace vidlark::test
