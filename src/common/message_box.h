#pragma once
// The one message-box service of the program. Code without a window system shows its
// messages through it; the application installs the windowed implementation at start.
// Type flags and answers keep the well-known Windows values.
#include <string_view>

inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_RETRYCANCEL = 0x5;
inline constexpr unsigned MB_TYPEMASK = 0xF;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned MB_ICONMASK = 0xF0;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

namespace vidlark {

class IMessageBoxService {
public:
    virtual ~IMessageBoxService() = default;
    // Shows `text` and returns the id of the button chosen. May be called from any thread.
    virtual int Show(std::u16string_view text, std::u16string_view caption, unsigned type) = 0;
};

// The service in use; a console fallback until one is installed.
IMessageBoxService& CurrentMessageBoxService();
// Installs `service` (nullptr: the fallback again) and returns the one it replaces.
IMessageBoxService* SetMessageBoxService(IMessageBoxService* service);

// The answer of a box that nobody sees: its first button, as pressing Enter would give.
int DefaultAnswer(unsigned type);

// The caption of the program's own boxes.
inline constexpr std::u16string_view kAppCaption = u"Vidlark";

// Shows a box captioned with the application's name on `service`. Without an icon in `type`
// the box gets the usual one: a question mark for yes/no questions, else an exclamation mark.
int ShowAppMessage(IMessageBoxService& service, std::u16string_view text, unsigned type = MB_OK);

}  // namespace vidlark

// Shows a box captioned with the application's name on the current service.
int AfxMessageBox(std::u16string_view text, unsigned type = MB_OK);
