// A definition becomes the window's properties, pages, controls and script table.
#include <gtest/gtest.h>

#include <string>

#include "common/utf.h"
#include "script/dialogs/DefinitionParser.h"
#include "script/dialogs/DefinitionXml.h"
#include "script/host/script_state.h"
#include "script/run_out.h"
#include "scriptwin/dialog_app.h"
#include "support/temp_dir.h"

namespace {

using namespace vidlark::script;
using namespace vidlark::script::dialogs;
using vidlark::U8;

class ParserTest : public testing::Test {
protected:
    void SetUp() override { vidlark::test::DialogApp(); }
    // Disarms the script objects recorded in context_ after each test, so a Lua value that
    // outlives the parse refuses its methods instead of reaching a control that is gone.
    void TearDown() override { DisarmScriptObjects(context_); }

    // Each call starts from an empty LoadContext bound to this state, so objects from an earlier
    // parse are not carried over. title_ is reset to "(unset)" so a test can tell whether the
    // title callback ran: a failed load must leave it unset, and a successful one sets it to the
    // caption, "Hello".
    bool Parse(const std::u16string& xml) {
        context_ = LoadContext{};
        context_.L = state_.L();
        title_ = u"(unset)";
        return ParseWindow(xml, loaders_, window_, context_, &windowObject_,
                           [this](const std::u16string& t) { title_ = t; });
    }
    // Linear search for the first control with this name, so with duplicate names (two "A" in the
    // radio test) it returns the earliest. Returns nullptr for a name that was skipped, such as
    // the unknown Slider.
    CWndControl* Control(const std::u16string& name) {
        for (const auto& c : window_.controls) {
            if (c->Name() == name) {
                return c.get();
            }
        }
        return nullptr;
    }
    // Parses `xml` with no window global and no earlier load; returns what the load wrote to
    // standard error.
    std::string ParseAfresh(const std::u16string& xml, bool& loaded) {
        // Clearing the Dlg global and window_ first lets a failing case check that Dlg is nil and
        // pages and controls are empty, rather than seeing leftovers from the previous parse.
        Lua("Dlg = nil");
        window_ = LoadedWindow{};
        // Capturing starts before the parse and GetCapturedStderr ends it, so every note the
        // reader and the loader print falls between the two.
        testing::internal::CaptureStderr();
        loaded = Parse(xml);
        return testing::internal::GetCapturedStderr();
    }
    // Runs `code` in the state and returns the global `out` as text.
    std::string Lua(const std::string& code) { return vidlark::test::RunForOut(state_, code); }

