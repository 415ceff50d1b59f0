#include "app/catalogs/user_agent.h"

#include "app/catalogs/catalog_files.h"
#include "platform/settings/Settings.h"

namespace vidlark::catalogs {

std::u16string ReadUserAgent(const Settings& settings) {
    std::u16string agent = settings.GetString(kSettingsSection, u"Agent", kDefaultAgent);
    // An agent stored by older versions; the setting itself is left alone.
    if (agent == u"Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.2)")
        agent = kDefaultAgent;
    return agent;
}

}  // namespace vidlark::catalogs
