#pragma once
// The rows of the explorer tree, read from the site catalog: visible folders and listings of
// the three sites, in the order the tree shows them.
#include <cstdint>
#include <string>
#include <vector>

class CppSQDove3DB;

namespace vidlark::browse {

struct FolderRow {
    std::uint32_t rowId = 0;
    std::uint32_t parentId = 0;  // 0: top level
    std::u16string name;
    int position = 0;
    std::uint32_t siteId = 0;
};

struct ListingRow {
    std::uint32_t rowId = 0;
    std::u16string name;
    std::uint32_t folderId = 0;  // t_folder.rowid of its folder
    std::u16string ext;
    int position = 0;
    std::u16string categories;
    std::u16string orders;
};

// Both throw CppSQDove3Exception when the catalog cannot be read.
std::vector<FolderRow> ReadTreeFolders(CppSQDove3DB& db);
std::vector<ListingRow> ReadTreeListings(CppSQDove3DB& db);

}  // namespace vidlark::browse
