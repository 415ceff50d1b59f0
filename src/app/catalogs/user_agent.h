#pragma once
// The user agent that every request of the program sends, as the user's settings give it.
// Shared by the application object and the developer tools, so both send the same agent.
#include <string>
#include <string_view>

namespace vidlark {
class Settings;
}

namespace vidlark::catalogs {

inline constexpr std::u16string_view kDefaultAgent =
    u"Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1)";

// "Settings"\"Agent", or the default; an agent stored by older versions reads as the default.
std::u16string ReadUserAgent(const Settings& settings);

}  // namespace vidlark::catalogs
