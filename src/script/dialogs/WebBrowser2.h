#pragma once
// The browser window of the WebBrowser control. It opens only web addresses (http, https),
// local files (file:) and the blank page; any other scheme is refused. Each finished
// navigation is told to the parent as a browser event (CN_EVENT, NavigateComplete2).
#include <QWebEngineView>

#include <string>

namespace vidlark::script::dialogs {

class CWebBrowser2 : public QWebEngineView {
public:
    // The home page of the script browser.
    static constexpr const char16_t* kHomePage = u"about:blank";

    explicit CWebBrowser2(QWidget* parent = nullptr);

    // False (and nothing happens) when the address is refused.
    bool Navigate(const std::u16string& url);
    void GoHome();
    std::u16string LocationURL() const;

    // Whether an address may be opened: http, https, file, or the blank page.
    static bool IsAllowedUrl(const QUrl& url);
};

}  // namespace vidlark::script::dialogs
