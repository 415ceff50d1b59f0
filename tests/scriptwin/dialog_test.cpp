// win.Open end to end: the modal window, its handlers, its codes and its threads.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "common/message_box.h"
#include "common/utf.h"
#include "script/dialogs/ControlDlg.h"
#include "script/dialogs/ScriptDialogService.h"
#include "script/dialogs/TreeWnd.h"
#include "script/guard/abort_hook.h"
#include "script/host/script_state.h"
#include "script/run_out.h"
#include "scriptwin/dialog_app.h"
#include "scriptwin/fixtures.h"
#include "support/hang_watch.h"
#include "support/temp_dir.h"

namespace {

using namespace vidlark::script;
using namespace vidlark::script::dialogs;
using vidlark::test::Click;
using vidlark::test::ControlNamed;
using vidlark::test::DialogWatchdog;
using vidlark::test::TempDir;
using vidlark::test::WhenDialogShown;

// Counts message boxes, which a failing handler must never show.
class CountingBoxes : public vidlark::IMessageBoxService {
public:
    // Counts each request and answers IDOK at once, so a box never waits for a user; TearDown
    // requires the count to stay 0.
    int Show(std::u16string_view, std::u16string_view, unsigned) override {
        ++shown;
        return IDOK;
    }
    // Atomic because a script on a worker thread could request a box while the test thread reads
    // the count.
    std::atomic<int> shown{0};
};

// Each test gets its own folder, a script state rooted there, the counting box service and a
// watchdog. dir_ is declared before state_, so the folder exists when the state is built.
class DialogTest : public testing::Test {
protected:
    // The application (with the browser engine prepared first) must exist before the dialog
    // service is installed; message boxes then go to the counter.
    void SetUp() override {
        vidlark::test::DialogApp();
        InstallScriptDialogService();
        vidlark::SetMessageBoxService(&boxes_);
    }
    // The box service is reset to null because boxes_ is destroyed with the fixture and must not
    // be reached by later tests.
    void TearDown() override {
        UninstallScriptDialogService();
        vidlark::SetMessageBoxService(nullptr);
        EXPECT_EQ(boxes_.shown, 0);
    }
    // Runs `code`; returns the global `out` as text, or "error: <message>".
    std::string Run(const std::string& code) { return vidlark::test::RunForOut(state_, code); }
    // Pushed with its length, so the definition reaches Lua byte for byte as the global xml that
    // the scripts pass to win.Open.
    void SetXml(const std::string& xml) {
        lua_pushlstring(state_.L(), xml.data(), xml.size());
        lua_setglobal(state_.L(), "xml");
    }

