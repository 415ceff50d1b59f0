#pragma once
// Small catalogs that tests build with the database wrapper: the templates the program ships
// and users' site catalogs of older versions.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class CppSQDove3DB;

namespace vidlark::test {

struct SiteRow {
    std::u16string sname, surl, uname, pwd, categories, sort;
    std::vector<std::uint8_t> run;
    int version = 0, adult = 0, flvFirst = 0, relate = 0, search = 0, sorder = 0;
};
struct FolderRow {
    std::u16string guid, fname;
    int pid = 0, oid = 0;
    std::u16string sguid;
    int status = 0;
};
struct ItemRow {
    std::u16string iname;
    int oid = 0;
    std::u16string fid, guid, ext;
    int status = 0;
    std::u16string categories, sort;
};
struct SiteCatalog {
    int version = 30;
    std::vector<SiteRow> sites;
    std::vector<FolderRow> folders;
    std::vector<ItemRow> items;
};

// A `run` blob: 128 header bytes, then the script scrambled with the program's key.
std::vector<std::uint8_t> ScrambledRun(std::string_view script);

// The three shipped sites with small scripts, one folder and listing each.
SiteCatalog ShippedCatalog(int version);

// A site catalog of the current schema, replacing `file`.
void WriteSiteCatalog(const std::filesystem::path& file, const SiteCatalog& content);
// The five templates (Kestos, Downloaded, Favorites, Cache, Thumbnail) into `folder`,
// replacing those there.
void WriteTemplates(const std::filesystem::path& folder, const SiteCatalog& kestos);
// Adds `rows` rows to the thumbnail table of `file` (made when missing).
void WriteThumbnailCache(const std::filesystem::path& file, int rows);

// What the meta search takes of each site row, in row order (NULL as -1).
struct SiteSearchRow {
    std::u16string name;
    int search = 0;
    int sorder = 0;
    bool operator==(const SiteSearchRow&) const = default;
};
std::vector<SiteSearchRow> SiteSearchRows(CppSQDove3DB& db);

// A catalog's tables and their rows, as text: what a copy of a template holds although the
// program has added indexes to it since.
std::string TablesAndRows(const std::filesystem::path& catalog);
// The names of its indexes, in order.
std::vector<std::string> IndexNames(const std::filesystem::path& catalog);

std::string ReadFileBytes(const std::filesystem::path& file);
void WriteFileBytes(const std::filesystem::path& file, std::string_view bytes);

}  // namespace vidlark::test