    // dir_ is declared before state_ because state_ is built from dir_.path(), and members are
    // initialised in declaration order.
    vidlark::test::TempDir dir_;
    ScriptState state_{dir_.path()};
    ElementLoaders loaders_;
    LoadedWindow window_;
    LoadContext context_;
    vidlark::script::win::WinObject windowObject_;
    std::u16string title_;
};

// The default page name "P" is the one the notes quote, as in "in page P".
std::u16string Page(const std::u16string& controls, const std::u16string& name = u"P") {
    return u"<Page Name=\"" + name + u"\"><Controls>" + controls + u"</Controls></Page>";
}
// Every window is named Dlg with caption Hello. attrs is pasted straight after the caption, so it
// must begin with a space.
std::u16string Window(const std::u16string& pages, const std::u16string& attrs = u"") {
    return u"<Window Name=\"Dlg\" Caption=\"Hello\"" + attrs + u"><Pages>" + pages +
           u"</Pages></Window>";
}

// Dlg is set to a string first, to show the load replaces an existing global with the window
// table.
TEST_F(ParserTest, WindowPropertiesTableAndObjects) {
    Lua("Dlg = 'before'");
    ASSERT_TRUE(Parse(Window(Page(u"<Button Name=\"btnGo\" Text=\"Go\"/><Label Name=\"lbl\"/>"),
                             u" SizeWidth=\"300\" SizeHeight=\" 200px\" LocationX=\"5\" "
                             u"Topmost=\"TRUE\" Center=\"no\" Font=\"Sans\"")));
    const WindowProperties& p = window_.properties;
    EXPECT_EQ(p.name, u"Dlg");
    EXPECT_EQ(p.caption, u"Hello");
    EXPECT_EQ(title_, u"Hello");
    EXPECT_EQ(p.sizeWidth, 300);
    EXPECT_EQ(p.sizeHeight, 200);
    EXPECT_EQ(p.locationX, 5);
    EXPECT_EQ(p.locationY, std::nullopt);
    EXPECT_EQ(p.topmost, true);
    EXPECT_EQ(p.center, false);
    EXPECT_EQ(p.visible, std::nullopt);
    EXPECT_EQ(p.font, u"Sans");
    // The window object sits under the key Window, and each control sits under its own Name, each
    // with its own metatable.
    EXPECT_EQ(Lua("out = type(Dlg) .. ' ' .. tostring(getmetatable(Dlg.Window) == MetaWindow) .. "
                  "' ' .. tostring(getmetatable(Dlg.btnGo) == MetaButton) .. ' ' .. "
                  "tostring(getmetatable(Dlg.lbl) == MetaLabel) .. ' ' .. Dlg.btnGo:GetText()"),
              "table true true true Go");
}

TEST_F(ParserTest, WindowsThatLoadNothingSayWhy) {
    const struct {
        const char* what;
        std::u16string xml;
        const char* why;
    } cases[] = {
        {"lower-case root",
         u"<window Name=\"Dlg\"><Pages>" + Page(u"<Button Name=\"b\"/>") + u"</Pages></window>",
         "the root element is <window>, not <Window>"},
        {"empty Name",
         u"<Window Name=\"\" Caption=\"c\"><Pages>" + Page(u"<Button Name=\"b\"/>") +
             u"</Pages></Window>",
         "the element <Window> has no Name"},
        {"no Name", u"<Window Caption=\"c\"/>", "the element <Window> has no Name"},
        {"not XML", u"C:\\dialogs\\dlg.xml ", "no element found"},
        {"malformed", u"<Window Name=\"Dlg\"><Pages>", "the element <Pages> is not closed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool loaded = false;
        const std::string said = ParseAfresh(c.xml, loaded);
        EXPECT_FALSE(loaded);
        EXPECT_TRUE(window_.pages.empty());
        EXPECT_TRUE(window_.controls.empty());
        EXPECT_EQ(title_, u"(unset)");
        EXPECT_EQ(Lua("out = tostring(Dlg)"), "nil");
        // The "\n" is appended so the reason must end its line, not just begin a longer message.
        // Every failure also states that nothing is loaded.
        EXPECT_NE(said.find(std::string(c.why) + "\n"), std::string::npos) << said;
        EXPECT_NE(said.find("nothing is loaded"), std::string::npos) << said;
    }
}

// What a hand-written definition gets wrong costs only that part, and the author reads why.
TEST_F(ParserTest, ForgivingDefinitionsLoadWhatTheyCanAndSayWhatTheyLeftOut) {
    // A bare & and the undeclared &nbsp; stay as literal text. &amp; and the numeric &#169; are
    // decoded, while the named &copy; is not. The Slider is no control, leaving three controls.
    const std::u16string controls =
        u"<Label Name=\"lbl\" Text=\"Tom & Jerry&nbsp;&amp; co\"/>"
        u"<TextBox Name=\"txt\" Text=\"line 1\r\nline 2\n\tindented\"/>"
        u"<Slider Name=\"sld\"/><Button Name=\"btn\" Text=\"&#169; &copy;\"/>";
    // In the second case the document type declaring nbsp is skipped, so &nbsp; still stays
    // literal and the texts match the first case. The nameless page ends the page list, so "lost"
    // never loads. The second root element is ignored.
    const struct {
        const char* what;
        std::u16string xml;
        std::vector<const char*> said;
    } cases[] = {
        {"in a plain document",
         Window(Page(controls)),
         {"a bare & in the attribute Text of <Label>",
          "the entity &nbsp; in the attribute Text of <Label>",
          "the entity &copy; in the attribute Text of <Button>",
          "the element <Slider> in page P is no control and is skipped"}},
        {"after a document type and before trailing content",
         u"<?xml version=\"1.0\"?>\n<!DOCTYPE Window [<!ENTITY nbsp \"&#160;\">]>\n" +
             Window(Page(controls) + u"<Page><Controls><Button Name=\"lost\"/></Controls></Page>") +
             u"\n<Window Name=\"Second\"/>",
         {"the document type declaration is skipped",
          "the content after the element <Window> is ignored",
          "a Page without a Name ends its list"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool loaded = false;
        const std::string said = ParseAfresh(c.xml, loaded);
        ASSERT_TRUE(loaded) << said;
        EXPECT_EQ(title_, u"Hello");
        ASSERT_EQ(window_.controls.size(), 3u);
        EXPECT_EQ(Control(u"lbl")->GetText(), u"Tom & Jerry&nbsp;& co");
        // Line breaks and tabs inside an attribute value are kept as written, not turned into
        // spaces.
        EXPECT_EQ(Control(u"txt")->GetText(), u"line 1\r\nline 2\n\tindented");
        EXPECT_EQ(Control(u"btn")->GetText(), u"\u00a9 &copy;");
        EXPECT_EQ(Control(u"sld"), nullptr);
        EXPECT_EQ(Lua("out = Dlg.lbl:GetText()"), "Tom & Jerry&nbsp;& co");
        for (const char* note : c.said) {
            EXPECT_NE(said.find(note), std::string::npos) << note << " in " << said;
        }
        // Notes alone do not fail the load; only a failure prints "nothing is loaded".
        EXPECT_EQ(said.find("nothing is loaded"), std::string::npos) << said;
    }
    // A clean definition says nothing.
    bool loaded = false;
    EXPECT_EQ(ParseAfresh(Window(Page(u"<Label Name=\"lbl\" Text=\"a &amp; b\"/>")), loaded), "");
    EXPECT_TRUE(loaded);
}

// The notes of the reader and of the load share one cap, and quote only a long name's start.
TEST_F(ParserTest, NotesOfALoadAreBounded) {
    // One hundred unknown elements yield one note each. Together with the bare & and the duplicate
    // Bare attribute, that is more notes than the cap allows.
    std::u16string unknown;
    for (int i = 0; i < 100; ++i) {
        unknown += u"<Unknown/>";
    }
    // Every note for an unknown element names this 50000-character page. The 200-byte line limit
    // below shows only the start of the name is quoted.
    const std::u16string longName(50000, u'p');
    bool loaded = false;
    const std::string said =
        ParseAfresh(Window(Page(unknown, longName), u" Bare=\"&\" Bare=\"x\""), loaded);
    EXPECT_TRUE(loaded);
    size_t lines = 0;
    // Counts newline-terminated lines and checks each is shorter than 200 bytes.
    for (size_t at = 0, next; (next = said.find('\n', at)) != std::string::npos; at = next + 1) {
        ++lines;
        EXPECT_LT(next - at, 200u) << said.substr(at, 300);
    }
    // The cap's worth of notes plus the single "further notes left out" line. The reader's note on
    // the bare & comes first and is among those kept.
    EXPECT_EQ(lines, kMaxDefinitionNotes + 1) << said.substr(0, 3000);
    EXPECT_NE(said.find("a bare & in the attribute Bare of <Window>"), std::string::npos);
    EXPECT_NE(said.find("further notes left out\n"), std::string::npos) << said.substr(0, 3000);
}

TEST_F(ParserTest, ListsIpsLocationsAndTexts) {
    ASSERT_TRUE(Parse(Window(
        Page(u"<ComboBox Name=\"cbo\" Items=\"a||b|\" SelectedIndex=\"2\"/>"
             u"<ListBox Name=\"lst\" Items=\"x|y|z\" SelectedIndex=\"1\"/>"
             u"<ListBox Name=\"lst2\" Items=\"x\" SelectedIndex=\"-1\"/>"
             u"<Button Name=\"btn\"/>"
             u"<Label Name=\"lbl\" LocationX=\"30\" SizeWidth=\"40\" SizeHeight=\"\"/>"
             u"<Label Name=\"lbl2\" LocationX=\"30\" LocationY=\"12\" SizeWidth=\"40\" "
             u"SizeHeight=\"9\"/>"
             u"<IpAddress Name=\"ip1\" IP=\"10.0.0.300\"/><IpAddress Name=\"ip2\" IP=\"1..2\"/>"
             u"<IpAddress Name=\"ip3\"/>"
             u"<CheckBox Name=\"chk\" Checked=\"True\" Enabled=\"false\" Visible=\"FALSE\"/>"
             u"<TextBox Name=\"txt\" Text=\"a &amp; b\" ReadOnly=\"true\"/>"
             u"<SpinButton Name=\"spin\" Minimum=\"5\" Value=\"7\"/>"
             u"<TrackBar Name=\"trk\" Maximum=\"x\" TickFrequency=\"3\"/>"))));
    CWndControl* cbo = Control(u"cbo");
    ASSERT_TRUE(cbo);
    EXPECT_EQ(cbo->GetCount(), 2);
    EXPECT_EQ(cbo->GetItem(0), u"a");
    EXPECT_EQ(cbo->GetItem(1), u"b");
    // "a||b|" drops its empty items, leaving two. SelectedIndex 2 is then out of range and becomes
    // -1.
    EXPECT_EQ(cbo->GetSelectedIndex(), -1);
    EXPECT_EQ(Control(u"lst")->GetSelectedIndex(), 1);
    EXPECT_EQ(Control(u"lst2")->GetSelectedIndex(), -1);
    EXPECT_EQ(Control(u"btn")->GetText(), u"");
    // LocationY is missing and SizeHeight is empty, so the whole rectangle is zero, not only the
    // unset parts.
    EXPECT_EQ(Control(u"lbl")->Rect(), QRect(0, 0, 0, 0));
    EXPECT_EQ(Control(u"lbl2")->Rect(), QRect(30, 12, 40, 9));
    // An octet of 300 becomes 44, that is 300 - 256. In "1..2" the empty part is dropped and the
    // missing octets are 0, giving 1.2.0.0.
    EXPECT_EQ(Control(u"ip1")->GetIpAddress(), u"10.0.0.44");
    EXPECT_EQ(Control(u"ip2")->GetIpAddress(), u"1.2.0.0");
    EXPECT_EQ(Control(u"ip3")->GetIpAddress(), u"0.0.0.0");
    CWndControl* chk = Control(u"chk");
    EXPECT_TRUE(chk->IsChecked());
    EXPECT_FALSE(chk->Enabled());
    EXPECT_FALSE(chk->Visible());
    EXPECT_EQ(Control(u"txt")->GetText(), u"a & b");
    EXPECT_TRUE(Control(u"txt")->ReadOnly());
    EXPECT_EQ(Control(u"spin")->GetMinimum(), 5);
    // No Maximum given: 100.
    EXPECT_EQ(Control(u"spin")->GetMaximum(), 100);
    EXPECT_EQ(Control(u"spin")->GetValue(), 7);
    EXPECT_EQ(Control(u"trk")->GetMaximum(), 0);  // not numeric: 0
    // The value stays at 50 even though the maximum read as 0.
    EXPECT_EQ(Control(u"trk")->GetValue(), 50);
}

// <Other/> is skipped. The nameless page ends the list, so "lost" and "Three" are never read. The
// second <Pages> and the <Controls> directly under <Window> are ignored.
TEST_F(ParserTest, PagesSubpagesAndTheirOrder) {
    ASSERT_TRUE(
        Parse(u"<Window Name=\"Dlg\"><Pages>"
              u"<Page Name=\"One\"><Controls><Label Name=\"a\"/></Controls>"
              u"  <Pages><Page Name=\"Sub\"><Controls><Label Name=\"s\"/></Controls></Page></Pages>"
              u"</Page>"
              u"<Other/>"
              u"<Page Name=\"Two\"><Controls><Label Name=\"b\"/></Controls></Page>"
              u"<Page><Controls><Label Name=\"lost\"/></Controls></Page>"
              u"<Page Name=\"Three\"/>"
              u"</Pages><Pages><Page Name=\"Ignored\"/></Pages>"
              u"<Controls><Label Name=\"outside\"/></Controls></Window>"));
    ASSERT_EQ(window_.pages.size(), 2u);
    EXPECT_EQ(window_.pages[0]->name, u"One");
    EXPECT_EQ(window_.pages[1]->name, u"Two");
    ASSERT_EQ(window_.pages[0]->pages.size(), 1u);
    EXPECT_EQ(window_.pages[0]->pages[0]->name, u"Sub");
    // A page's subpages are read before its own controls.
    std::vector<std::u16string> names;
    for (const auto& c : window_.controls) {
        names.push_back(c->Name());
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"s", u"a", u"b"}));
    ASSERT_EQ(window_.pages[0]->controls.size(), 1u);
    EXPECT_EQ(window_.pages[0]->controls[0]->Name(), u"a");
}

// The lower-case <button> and <Slider> are skipped without a global. The unknown attribute Colour
// is ignored and the Button still loads.
TEST_F(ParserTest, UnknownElementsAreSkippedAndTheRestLoads) {
    ASSERT_TRUE(
        Parse(Window(Page(u"<Label Name=\"a\"/><Slider Name=\"s\"/><button Name=\"x\"/>"
                          u"<Button Name=\"b\" Text=\"B\" Colour=\"red\"/>"))));
    ASSERT_EQ(window_.controls.size(), 2u);
    EXPECT_EQ(window_.controls[0]->TypeName(), u"Label");
    EXPECT_EQ(window_.controls[1]->TypeName(), u"Button");
    EXPECT_EQ(Lua("out = tostring(Dlg.s) .. ' ' .. tostring(Dlg.x) .. ' ' .. Dlg.b:GetText()"),
              "nil nil B");
}

// The button named like the window takes the Window key and is not also stored as Dlg.Dlg.
TEST_F(ParserTest, ControlNamedLikeTheWindowReplacesTheWindowObject) {
    ASSERT_TRUE(Parse(Window(Page(u"<Button Name=\"Dlg\" Text=\"I am a button\"/>"))));
    EXPECT_EQ(Lua("out = tostring(getmetatable(Dlg.Window) == MetaButton) .. ' ' .. "
                  "Dlg.Window:GetText() .. ' ' .. tostring(Dlg.Dlg)"),
              "true I am a button nil");
}

// Index layout: 0 first A, 1 B, 2 E, 3 C, 4 F, 5 CheckBox A, 6 second RadioButton A, 7 G. C names
// A before the second radio A exists and joins only the first. G comes after both radio buttons
// named A and appears in both groups.
TEST_F(ParserTest, RadioManagersLinkOnlyToEarlierButtons) {
    ASSERT_TRUE(
        Parse(Window(Page(u"<RadioButton Name=\"A\"/><RadioButton Name=\"B\" RadioManager=\"A\"/>"
                          u"<RadioButton Name=\"E\" RadioManager=\"F\"/>",
                          u"P1") +
                     Page(u"<RadioButton Name=\"C\" RadioManager=\"A\"/><RadioButton Name=\"F\"/>"
                          u"<CheckBox Name=\"A\"/><RadioButton Name=\"A\"/>"
                          u"<RadioButton Name=\"G\" RadioManager=\"A\"/>",
                          u"P2"))));
    // Names of the group members, in the order GroupMembers returns them.
    auto members = [&](CWndControl* c) {
        std::vector<std::u16string> names;
        for (CWndControl* m : c->GroupMembers()) {
            names.push_back(m->Name());
        }
        return names;
    };
    EXPECT_EQ(members(window_.controls[0].get()), (std::vector<std::u16string>{u"B", u"C", u"G"}));
    EXPECT_TRUE(members(Control(u"F")).empty());  // E named it before it existed
    EXPECT_EQ(members(window_.controls[6].get()), (std::vector<std::u16string>{u"G"}));
    EXPECT_TRUE(members(window_.controls[5].get()).empty());  // a check box is no manager
}

// context_ has no Lua state here, so controls are still built but no Dlg global is set, and a null
// title callback is accepted.
TEST_F(ParserTest, WithoutAStateNothingIsRegistered) {
    context_ = LoadContext{};
    EXPECT_TRUE(ParseWindow(Window(Page(u"<Button Name=\"b\"/>")), loaders_, window_, context_,
                            &windowObject_, nullptr));
    EXPECT_EQ(window_.controls.size(), 1u);
    EXPECT_EQ(Lua("out = tostring(Dlg)"), "nil");
}

// kept and keptWindow hold references past the table. After disarming and clearing Dlg, calling
// their methods raises an error instead of running.
TEST_F(ParserTest, DisarmedObjectsRefuseTheirMethods) {
    ASSERT_TRUE(Parse(Window(Page(u"<Button Name=\"b\" Text=\"x\"/>"))));
    Lua("kept = Dlg.b; keptWindow = Dlg.Window");
    DisarmScriptObjects(context_);
    ClearWindowTable(state_.L(), u"Dlg");
    EXPECT_EQ(Lua("out = tostring(Dlg)"), "nil");
    const std::string err = Lua("kept:GetText()");
    EXPECT_NE(err.find("not a window or control object"), std::string::npos) << err;
    EXPECT_NE(Lua("keptWindow:Close(1)").find("not a window or control object"), std::string::npos);
}

}  // namespace
