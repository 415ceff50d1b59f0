// The skin files without a window: the custom skins found in the skins folders, the file each
// index names, and which style sheets can be loaded.
#include <gtest/gtest.h>

#include <QStringList>

#include <fstream>

#include "app/frame/SkinFiles.h"
#include "support/temp_dir.h"

namespace vidlark::test {
namespace {

using frame::CustomSkin;
namespace fs = std::filesystem;

// Creates the parent folders, then writes the bytes as given; binary mode keeps them free of
// newline translation.
void Write(const fs::path& file, std::string_view bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

QStringList Names(const std::vector<CustomSkin>& skins) {
    QStringList names;
    for (const auto& s : skins)
        names << s.name;
    return names;
}

TEST(SkinFilesTest, CustomSkinsAreTheStyleSheetsOfTheFoldersSortedAndAtMost32) {
    TempDir dir;
    const fs::path user = dir / "user", common = dir / "common";
    Write(user / "beta.qss", "QWidget {}");
    Write(user / "Alpha.qss", "QWidget {}");
    Write(user / "notes.txt", "");
    Write(user / "gamma.qss.bak", "");
    Write(common / "beta.qss", "QMenu {}");  // hidden by the user's own
    Write(common / "delta.QSS", "QMenu {}");
    // The folders are searched in the order given, and a missing one is skipped. Only .qss files
    // count, in any letter case. A name found in an earlier folder hides the same name later.
    // Names lose their extension and sort without regard to case, so Alpha comes before beta.
    const auto skins = frame::FindCustomSkins({user, dir / "missing", common});
    EXPECT_EQ(Names(skins).join('|'), QStringLiteral("Alpha|beta|delta"));
    ASSERT_EQ(skins.size(), 3u);
    // The user's beta is the one kept, not the common folder's.
    EXPECT_EQ(skins[1].file, user / "beta.qss");
    EXPECT_EQ(skins[2].file, common / "delta.QSS");

    // Forty more skins, many100 to many139, raise the total to 43.
    for (int i = 0; i < 40; ++i)
        Write(common / ("many" + std::to_string(100 + i) + ".qss"), "");
    const auto capped = frame::FindCustomSkins({user, common});
    // Only the first 32 in sorted order remain: Alpha, beta and delta, then the 29 names many100
    // to many128.
    ASSERT_EQ(capped.size(), 32u);
    EXPECT_EQ(capped.back().name, QStringLiteral("many128"));
    // No folders give no skins.
    EXPECT_TRUE(frame::FindCustomSkins({}).empty());
}

// Index 0 is no skin, 1 to 7 are the built-in files in a fixed order, and 8 onwards are the custom
// skins in their order. An index past the last custom skin, or a negative one, gives none.
TEST(SkinFilesTest, EachIndexNamesItsFileOrNone) {
    const fs::path builtin = "/prog/skins";
    const std::vector<CustomSkin> custom = {{"one", "/s/one.qss"}, {"two", "/s/two.qss"}};
    const struct {
        int index;
        std::optional<fs::path> file;
    } cases[] = {
        {0, std::nullopt},           {1, builtin / "blue.qss"},
        {2, builtin / "aqua.qss"},   {3, builtin / "classic.qss"},
        {4, builtin / "sky.qss"},    {5, builtin / "black.qss"},
        {6, builtin / "silver.qss"}, {7, builtin / "graphite.qss"},
        {8, fs::path("/s/one.qss")}, {9, fs::path("/s/two.qss")},
        {10, std::nullopt},          {12, std::nullopt},
        {-1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(frame::SkinFile(c.index, builtin, custom), c.file);
    }
    // Without a program folder only the custom skins remain.
    EXPECT_EQ(frame::SkinFile(1, std::nullopt, custom), std::nullopt);
    // Custom skins keep their indexes starting at 8 even when the built-in folder is absent.
    EXPECT_EQ(frame::SkinFile(8, std::nullopt, custom), fs::path("/s/one.qss"));
}

TEST(SkinFilesTest, StyleSheetsThatCannotBeLoadedGiveNone) {
    TempDir dir;
    const struct {
        const char* name;
        std::string bytes;
    } bad[] = {
        {"unbalanced-open", "QWidget { color: red;"},
        {"unbalanced-close", "QWidget { color: red; } }"},
        {"open-comment", "/* QWidget { color: red; }"},
        {"open-quote", "QWidget { font-family: \"Sans; }"},
        {"invalid-utf8", "QWidget { color: red; } /* \xff\xfe */"},
        {"nul", std::string("QWidget { color: red; }\0", 24)},
        {"too-large", std::string(frame::kMaxStyleSheetBytes + 1, ' ')},
    };
    // Each sheet breaks one rule: unbalanced braces, an open comment or quote, bad UTF-8, a NUL
    // byte, or a size one byte over kMaxStyleSheetBytes. The NUL row passes its length, 24, so the
    // trailing NUL byte stays in the string.
    for (const auto& b : bad) {
        SCOPED_TRACE(b.name);
        const fs::path file = dir / (std::string(b.name) + ".qss");
        Write(file, b.bytes);
        EXPECT_EQ(frame::ReadStyleSheet(file), std::nullopt);
    }
    // A folder with a .qss name, a missing file and a link to a missing file all give none.
    fs::create_directories(dir / "folder.qss");
    EXPECT_EQ(frame::ReadStyleSheet(dir / "folder.qss"), std::nullopt);
    EXPECT_EQ(frame::ReadStyleSheet(dir / "missing.qss"), std::nullopt);
    fs::create_symlink(dir / "gone.qss", dir / "dangling.qss");
    EXPECT_EQ(frame::ReadStyleSheet(dir / "dangling.qss"), std::nullopt);

    // Braces inside comments and quoted texts do not count; an empty sheet is a sheet.
    Write(dir / "fine.qss", "/* { */ QLabel { font-family: \"a}b\"; }\n");
    // The sheet comes back unchanged when it has no picture addresses to resolve.
    EXPECT_EQ(frame::ReadStyleSheet(dir / "fine.qss"),
              QStringLiteral("/* { */ QLabel { font-family: \"a}b\"; }\n"));
    Write(dir / "empty.qss", "");
    // An empty file gives an empty QString, not nullopt.
    EXPECT_EQ(frame::ReadStyleSheet(dir / "empty.qss"), QString());
}

// The skin's pictures are found beside it whatever the current directory is.
TEST(SkinFilesTest, RelativePictureAddressesResolveAgainstTheSkinsFolder) {
    TempDir dir;
    const fs::path file = dir / "skins" / "pics.qss";
    // Four address forms: bare relative, relative in single quotes with spaces, absolute in double
    // quotes, and a Qt resource path starting with ":/".
    Write(file,
          "QWidget { background: url(img/back.png); }\n"
          "QMenu { border-image: url( 'edge.png' ); }\n"
          "QToolBar { background: url(\"/abs/bar.png\"); }\n"
          "QLabel { background: url(:/res/label.png); }\n");
    const auto sheet = frame::ReadStyleSheet(file);
    ASSERT_TRUE(sheet);
    const QString folder = QString::fromStdString((dir / "skins").string());
    // The relative addresses get the skin's folder in front and are written in double quotes,
    // dropping the spaces and single quotes. The absolute and resource addresses stay as written.
    EXPECT_EQ(*sheet, QStringLiteral("QWidget { background: url(\"%1/img/back.png\"); }\n"
                                     "QMenu { border-image: url(\"%1/edge.png\"); }\n"
                                     "QToolBar { background: url(\"/abs/bar.png\"); }\n"
                                     "QLabel { background: url(:/res/label.png); }\n")
                          .arg(folder));
}

}  // namespace
}  // namespace vidlark::test