    TempDir dir_;
    ScriptState state_{dir_.path()};
    CountingBoxes boxes_;
    // The watchdog ends any script window still open after 10 seconds with -99, so a fault fails
    // the test instead of hanging it.
    DialogWatchdog watchdog_;
};

// btnGo gets a handler that closes the window, btnNone none, btnFail one that raises an error, and
// btnNumber a global that is a number.
const std::string kButtons =
    "<Window Name=\"Dlg\" Caption=\"Buttons\" SizeWidth=\"400\" SizeHeight=\"300\"><Pages>"
    "<Page Name=\"Main\"><Controls>"
    "<Button Name=\"btnGo\" Text=\"Go\" LocationX=\"10\" LocationY=\"10\" SizeWidth=\"80\" "
    "SizeHeight=\"24\"/>"
    "<Button Name=\"btnNone\" Text=\"None\" LocationX=\"10\" LocationY=\"40\" SizeWidth=\"80\" "
    "SizeHeight=\"24\"/>"
    "<Button Name=\"btnFail\" Text=\"Fail\" LocationX=\"10\" LocationY=\"70\" SizeWidth=\"80\" "
    "SizeHeight=\"24\"/>"
    "<Button Name=\"btnNumber\" Text=\"Number\" LocationX=\"10\" LocationY=\"100\" "
    "SizeWidth=\"80\" SizeHeight=\"24\"/>"
    "</Controls></Page></Pages></Window>";

TEST_F(DialogTest, CloseInAClickHandlerEndsWithItsCodeAndTheTableGoes) {
    SetXml(kButtons);
    // The handler reads the button text before closing; Close(7) becomes the return value of
    // win.Open.
    Run("function On_Dlg_btnGo_Click() seen = Dlg.btnGo:GetText(); Dlg.Window:Close(7) end");
    WhenDialogShown([](CDlgDummy* dlg) {
        // Caption and size come from the definition's Caption, SizeWidth and SizeHeight.
        EXPECT_EQ(dlg->windowTitle(), "Buttons");
        EXPECT_EQ(dlg->size(), QSize(400, 300));
        EXPECT_TRUE(Click(dlg, u"btnGo"));
    });
    // Dlg prints nil: the window's global table is removed once win.Open returns.
    EXPECT_EQ(Run("code = win.Open(xml); out = code .. ' ' .. seen .. ' ' .. tostring(Dlg)"),
              "7 Go nil");
}

TEST_F(DialogTest, CloseBoxRunsCloseHandlerThenEndsWith2) {
    SetXml(kButtons);
    // The Close(5) inside the close handler does not set the result: the close box ends the window
    // with 2, and the handler runs exactly once.
    Run("function On_Dlg_Close() closed = (closed or 0) + 1; Dlg.Window:Close(5) end");
    WhenDialogShown([](CDlgDummy* dlg) { dlg->close(); });
    EXPECT_EQ(Run("out = win.Open(xml) .. ' ' .. tostring(closed)"), "2 1");
}

TEST_F(DialogTest, CloseFromInitReturnsAtOnce) {
    SetXml(kButtons);
    // Init already sees Dlg.btnGo, so controls exist before Init runs; Close there makes win.Open
    // return 5 without any help from the test.
    Run("function On_Dlg_Init() inits = (inits or 0) + 1; "
        "shown = tostring(Dlg.btnGo ~= nil); Dlg.Window:Close(5) end");
    EXPECT_EQ(Run("out = win.Open(xml) .. ' ' .. inits .. ' ' .. shown"), "5 1 true");
}

TEST_F(DialogTest, MissingFailingOrNonFunctionHandlersLeaveTheWindowOpen) {
    SetXml(kButtons);
    // The __index function on _G counts lookups of names starting with "On_" that go through the
    // metatable; the expected nil shows handlers are found without it. The number 5 under a
    // handler's name is passed over.
    Run("function On_Dlg_btnFail_Click() failed = true; error('handler broke') end\n"
        "On_Dlg_btnNumber_Click = 5\n"
        "setmetatable(_G, {__index = function(t, k) if k:sub(1, 3) == 'On_' then "
        "rawset(t, 'metaLookups', (rawget(t, 'metaLookups') or 0) + 1) end end})\n"
        "function On_Dlg_btnGo_Click() Dlg.Window:Close(3) end");
    WhenDialogShown([](CDlgDummy* dlg) {
        EXPECT_TRUE(Click(dlg, u"btnNone"));
        EXPECT_TRUE(Click(dlg, u"btnFail"));
        EXPECT_TRUE(Click(dlg, u"btnNumber"));
        // None of the three clicks may close the window or bring up a message box above it.
        QCoreApplication::processEvents();
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_EQ(QApplication::activeModalWidget(), dlg);  // no message box on top
        EXPECT_TRUE(Click(dlg, u"btnGo"));
    });
    // "true" shows the failing handler did run before its error was swallowed.
    EXPECT_EQ(Run("out = win.Open(xml) .. ' ' .. tostring(failed) .. ' ' .. "
                  "tostring(rawget(_G, 'metaLookups'))"),
              "3 true nil");
}

TEST_F(DialogTest, ObjectsKeptPastTheWindowRefuseTheirMethods) {
    SetXml(kButtons);
    Run("function On_Dlg_Init() keptButton = Dlg.btnGo; keptWindow = Dlg.Window; "
        "Dlg.Window:Close(1) end");
    // Closing from Init leaves the kept userdata pointing at a window that is gone.
    EXPECT_EQ(Run("out = win.Open(xml)"), "1");
    const std::string err = Run("keptButton:SetText('x')");
    // Methods on kept objects raise a Lua error instead of touching the ended window.
    EXPECT_NE(err.find("not a window or control object"), std::string::npos) << err;
    EXPECT_NE(Run("keptWindow:Close(3)").find("not a window or control object"), std::string::npos);
}

TEST_F(DialogTest, OkAndCancelCallTheirHandlersAndTheWindowStays) {
    SetXml(kButtons);
    // Neither handler closes by itself; the OK handler closes only once calls reads "cancel ok ",
    // which also checks the order of the two.
    Run("calls = ''\n"
        "function On_Dlg_Cancel_Click() calls = calls .. 'cancel ' end\n"
        "function On_Dlg_OK_Click() calls = calls .. 'ok '; if calls == 'cancel ok ' then "
        "Dlg.Window:Close(1) end end");
    WhenDialogShown([](CDlgDummy* dlg) {
        QWidget* target = dlg->ControlWnd()->ControlDlg();
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // Escape sent to the control dialog runs the Cancel handler and leaves the window open.
        QCoreApplication::sendEvent(target, &esc);
        EXPECT_TRUE(dlg->isVisible());
        // What no control takes reaches the window itself.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(dlg, &enter);
    });
    EXPECT_EQ(Run("out = win.Open(xml) .. ' ' .. calls"), "1 cancel ok ");
}

// Only the current page's controls have windows: txt on First, btnDone on Second.
const std::string kTwoPages =
    "<Window Name=\"Pages\" Caption=\"Two\" SizeWidth=\"400\" SizeHeight=\"240\"><Pages>"
    "<Page Name=\"First\"><Controls>"
    "<TextBox Name=\"txt\" Text=\"typed\" LocationX=\"5\" LocationY=\"5\" SizeWidth=\"100\" "
    "SizeHeight=\"20\"/></Controls></Page>"
    "<Page Name=\"Second\"><Controls>"
    "<Button Name=\"btnDone\" Text=\"Done\" LocationX=\"5\" LocationY=\"5\" SizeWidth=\"80\" "
    "SizeHeight=\"24\"/></Controls></Page>"
    "</Pages></Window>";

TEST_F(DialogTest, TwoPagesSwitchFromTheTree) {
    SetXml(kTwoPages);
    Run("function On_Pages_btnDone_Click() text = Pages.txt:GetText(); Pages.Window:Close(9) end");
    WhenDialogShown([](CDlgDummy* dlg) {
        CControlWnd* wnd = dlg->ControlWnd();
        // Tree on the left: 50 + W / 4 wide; the control dialog takes the rest.
        EXPECT_EQ(wnd->TreeWnd()->geometry(), QRect(0, 0, 150, 240));
        EXPECT_EQ(wnd->ControlDlg()->geometry(), QRect(150, 0, 250, 240));
        ASSERT_TRUE(ControlNamed(dlg, u"txt")->Window());
        EXPECT_EQ(ControlNamed(dlg, u"btnDone")->Window(), nullptr);
        QTreeWidget* tree = wnd->TreeWnd()->Tree();
        ASSERT_EQ(tree->topLevelItemCount(), 2);
        // Choosing the second item shows page Second once the posted change is processed; txt
        // loses its window, yet the handler still reads its text "typed".
        tree->setCurrentItem(tree->topLevelItem(1));
        QCoreApplication::processEvents();  // the page change is posted
        EXPECT_EQ(ControlNamed(dlg, u"txt")->Window(), nullptr);
        EXPECT_TRUE(Click(dlg, u"btnDone"));
    });
    EXPECT_EQ(Run("out = win.Open(xml) .. ' ' .. text"), "9 typed");
}

// The window passes the focus on to the shown page's first control, or to the control dialog
// when the page has none, where Escape still is the Cancel command.
TEST_F(DialogTest, FocusGoesOnToThePageAndEscapeStillCancels) {
    SetXml(kTwoPages);
    Run("function On_Pages_Cancel_Click() cancels = (cancels or 0) + 1 end");
    // Filled in inside the callback and compared only after win.Open returns.
    QWidget* focusFirst = nullptr;
    QWidget* textBox = nullptr;
    QWidget* focusSecond = nullptr;
    QWidget* controlDlg = nullptr;
    WhenDialogShown([&](CDlgDummy* dlg) {
        // The window is made active so that setting focus inside it takes effect and focusWidget
        // reports it.
        QApplication::setActiveWindow(dlg);
        CControlWnd* wnd = dlg->ControlWnd();
        controlDlg = wnd->ControlDlg();
        textBox = ControlNamed(dlg, u"txt")->Window();
        wnd->setFocus();
        focusFirst = QApplication::focusWidget();
        // Disabled, the second page's only control takes no focus.
        ControlNamed(dlg, u"btnDone")->SetEnabled(false);
        QTreeWidget* tree = wnd->TreeWnd()->Tree();
        tree->setCurrentItem(tree->topLevelItem(1));
        QCoreApplication::processEvents();
        wnd->setFocus();
        focusSecond = QApplication::focusWidget();
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // Escape goes to whatever holds the focus now, the control dialog, and runs the Cancel
        // handler once; Close(3) then ends the window.
        QCoreApplication::sendEvent(QApplication::focusWidget(), &esc);
        dlg->Close(3);
    });
    EXPECT_EQ(Run("out = win.Open(xml) .. ' ' .. tostring(cancels)"), "3 1");
    EXPECT_EQ(focusFirst, textBox);
    EXPECT_EQ(focusSecond, controlDlg);
}

TEST_F(DialogTest, WithoutTreeOnlyTheFirstPageFillsTheWindow) {
    SetXml(kTwoPages);
    QRect dlgRect;
    bool treeVisible = true;
    bool firstShown = false;
    WhenDialogShown([&](CDlgDummy* dlg) {
        CControlWnd* wnd = dlg->ControlWnd();
        dlgRect = wnd->ControlDlg()->geometry();
        treeVisible = wnd->TreeWnd()->isVisible();
        firstShown = ControlNamed(dlg, u"txt")->Window() != nullptr;
        dlg->Close(4);
    });
    // With these extra arguments the tree is hidden and the first page's control dialog takes the
    // whole 400 by 240 window.
    EXPECT_EQ(Run("out = win.Open(xml, 0, 0)"), "4");
    EXPECT_FALSE(treeVisible);
    EXPECT_TRUE(firstShown);
    EXPECT_EQ(dlgRect, QRect(0, 0, 400, 240));
}

TEST_F(DialogTest, DefaultSizeAndOwner) {
    SetXml("<Window Name=\"Plain\"/>");
    QWidget owner;
    owner.show();
    // ownerWnd points at a real shown widget and becomes the parent; bogusWnd points at an int, a
    // handle no window has.
    lua_pushlightuserdata(state_.L(), &owner);
    lua_setglobal(state_.L(), "ownerWnd");
    int bogus = 0;
    lua_pushlightuserdata(state_.L(), &bogus);
    lua_setglobal(state_.L(), "bogusWnd");
    // A non-null starting value, so the later null check shows the callback really stored the
    // parent.
    QWidget* seenParent = reinterpret_cast<QWidget*>(1);
    QSize seenSize;
    WhenDialogShown([&](CDlgDummy* dlg) {
        seenParent = dlg->parentWidget();
        seenSize = dlg->size();
        dlg->Close(6);
    });
    EXPECT_EQ(Run("out = win.Open(xml, ownerWnd)"), "6");
    EXPECT_EQ(seenParent, &owner);
    // A definition without a size gets the default size.
    EXPECT_EQ(seenSize, QSize(CDlgDummy::kDefaultWidth, CDlgDummy::kDefaultHeight));
    WhenDialogShown([&](CDlgDummy* dlg) {
        seenParent = dlg->parentWidget();
        dlg->Close(6);
    });
    EXPECT_EQ(Run("out = win.Open(xml, bogusWnd, 1)"), "6");
    EXPECT_EQ(seenParent, nullptr);  // an unknown handle is never followed
}

TEST_F(DialogTest, HostileSizesStayVisibleWithinTheScreen) {
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    const struct {
        const char* size;
        // A width past the screen is cut to the screen width, a zero or negative size falls back
        // to the default, a height past the int range is cut to the screen height, and a small 1
        // by 2 is kept.
        QSize expected;
    } cases[] = {
        {"SizeWidth=\"2000000000\" SizeHeight=\"-5\"",
         QSize(screen.width(), CDlgDummy::kDefaultHeight)},
        {"SizeWidth=\"0\" SizeHeight=\"99999999999\"",
         QSize(CDlgDummy::kDefaultWidth, screen.height())},
        {"SizeWidth=\"1\" SizeHeight=\"2\"", QSize(1, 2)},
    };
    for (const auto& c : cases) {
        SetXml(std::string("<Window Name=\"Huge\" ") + c.size + "/>");
        QSize seen;
        WhenDialogShown([&](CDlgDummy* dlg) {
            seen = dlg->size();
            dlg->close();
        });
        // Ended from the close box, so 2.
        EXPECT_EQ(Run("out = win.Open(xml)"), "2") << c.size;
        EXPECT_EQ(seen, c.expected) << c.size;
    }
}

TEST_F(DialogTest, HandlerOpensAnInnerWindow) {
    SetXml(kButtons);
    // The inner window closes itself from its Init with 4, the outer one closes with 10 + 4 = 14,
    // and Inner is gone by the time the inner win.Open returns.
    Run("inner = '<Window Name=\"Inner\"/>'\n"
        "function On_Inner_Init() Inner.Window:Close(4) end\n"
        "function On_Dlg_Init() local r = win.Open(inner); innerGone = tostring(Inner); "
        "Dlg.Window:Close(10 + r) end");
    EXPECT_EQ(Run("out = win.Open(xml) .. ' ' .. innerGone"), "14 nil");
}

TEST_F(DialogTest, SourcesThatNameFilesAndSourcesThatAreText) {
    const std::string def = "<Window Name=\"FromFile\"/>";
    // The upper-case extension still counts as a file name.
    std::ofstream(dir_ / "def.XML") << def;
    // A path of 260 or more characters is text even when the file exists.
    std::filesystem::path longDir = dir_.path();
    // 40-character folders are added until the path is at least 270 characters, past the 260
    // limit.
    while (longDir.string().size() < 270) {
        longDir /= std::string(40, 'd');
    }
    std::filesystem::create_directories(longDir);
    std::ofstream(longDir / "def.xml") << def;
    lua_pushstring(state_.L(), (dir_ / "def.XML").c_str());
    lua_setglobal(state_.L(), "path");
    lua_pushstring(state_.L(), (longDir / "def.xml").c_str());
    lua_setglobal(state_.L(), "longPath");
    Run("function On_FromFile_Init() FromFile.Window:Close(11) end");
    EXPECT_EQ(Run("out = win.Open(path)"), "11");
    // Backslashes separate as in every script path.
    EXPECT_EQ(Run("out = win.Open((path:gsub('/', '\\\\')))"), "11");
    // Not read as files: empty windows, ended here from the close box.
    for (const char* source : {"path .. ' '", "longPath"}) {
        bool empty = false;
        WhenDialogShown([&](CDlgDummy* dlg) {
            empty = dlg->ControlWnd()->Pages().empty() && dlg->ControlWnd()->Controls().empty();
            dlg->close();
        });
        EXPECT_EQ(Run(std::string("out = win.Open(") + source + ")"), "2") << source;
        EXPECT_TRUE(empty) << source;
    }
}

// What loads nothing opens an empty window that calls no handler at all, not even one of an
// earlier window's name.
TEST_F(DialogTest, DefinitionsThatLoadNothingOpenEmptyWindowsWithoutHandlers) {
    // On__Init and On__Close are the names for a window with an empty name; On_Dlg_Init matches an
    // earlier window, and none of them may run.
    Run("function On__Init() ran = 'On__Init' end\n"
        "function On_Dlg_Init() ran = 'On_Dlg_Init' end\n"
        "function On__Close() ran = 'On__Close' end\n"
        "function On_Laughs_Init() ran = 'On_Laughs_Init' end");
    // The sources lack a Name, spell the element in lower case, or leave it unclosed; the fixture
    // paths go in Lua long brackets so backslashes need no escaping.
    std::vector<std::string> sources = {"'<Window Caption=\"no name\"/>'",
                                        "'<window Name=\"Dlg\"/>'", "'<Window Name=\"Dlg\">'"};
    for (const char* fixture : {"dialog-unclosed.xml", "dialog-deep-nesting.xml"}) {
        sources.push_back("[[" + vidlark::test::HostileFixture(fixture).string() + "]]");
    }
    for (const std::string& source : sources) {
        bool empty = false;
        WhenDialogShown([&](CDlgDummy* dlg) {
            empty = dlg->ControlWnd()->Pages().empty() && dlg->ControlWnd()->Controls().empty() &&
                    dlg->windowTitle().isEmpty();
            dlg->close();
        });
        // Expected: 2 from the close box, no Dlg table, and no handler ran.
        EXPECT_EQ(Run("out = win.Open(" + source +
                      ") .. ' ' .. tostring(Dlg) .. ' ' .. "
                      "tostring(ran)"),
                  "2 nil nil")
            << source;
        EXPECT_TRUE(empty) << source;
    }
}

// Entities declared in a definition are never expanded: the window loads with the references
// as written and nothing they name is read.
TEST_F(DialogTest, DeclaredEntitiesStayAsWritten) {
    // Each window closes from Init with the text of its control l, which must be the reference as
    // written.
    Run("function On_Laughs_Init() got = Laughs.l:GetText(); Laughs.Window:Close(5) end\n"
        "function On_Leak_Init() got = Leak.l:GetText(); Leak.Window:Close(6) end");
    const std::pair<const char*, const char*> fixtures[] = {
        {"dialog-billion-laughs.xml", "5 &lol9;"}, {"dialog-external-entity.xml", "6 &secret;"}};
    for (const auto& [fixture, out] : fixtures) {
        EXPECT_EQ(Run("got = nil; out = win.Open([[" +
                      vidlark::test::HostileFixture(fixture).string() + "]]) .. ' ' .. got"),
                  out);
    }
}

// A handler that never returns holds the user-interface thread; its hook lets the window system
// through now and then, so the close box still works: it stops the handler (its "_Close" is
// not run, the script being busy) and the window ends with 2. The state goes on afterwards.
TEST_F(DialogTest, TheCloseBoxStopsAHandlerThatNeverReturns) {
    // Fails the test if the window is still held after 60 seconds.
    vidlark::test::HangWatch hang(std::chrono::seconds(60), "a looping handler held the window");
    SetXml(kButtons);
    // Init loops around pcall; the window still ends, so the stop is not caught by the pcall.
    Run("function On_Dlg_btnGo_Click() clicks = (clicks or 0) + 1; while true do end end\n"
        "function On_Dlg_Init() while true do pcall(function() while true do end end) end end\n"
        "function On_Dlg_Close() closeHandler = true end");
    for (const char* which : {"_Init", "a click"}) {
        SCOPED_TRACE(which);
        const bool click = std::string(which) == "a click";
        // The second round replaces the looping Init with an empty one, so the loop runs in the
        // click handler.
        if (click)
            Run("function On_Dlg_Init() end");
        int closes = 0;
        QTimer closer;
        WhenDialogShown([&](CDlgDummy* dlg) {
            // The timer uses the close box only while a handler runs; exactly one close is
            // expected, so the first one both stops the handler and ends the window.
            QObject::connect(&closer, &QTimer::timeout, dlg, [&closes, dlg] {
                if (dlg->ControlWnd() && dlg->ControlWnd()->HandlerRunning()) {
                    ++closes;
                    dlg->close();
                }
            });
            closer.start(10);
            if (click) {
                EXPECT_TRUE(Click(dlg, u"btnGo"));  // back once the handler has stopped
            }
        });
        EXPECT_EQ(Run("clicks = 0; closeHandler = nil; out = win.Open(xml) .. ' ' .. clicks .. "
                      "' ' .. tostring(closeHandler) .. ' ' .. tostring(Dlg)"),
                  click ? "2 1 nil nil" : "2 0 nil nil");
        EXPECT_EQ(closes, 1);
    }
    // The state runs a full loop afterwards, so the stop does not linger, and the hook count is
    // back to AbortHook::kInstructions.
    EXPECT_EQ(Run("local n = 0 for i = 1, 100000 do n = n + 1 end out = n"), "100000");
    EXPECT_EQ(lua_gethookcount(state_.L()), vidlark::lua::AbortHook::kInstructions);
}

// What the user does while a handler runs long waits for it, as a queued message would: the
// handler of a later click runs after the running one, never inside it.
TEST_F(DialogTest, AClickWhileAHandlerRunsHasItsHandlerRunAfterIt) {
    vidlark::test::HangWatch hang(std::chrono::seconds(60), "a long handler held the window");
    SetXml(kButtons);
    // btnGo busy-waits half a second of processor time (os.clock) between its two marks.
    Run("function On_Dlg_btnGo_Click()\n"
        "  order = order .. ' go'\n"
        "  local t = os.clock() while os.clock() - t < 0.5 do end\n"
        "  order = order .. ' go-end'\n"
        "end\n"
        "function On_Dlg_btnNone_Click() order = order .. ' none'; Dlg.Window:Close(4) end");
    int clicks = 0;
    QTimer clicker;
    WhenDialogShown([&](CDlgDummy* dlg) {
        // The first time the timer sees a handler running it stops itself and clicks btnNone; the
        // click returns at once, its handler waiting for btnGo's to finish.
        QObject::connect(&clicker, &QTimer::timeout, dlg, [&clicks, &clicker, dlg] {
            if (dlg->ControlWnd() && dlg->ControlWnd()->HandlerRunning()) {
                clicker.stop();
                ++clicks;
                EXPECT_TRUE(Click(dlg, u"btnNone"));
            }
        });
        clicker.start(10);
        EXPECT_TRUE(Click(dlg, u"btnGo"));
    });
    // " none" comes after " go-end", so the second handler ran only after the first had returned.
    EXPECT_EQ(Run("order = ''; out = win.Open(xml) .. order"), "4 go go-end none");
    EXPECT_EQ(clicks, 1);
}

// A window that is open when its script's operation is aborted (the program's end) ends; the
// script is then stopped wherever it goes on, also when a handler of the window loops.
TEST_F(DialogTest, AnAbortOfTheOperationEndsTheWindowAndTheScript) {
    vidlark::test::HangWatch hang(std::chrono::seconds(60), "an aborted window stayed open");
    SetXml(kButtons);
    for (const char* init :
         {"function On_Dlg_Init() end", "function On_Dlg_Init() while true do end end"}) {
        SCOPED_TRACE(init);
        bool stop = false;
        int ended = -99;
        // The check turns true inside the shown callback; the window then ends with 2 and the loop
        // after win.Open is stopped with kStoppedText.
        state_.SetAbortCheck([&stop] { return stop; });
        Run(init);
        WhenDialogShown([&stop, &ended](CDlgDummy* dlg) {
            QObject::connect(dlg, &QDialog::finished, [&ended](int code) { ended = code; });
            stop = true;
        });
        EXPECT_EQ(Run("win.Open(xml) while true do end"),
                  std::string("error: [string \"buffer\"]:1: ") + vidlark::lua::kStoppedText);
        EXPECT_EQ(ended, 2);
        // An empty check clears the abort for the next round and for later tests.
        state_.SetAbortCheck({});
    }
}

TEST_F(DialogTest, WorkerThreadScriptWaitsWhileTheUiThreadRunsTheWindow) {
    std::atomic<bool> done{false};
    std::string result;
    Qt::HANDLE uiThread = QThread::currentThreadId();
    // Static because the C function passed to Lua is a capture-less lambda; reset on every run.
    static std::atomic<int> handlerOnUi{-1};
    handlerOnUi = -1;
    std::thread worker([&] {
        // The worker builds its own state and runs win.Open there, while the window itself is made
        // on the UI thread.
        ScriptState state(dir_.path());
        lua_pushcfunction(state.L(), [](lua_State*) -> int {
            handlerOnUi = QThread::currentThread() == QCoreApplication::instance()->thread();
            return 0;
        });
        lua_setglobal(state.L(), "noteThread");
        lua_pushlstring(state.L(), kButtons.data(), kButtons.size());
        lua_setglobal(state.L(), "xml");
        result = vidlark::test::RunForOut(
            state,
            "function On_Dlg_btnGo_Click() noteThread(); Dlg.Window:Close(8) end\n"
            "out = win.Open(xml) .. ' ' .. tostring(Dlg)");
        done = true;
    });
    bool widgetsOnUi = false;
    WhenDialogShown([&](CDlgDummy* dlg) {
        widgetsOnUi =
            dlg->thread() == QThread::currentThread() && QThread::currentThreadId() == uiThread;
        EXPECT_TRUE(Click(dlg, u"btnGo"));
    });
    // PumpFor runs the UI thread's event loop until the worker is done; without it the window
    // could never be shown or clicked.
    EXPECT_TRUE(vidlark::test::PumpFor([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(result, "8 nil");
    // 1: the click handler ran on the application's thread, not on the worker.
    EXPECT_EQ(handlerOnUi, 1);
    EXPECT_TRUE(widgetsOnUi);
}

}  // namespace
