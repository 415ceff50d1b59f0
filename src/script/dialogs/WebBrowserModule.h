#pragma once
// The WebBrowser control's window lives in a module of its own, "vidlark-webbrowser.so" beside
// the program, so that the web engine's libraries load only when a script first shows a
// browser, never at start-up. This is the module's side of the bargain: its table of calls and
// the loader that finds it. Nothing here needs the web engine.
#include <QWidget>

#include <cstdint>
#include <string>

namespace vidlark::script::dialogs {

struct WebBrowserApi {
    // sizeof(WebBrowserApi) as the module was built; a module of another build is refused.
    std::uint32_t size;
    // A new browser window in `parent`, showing nothing yet; `loadFinished` is called with it
    // after each navigation.
    QWidget* (*create)(QWidget* parent, void (*loadFinished)(QWidget* browser));
    // False (and nothing happens) when the address is refused.
    bool (*navigate)(QWidget* browser, const std::u16string& url);
    void (*goHome)(QWidget* browser);
    std::u16string (*locationUrl)(const QWidget* browser);
};

inline constexpr const char* kWebBrowserModuleFile = "vidlark-webbrowser.so";
// The module's one exported function: extern "C" const WebBrowserApi* <this name>().
inline constexpr const char* kWebBrowserEntry = "vidlark_web_browser_api";

// The module's calls, loaded on the first call: a module already in the process, else the file
// in the executable's folder. Null, now and later, when it cannot be loaded.
const WebBrowserApi* WebBrowserModule();
// Another module file name; before the first WebBrowserModule() only.
void SetWebBrowserModuleFileForTesting(std::string fileName);

}  // namespace vidlark::script::dialogs
