#pragma once
// What the main frame asks of the application object that owns it. The application implements
// it, so the frame never needs the application class.
#include <string_view>

namespace vidlark {

namespace catalogs {
class KestoCatalogs;
}

class IMainFrameOwner {
public:
    virtual ~IMainFrameOwner() = default;

    // The catalogs, folders and message boxes that the options sheet and the skins work on.
    virtual catalogs::KestoCatalogs& catalogs() = 0;
    // The commands the application handles; false for any other id.
    virtual bool OnCmdMsg(int id) = 0;
    // The update file's reply that the automatic check posted to the frame.
    virtual void CheckUpdateReply(std::u16string_view reply, bool manual) = 0;
};

}  // namespace vidlark
