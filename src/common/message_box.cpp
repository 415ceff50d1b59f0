/*
 * Keeps the program's message-box service in an atomic pointer and falls back to a console service
 * while none is installed. The console service prints to stderr and answers with the box's default
 * button. ShowAppMessage adds the application caption and, when none is given, an icon before
 * handing the box to a service.
 */
#include "common/message_box.h"

#include <atomic>
#include <cstdio>

#include "common/utf.h"

namespace vidlark {
namespace {

// Without a window system the text goes to stderr.
class ConsoleMessageBox : public IMessageBoxService {
public:
    int Show(std::u16string_view text, std::u16string_view caption, unsigned type) override {
        std::fprintf(stderr, "%s: %s\n", U8(caption).c_str(), U8(text).c_str());
        return DefaultAnswer(type);
    }
};

ConsoleMessageBox g_console;
// Null means no service is installed; the pointer is atomic because Show may be called from any
// thread.
std::atomic<IMessageBoxService*> g_current{nullptr};

}  // namespace

int DefaultAnswer(unsigned type) {
    // Only the button bits count; for example MB_YESNO | MB_ICONERROR gives IDYES, and MB_OK and
    // MB_OKCANCEL both give IDOK.
    switch (type & MB_TYPEMASK) {
        case MB_ABORTRETRYIGNORE:
            return IDABORT;
        case MB_YESNO:
        case MB_YESNOCANCEL:
            return IDYES;
        case MB_RETRYCANCEL:
            return IDRETRY;
        default:
            return IDOK;
    }
}

IMessageBoxService& CurrentMessageBoxService() {
    IMessageBoxService* service = g_current.load();
    return service ? *service : g_console;
}

IMessageBoxService* SetMessageBoxService(IMessageBoxService* service) {
    // The previous service comes back, so a caller can install it again later.
    return g_current.exchange(service);
}

int ShowAppMessage(IMessageBoxService& service, std::u16string_view text, unsigned type) {
    // An icon already set in `type` is kept as it is.
    if ((type & MB_ICONMASK) == 0) {
        const unsigned buttons = type & MB_TYPEMASK;
        type |=
            (buttons == MB_YESNO || buttons == MB_YESNOCANCEL) ? MB_ICONQUESTION : MB_ICONWARNING;
    }
    return service.Show(text, kAppCaption, type);
}

}  // namespace vidlark

int AfxMessageBox(std::u16string_view text, unsigned type) {
    return vidlark::ShowAppMessage(vidlark::CurrentMessageBoxService(), text, type);
}
