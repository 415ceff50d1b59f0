#pragma once
// Builds SQLite catalog files from readable SQL sources and reads site scripts back out of
// them. In a source, the SQL function script('a.lua', ...) gives the scrambled `run` blob of
// the named files concatenated in order, and a line ".read other.sql" runs another source;
// both take names relative to the folder of the source they appear in.
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vidlark::catalog {

class CatalogError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs every statement of `source` into a fresh database and moves it to `output` only once
// all of them succeeded. On failure nothing is left at `output` (an older file there is
// removed too, so a stale catalog never outlives a broken source). Returns every source and
// script file read, for a dependency file.
std::vector<std::filesystem::path> BuildCatalog(const std::filesystem::path& source,
                                                const std::filesystem::path& output);

// A make-style dependency file naming what `output` was built from.
void WriteDepfile(const std::filesystem::path& depfile, const std::filesystem::path& output,
                  const std::vector<std::filesystem::path>& inputs);

// The descrambled script of a site given by `sname` or by row id.
std::vector<std::uint8_t> ExtractScript(const std::filesystem::path& catalog,
                                        std::string_view site);

struct SiteSummary {
    std::int64_t rowid = 0;
    std::string name;
    std::int64_t scriptBytes = -1;  // -1: no readable script
};
std::vector<SiteSummary> ListSites(const std::filesystem::path& catalog);

}  // namespace vidlark::catalog
