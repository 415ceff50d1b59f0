/*
 * Reads the rows of the three named sites from t_site into the site map, keyed by rowid, and
 * descrambles each stored script on the way. A database error leaves LoadSites as an exception. A
 * script that cannot be made ends the load with OutOfMemory, and any sites stored before it stay
 * in the map.
 */
#include "app/catalogs/site_records.h"

#include <new>

#include "common/script_key.h"
#include "platform/db/CppSQDove3.h"

namespace vidlark::catalogs {

std::optional<std::vector<char>> DescrambleScript(const std::vector<std::uint8_t>& run) {
    if (run.size() < kScriptHeaderSize)
        return std::nullopt;
    // A blob exactly as long as its header gives an empty script, not None.
    std::vector<char> script(run.size() - kScriptHeaderSize);
    for (std::size_t i = 0; i < script.size(); ++i) {
        script[i] = static_cast<char>(run[kScriptHeaderSize + i] ^ kScriptKey);
    }
    return script;
}

SiteLoadResult LoadSites(CppSQDove3DB& siteCatalog, SiteMap& sites) {
    auto row = siteCatalog.execQuery(
        "select rowid,sname,surl,uname,pwd,categories,sort,run,version,adult,flvFirst,relate,"
        "search,sorder from t_site where sname='YouTube' or sname='Google Video' or "
        "sname='Yahoo! Video'");
    for (; !row.eof(); row.nextRow()) {
        auto site = std::make_unique<SSITEINFO>();
        site->name = row.getStringField(1);
        site->url = row.getStringField(2);
        site->userName = row.getStringField(3);
        site->password = row.getStringField(4);
        site->categories = row.getStringField(5);
        site->sort = row.getStringField(6);
        try {
            auto script = DescrambleScript(row.getBlobField(7));
            // A blob shorter than its header is reported the same way as a failed allocation.
            if (!script)
                return SiteLoadResult::OutOfMemory;
            site->script = std::move(*script);
        } catch (const std::bad_alloc&) {
            return SiteLoadResult::OutOfMemory;
        }
        // Kept in step with the buffer, after the move has filled it.
        site->scriptLength = static_cast<int>(site->script.size());
        site->version = row.getIntField(8);
        site->adult = row.getIntField(9);
        site->flvFirst = row.getIntField(10);
        site->relate = row.getIntField(11);
        site->search = row.getIntField(12);
        site->sorder = row.getIntField(13);
        // The rowid becomes the site's id; a site already in the map under that id is replaced.
        sites[static_cast<std::uint32_t>(row.getInt64Field(0))] = std::move(site);
    }
    return SiteLoadResult::Ok;
}

}  // namespace vidlark::catalogs
