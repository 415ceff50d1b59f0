// A script window's definition as a site may ship it: the file's bytes decoded, read by the
// forgiving XML reader and loaded into a window description with its script objects. Whatever
// the bytes, the notes stay bounded, the tree stays within its depth, the script state's stack
// is balanced and every radio group holds only radio buttons defined after their manager.
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fuzz_check.h"
#include "script/dialogs/DefinitionFile.h"
#include "script/dialogs/DefinitionParser.h"
#include "script/dialogs/DefinitionXml.h"
#include "script/host/script_state.h"

using vidlark::fuzz::Check;
namespace dialogs = vidlark::script::dialogs;

namespace {

// Notes quote names by their start only: a note is a line, never a copy of the input.
constexpr size_t kLongestNote = 600;

void CheckTree(const dialogs::XmlElement& root) {
    std::vector<std::pair<const dialogs::XmlElement*, int>> pending{{&root, 1}};
    while (!pending.empty()) {
        const auto [element, depth] = pending.back();
        pending.pop_back();
        Check(depth <= dialogs::kMaxDefinitionDepth, "the tree stays within its depth");
        for (const auto& child : element->children) {
            pending.emplace_back(child.get(), depth + 1);
        }
    }
}

// The first members of each group: a group of thousands holds millions of memberships, and
// the check of them all would take the fuzzer's time.
void CheckGroups(const dialogs::LoadedWindow& window) {
    constexpr size_t kChecked = 16;
    std::unordered_map<const dialogs::CWndControl*, size_t> order;
    for (const auto& c : window.controls) {
        order.emplace(c.get(), order.size());
    }
    for (const auto& c : window.controls) {
        const auto& members = c->GroupMembers();
        Check(members.empty() || c->Kind() == vidlark::script::win::ObjectKind::RadioBox,
              "only a radio button manages a group");
        for (size_t i = 0; i < members.size() && i < kChecked; ++i) {
            Check(members[i]->Kind() == vidlark::script::win::ObjectKind::RadioBox,
                  "radio groups hold radio buttons");
            Check(order.at(members[i]) > order.at(c.get()),
                  "a group member comes after its manager");
        }
    }
}

// The load writes its notes to standard error; the fuzzer's own reports must stay readable.
class QuietStderr {
public:
    QuietStderr() : saved_(dup(STDERR_FILENO)) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        close(null);
    }
    ~QuietStderr() {
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }

private:
    int saved_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Controls are widgets' models: the widget application exists as in the program.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static vidlark::script::ScriptState state(std::filesystem::temp_directory_path());
    static const dialogs::ElementLoaders loaders;

    const std::optional<std::u16string> text =
        dialogs::DecodeDefinitionBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!text) {
        return 0;
    }
    std::vector<std::string> notes;
    const std::unique_ptr<dialogs::XmlElement> root = dialogs::ReadXmlDocument(*text, &notes);
    Check(notes.size() <= dialogs::kMaxDefinitionNotes + 1, "the notes are capped in number");
    for (const std::string& note : notes) {
        Check(note.size() <= kLongestNote, "a note is short");
    }
    if (root) {
        CheckTree(*root);
    }

    lua_State* L = state.L();
    const int top = lua_gettop(L);
    dialogs::LoadedWindow window;
    dialogs::LoadContext context;
    context.L = L;
    vidlark::script::win::WinObject windowObject;
    bool loaded = false;
    {
        QuietStderr quiet;
        loaded = dialogs::ParseWindow(*text, loaders, window, context, &windowObject, nullptr);
    }
    Check(lua_gettop(L) == top, "the load leaves the script state's stack as it was");
    Check(context.notes.empty() && context.tableRef == LUA_NOREF,
          "the load ends with its notes written and its table released");
    Check(loaded == !window.properties.name.empty(), "a window loads exactly when it has a Name");
    Check(loaded || (window.pages.empty() && window.controls.empty()),
          "a window that does not load has nothing");
    CheckGroups(window);
    dialogs::DisarmScriptObjects(context);
    dialogs::ClearWindowTable(L, context.windowName);
    return 0;
}
