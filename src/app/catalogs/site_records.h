#pragma once
// Loading the three sites of the site catalog into site records.
#include <cstdint>
#include <optional>
#include <vector>

#include "common/records/site_info.h"

class CppSQDove3DB;

namespace vidlark::catalogs {

// The script of a `run` blob: the header skipped, every byte XORed with the script key.
// None when the blob is shorter than its header (no buffer can be made for it).
std::optional<std::vector<char>> DescrambleScript(const std::vector<std::uint8_t>& run);

enum class SiteLoadResult { Ok, OutOfMemory };

// Fills `sites` from the rows of the three sites. Database errors raise CppSQDove3Exception.
SiteLoadResult LoadSites(CppSQDove3DB& siteCatalog, SiteMap& sites);

}  // namespace vidlark::catalogs
