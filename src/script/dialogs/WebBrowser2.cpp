/*
 * Builds the browser control's window inside its own module: a web view whose page refuses
 * top-level navigation to addresses that IsAllowedUrl rejects, with unknown schemes,
 * local-to-remote access and script-opened windows turned off. Navigate applies the same rule
 * before loading. The module exports one C function that returns a table of calls (create,
 * navigate, go home, location), which the program looks up by name.
 */
#include "script/dialogs/WebBrowser2.h"

#include <QWebEnginePage>
#include <QWebEngineSettings>

#include "platform/qt_text.h"
#include "script/dialogs/WebBrowserModule.h"

namespace vidlark::script::dialogs {
namespace {

// The page refuses to leave for an address the browser would not open itself.
class SafePage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        // Sub-frame navigations pass unchecked; only the main frame is held to the rule.
        return !isMainFrame || CWebBrowser2::IsAllowedUrl(url);
    }
};

}  // namespace

CWebBrowser2::CWebBrowser2(QWidget* parent) : QWebEngineView(parent) {
    setPage(new SafePage(this));
    QWebEngineSettings* s = page()->settings();
    s->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
}

bool CWebBrowser2::IsAllowedUrl(const QUrl& url) {
    if (!url.isValid()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        // An http or https address with no host, such as "http:", is refused.
        return !url.host().isEmpty();
    }
    if (scheme == QLatin1String("file")) {
        return true;
    }
    // Any other scheme, javascript: or data: among them, is refused; the blank page passes only
    // when it is exactly about:blank.
    return url == QUrl(QStringLiteral("about:blank"));
}

bool CWebBrowser2::Navigate(const std::u16string& url) {
    const QUrl target = QUrl::fromUserInput(ui::ToQString(url));
    if (!IsAllowedUrl(target)) {
        return false;
    }
    load(target);
    return true;
}

void CWebBrowser2::GoHome() {
    load(QUrl(ui::ToQString(kHomePage)));
}

std::u16string CWebBrowser2::LocationURL() const {
    return url().toString().toStdU16String();
}

namespace {

CWebBrowser2* Browser(QWidget* w) {
    return static_cast<CWebBrowser2*>(w);
}

// The leading size lets the loader refuse a table built with another layout.
const WebBrowserApi kApi = {
    sizeof(WebBrowserApi),
    [](QWidget* parent, void (*loadFinished)(QWidget*)) -> QWidget* {
        auto* browser = new CWebBrowser2(parent);
        // The browser is the connection's context, so the connection is removed along with it.
        QObject::connect(browser, &QWebEngineView::loadFinished, browser,
                         [browser, loadFinished] { loadFinished(browser); });
        return browser;
    },
    [](QWidget* w, const std::u16string& url) { return Browser(w)->Navigate(url); },
    [](QWidget* w) { Browser(w)->GoHome(); },
    [](const QWidget* w) { return static_cast<const CWebBrowser2*>(w)->LocationURL(); },
};

}  // namespace
}  // namespace vidlark::script::dialogs

extern "C" __attribute__((visibility("default"))) const vidlark::script::dialogs::WebBrowserApi*
vidlark_web_browser_api() {
    return &vidlark::script::dialogs::kApi;
}
