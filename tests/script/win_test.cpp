// The `win` module without a screen: argument checks, the services it calls, method tables.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <vector>

#include "common/message_box.h"

#include <string>
#include <vector>

#include "common/utf.h"
#include "script/host/script_state.h"
#include "script/run_out.h"
#include "script/win/win_module.h"
#include "script/win/win_object.h"
#include "support/temp_dir.h"

namespace {

using namespace vidlark::script;
using vidlark::U8;
using win::ObjectKind;

// Each test gets its own script state rooted in a fresh temporary directory, and both win services
// are put back after it.
class WinTest : public testing::Test {
protected:
    // The service lambdas installed by the tests capture test-local vectors by reference, so both
    // services are reset after every test. The Open test also expects no dialog service to be
    // installed.
    void TearDown() override {
        win::SetMessageBoxService(nullptr);
        win::SetOpenService(nullptr);
    }
    // Runs `code`; returns the global `out` as text, or "error: <message>".
    std::string Run(const std::string& code) { return vidlark::test::RunForOut(state_, code); }
    // Declared before state_, so it is constructed first and its path exists when the state is
    // built from it. It is also destroyed after the state.
    vidlark::test::TempDir dir_;
    ScriptState state_{dir_.path()};
    // Only its address is used: it goes to SetMainWnd and is compared with the owner the services
    // receive, so its value never matters.
    int window_ = 0;
};

TEST_F(WinTest, MessageBoxChecksItsArguments) {
    // Run executes each case as a one-line chunk named "buffer", so every error carries the same
    // position and the win.MessageBox label.
    const std::string prefix = "error: [string \"buffer\"]:1: win.MessageBox error:";
    // Exactly four arguments are required, so three and five are both refused. The owner must be a
    // number, so the numeric string '0' and nil both fail. The text must be a string, and a
    // boolean caption fails, while a number caption is accepted in the next test.
    const char* cases[][2] = {
        {"win.MessageBox(0, 'a', 'b')", "Wrong number of arguments"},
        {"win.MessageBox(0, 'a', 'b', 0, 5)", "Wrong number of arguments"},
        {"win.MessageBox('0', 'a', 'b', 0)", "Wrong type of arguments"},
        {"win.MessageBox(nil, 'a', 'b', 0)", "Wrong type of arguments"},
        {"win.MessageBox(0, {}, 'b', 0)", "Wrong type of arguments"},
        {"win.MessageBox(0, 'a', true, 0)", "Wrong type of arguments"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(Run(c[0]), prefix + c[1]) << c[0];
    }
}

TEST_F(WinTest, MessageBoxGoesThroughTheService) {
    // One entry per service call, with the texts converted to UTF-8 so they compare against plain
    // literals.
    struct Call {
        void* owner;
        std::string text, caption;
        unsigned type;
    };
    std::vector<Call> calls;
    // The fake records each call and returns 6 for type 4 and 1 for anything else; whatever it
    // returns becomes the script's result.
    win::SetMessageBoxService(
        [&](void* owner, std::u16string_view text, std::u16string_view caption, unsigned type) {
            calls.push_back({owner, U8(text), U8(caption), type});
            return type == 4 ? 6 : 1;  // Yes of a Yes/No box
        });
    // Gives the script's mainWnd the address of window_, which the second call below passes as
    // owner.
    state_.SetMainWnd(&window_);
    EXPECT_EQ(Run("out = win.MessageBox(0, 'Proceed?', 'Q', 4)"), "6");
    // Three conversions at once: a wide literal (\233 is a decimal Lua escape), the numeric
    // caption 12 turned into the text "12", and the non-numeric type 'x' read as 0, so the fake
    // answers 1.
    EXPECT_EQ(Run("out = win.MessageBox(mainWnd, L'wide \\233', 12, 'x')"), "1");
    // The escapes \195\169 are the two UTF-8 bytes of é, which reach the service as one wide
    // character.
    EXPECT_EQ(Run("out = win.MessageBox(0, 'caf\\195\\169', 'c', 64)"), "1");
    ASSERT_EQ(calls.size(), 3u);
    // An owner of 0 reaches the service as a null pointer.
    EXPECT_EQ(calls[0].owner, nullptr);
    EXPECT_EQ(calls[0].text, "Proceed?");
    EXPECT_EQ(calls[0].caption, "Q");
    EXPECT_EQ(calls[0].type, 4u);
    EXPECT_EQ(calls[1].owner, &window_);
    EXPECT_EQ(calls[1].text, "wide é");  // wide text unchanged
    EXPECT_EQ(calls[1].caption, "12");   // numbers become text
    EXPECT_EQ(calls[1].type, 0u);        // a type that is not numeric is 0
    EXPECT_EQ(calls[2].text, "café");    // byte strings are UTF-8
}

// With no win service installed, MessageBox falls back to the program-wide IMessageBoxService,
// whose Show takes no owner. The recorder answers IDNO, which the script sees as 7.
TEST_F(WinTest, MessageBoxDefaultsToTheProgramsMessageBoxService) {
    struct Recorder : vidlark::IMessageBoxService {
        int Show(std::u16string_view text, std::u16string_view caption, unsigned type) override {
            seen.push_back({std::u16string(text), std::u16string(caption), type});
            return IDNO;
        }
        struct Box {
            std::u16string text, caption;
            unsigned type;
        };
        std::vector<Box> seen;
    } recorder;
    // The previous service is restored before any assertion, so a failing ASSERT cannot leave the
    // stack-allocated recorder installed.
    auto* previous = vidlark::SetMessageBoxService(&recorder);
    const std::string out = Run("out = win.MessageBox(0, 'hello', 'Title', 4)");
    vidlark::SetMessageBoxService(previous);
    EXPECT_EQ(out, "7");
    ASSERT_EQ(recorder.seen.size(), 1u);
    EXPECT_EQ(recorder.seen[0].text, u"hello");
    EXPECT_EQ(recorder.seen[0].caption, u"Title");
    EXPECT_EQ(recorder.seen[0].type, 4u);
}

// Open takes one to three arguments: a string, an owner number, and a tree flag that may be a
// number or a numeric string. Nil in either optional place and a non-numeric flag are refused.
TEST_F(WinTest, OpenChecksItsArgumentsAndCannotCreateWithoutTheDialogService) {
    const std::string prefix = "error: [string \"buffer\"]:1: win.Open error:";
    const char* errors[][2] = {
        {"win.Open()", "Wrong number of arguments"},
        {"win.Open('a.xml', 0, 1, 2)", "Wrong number of arguments"},
        {"win.Open({})", "Wrong type of arguments"},
        {"win.Open('a.xml', 'owner')", "Wrong type of arguments"},
        {"win.Open('a.xml', nil, 1)", "Wrong type of arguments"},
        {"win.Open('a.xml', 0, 'tree')", "Wrong type of arguments"},
        {"win.Open('a.xml', 0, nil)", "Wrong type of arguments"},
    };
    for (auto& c : errors) {
        EXPECT_EQ(Run(c[0]), prefix + c[1]) << c[0];
    }
    // No dialog service is set in this test, so Open answers -1 both for inline XML and for a file
    // path with an owner.
    state_.SetMainWnd(&window_);
    EXPECT_EQ(Run("out = win.Open('<Window Name=\"W\"/>')"), "-1");
    EXPECT_EQ(Run("out = win.Open('a.xml', mainWnd, 0)"), "-1");
}

TEST_F(WinTest, OpenHandsTheRequestToTheDialogService) {
    // Every request is copied out so the flags Open derived can be checked after the script
    // returns; the service's 7 becomes the script's result.
    std::vector<win::OpenRequest> requests;
    win::SetOpenService([&](const win::OpenRequest& r) {
        requests.push_back(r);
        return 7;
    });
    state_.SetMainWnd(&window_);
    // One slash, 255 letters and ".xml" make 1 + 255 + 4 = 260 units. The cases below show this
    // length is read as inline text, while the 259-unit form without the slash is read as a file
    // name.
    const std::string longPath = "/" + std::string(255, 'd') + ".xml";  // 260 units
    // The rows show how Open classifies its text: a trailing ".XML" in any case marks a file, a
    // trailing space does not, and a wide path is accepted. A second argument sets hasOwner even
    // when it is 0, and showTree stays true unless the third argument is 0.
    const struct {
        std::string code;
        bool fromFile;
        bool hasOwner;
        void* owner;
        bool showTree;
    } cases[] = {
        {"out = win.Open('dlg.XML')", true, false, nullptr, true},
        {"out = win.Open('dlg.XML ')", false, false, nullptr, true},
        {"out = win.Open(L'dir/dlg.xml', mainWnd, 0)", true, true, &window_, false},
        {"out = win.Open('<Window/>', 0, '3')", false, true, nullptr, true},
        {"out = win.Open('" + longPath + "')", false, false, nullptr, true},
        {"out = win.Open('" + longPath.substr(1) + "')", true, false, nullptr, true},
    };
    for (auto& c : cases) {
        // Cleared per case so that exactly one request, the one from this script, is inspected.
        requests.clear();
        ASSERT_EQ(Run(c.code), "7") << c.code;
        ASSERT_EQ(requests.size(), 1u);
        const win::OpenRequest& r = requests[0];
        EXPECT_EQ(r.fromFile, c.fromFile) << c.code;
        EXPECT_EQ(r.hasOwner, c.hasOwner) << c.code;
        EXPECT_EQ(r.owner, c.owner) << c.code;
        EXPECT_EQ(r.showTree, c.showTree) << c.code;
        // The request carries the same lua_State the script runs in.
        EXPECT_EQ(r.L, state_.L());
    }
}

// For each metatable, every name in has must be a function and hasNot must be absent. Because
// __index points at the table itself, objects carrying it find those methods.
TEST_F(WinTest, MethodTablesOfferTheirMethods) {
    const struct {
        const char* table;
        const char* has;
        const char* hasNot;
    } cases[] = {
        {"MetaWindow", "GetHwnd Close", "SetText"},
        {"MetaButton", "SetText GetText", "SetChecked"},
        {"MetaCheckBox", "SetText GetText SetChecked IsChecked", "AddItem"},
        {"MetaRadioBox", "SetText GetText SetChecked IsChecked", "GetValue"},
        {"MetaGroupBox", "SetText GetText", "Close"},
        {"MetaLabel", "SetText GetText", "SetUrl"},
        {"MetaTextBox", "SetText GetText", "GetCount"},
        {"MetaComboBox",
         "AddItem ClearItems GetItem GetCount SetItem GetSelectedIndex SetSelectedIndex",
         "SetText"},
        {"MetaListBox",
         "AddItem ClearItems GetItem GetCount SetItem GetSelectedIndex SetSelectedIndex",
         "GetText"},
        {"MetaIpAddress", "SetIpAddress GetIpAddress", "SetText"},
        {"MetaSpinButton", "SetMinimum SetMaximum SetValue GetMinimum GetMaximum GetValue",
         "SetText"},
        {"MetaTrackBar", "SetMinimum SetMaximum SetValue GetMinimum GetMaximum GetValue",
         "AddItem"},
        {"MetaWebBrowser", "SetUrl GetUrl", "SetText"},
    };
    for (auto& c : cases) {
        const std::string t = c.table;
        EXPECT_EQ(Run("out = tostring(rawequal(" + t + ".__index, " + t + "))"), "true") << t;
        // The script counts the words of has that are functions and compares that with the number
        // of spaces in has plus one trailing space, which equals the word count: "GetHwnd Close "
        // gives 2. Only when all are found does it return tostring of the hasNot entry, which must
        // be "nil"; otherwise 'missing' makes the check fail.
        EXPECT_EQ(Run("local n = 0 for w in ('" + std::string(c.has) +
                      "'):gmatch('%S+') do "
                      "if type(" +
                      t +
                      "[w]) == 'function' then n = n + 1 end end "
                      "out = n == select(2, ('" +
                      std::string(c.has) +
                      " '):gsub(' ', ''))"
                      " and tostring(" +
                      t + "." + c.hasNot + ") or 'missing'"),
                  "nil")
            << t;
    }
    // The win module table is its own __index as well.
    EXPECT_EQ(Run("out = tostring(rawequal(win.__index, win))"), "true");
}

// Records what the methods hand it.
class FakeControl : public win::WinObject {
public:
    void SetText(const std::u16string& text) override { text_ = text; }
    std::u16string GetText() override { return text_; }
    void SetChecked(bool c) override { checked_ = c; }
    bool IsChecked() override { return checked_; }
    // Only index 0 has an item, so the script sees "first" there and nil for every other index,
    // including -1.
    std::optional<std::u16string> GetItem(int index) override {
        if (index == 0) {
            return u"first";
        }
        return std::nullopt;
    }
    void SetValue(int v) override { value_ = v; }
    int GetValue() override { return value_; }
    void Close(int code) override { closed_ = code; }
    std::u16string text_;
    bool checked_ = false;
    int value_ = 0;
    // Starts at a value no case passes, so the check after the cases shows that Close really
    // received 7.
    int closed_ = -100;
};

// Three stack fakes are exposed to the script as globals of the kinds CheckBox, Window and
// TrackBar.
TEST_F(WinTest, MethodsCheckTheirObjectAndArguments) {
    FakeControl box, window, track;
    lua_State* L = state_.L();
    win::PushWinObject(L, ObjectKind::CheckBox, &box);
    lua_setglobal(L, "box");
    win::PushWinObject(L, ObjectKind::Window, &window);
    lua_setglobal(L, "dlg");
    win::PushWinObject(L, ObjectKind::TrackBar, &track);
    lua_setglobal(L, "track");
    // A method also accepts a table whose __object field holds an object. A method from another
    // type's table runs on any object, so MetaComboBox.GetItem reaches the check box fake.
    // SetValue truncates 12.9 to 12.
    const char* cases[][2] = {
        {"box:SetText('abc') out = box:GetText()", "abc"},
        {"box:SetChecked(true) out = tostring(box:IsChecked())", "true"},
        {"out = MetaCheckBox.GetText({ __object = box })", "abc"},
        {"dlg:Close(7) out = 'closed'", "closed"},
        {"track:SetValue(12.9) out = track:GetValue()", "12"},
        {"out = MetaComboBox.GetItem(box, 0)", "first"},
        {"out = tostring(MetaComboBox.GetItem(box, -1))", "nil"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(Run(c[0]), c[1]) << c[0];
    }
    EXPECT_EQ(window.closed_, 7);
    // Arguments are not coerced: a number is not a string, a wide string is userdata, and 1 is not
    // a boolean. A plain table, another userdata such as io.stdout, and a wide string are all
    // refused as the object.
    const char* errors[][2] = {
        {"box:SetText(5)", "bad argument #1 to 'SetText' (string expected, got number)"},
        {"box:SetText(L'wide')", "bad argument #1 to 'SetText' (string expected, got userdata)"},
        {"box:SetChecked(1)", "bad argument #1 to 'SetChecked' (boolean expected, got number)"},
        {"track:SetValue('3')", "bad argument #1 to 'SetValue' (number expected, got string)"},
        {"MetaCheckBox.SetText({}, 'x')", "not a window or control object"},
        {"MetaCheckBox.SetText(io.stdout, 'x')", "not a window or control object"},
        {"MetaCheckBox.GetText(L'x')", "not a window or control object"},
    };
    for (auto& c : errors) {
        std::string result = Run(c[0]);
        // Searched for rather than compared, because the message comes with the chunk position and
        // the error prefix.
        EXPECT_NE(result.find(c[1]), std::string::npos) << c[0] << ": " << result;
    }
}

// A control or service that fails with an exception gives the script an error it can catch;
// the state goes on.
class FailingControl : public win::WinObject {
public:
    // Three kinds of throw: a std exception, an allocation failure, and a value that is not a
    // std::exception at all.
    void SetText(const std::u16string&) override { throw std::runtime_error("control is gone"); }
    std::u16string GetText() override { throw std::bad_alloc(); }
    void SetValue(int) override { throw 42; }
};

TEST_F(WinTest, FailuresOfControlsAndServicesAreScriptErrors) {
    FailingControl box, track;
    lua_State* L = state_.L();
    win::PushWinObject(L, ObjectKind::TextBox, &box);
    lua_setglobal(L, "box");
    win::PushWinObject(L, ObjectKind::TrackBar, &track);
    lua_setglobal(L, "track");
    // The return type is spelled out because a lambda whose body only throws would deduce void and
    // not match the service's signature.
    win::SetMessageBoxService([](void*, std::u16string_view, std::u16string_view, unsigned) -> int {
        throw std::runtime_error("no screen");
    });
    const std::string at = "[string \"buffer\"]:1: ";
    // A std exception becomes an error naming the method and its message, which pcall can catch.
    // bad_alloc becomes Lua's memory error with no position, and a thrown int becomes a generic
    // internal error. A throwing message box service is reported under MessageBox.
    const std::pair<const char*, std::string> cases[] = {
        {"out = select(2, pcall(function() box:SetText('x') end))",
         at + "SetText: control is gone"},
        {"box:SetText('x')", "error: " + at + "SetText: control is gone"},
        {"out = select(2, pcall(box.GetText, box))", "not enough memory"},
        {"track:SetValue(3)", "error: " + at + "SetValue: unexpected internal error"},
        {"win.MessageBox(0, 'a', 'b', 0)", "error: " + at + "MessageBox: no screen"},
    };
    for (const auto& [code, expected] : cases) {
        EXPECT_EQ(Run(code), expected) << code;
    }
    // The state still runs code after every failure above.
    EXPECT_EQ(Run("out = 'still running'"), "still running");
}

}  // namespace
