#pragma once
// Filling the downloaded and favorites catalogs (and their thumbnail databases) with videos for
// the view benchmarks: each video has a thumbnail row of its own, one of a few dozen compact
// photograph-like pictures of 5-7 KB. The tables are made where missing.
#include <filesystem>
#include <string>
#include <vector>

#include "browse/list_bench_fixtures.h"
#include "platform/db/CppSQDove3.h"

namespace vidlark::bench {

inline constexpr int kDistinctPictures = 50;

// `rows` videos into the open catalog `db` (of the kind `create` makes) and into its thumbnail
// database at `thumbPath`, in one transaction each.
inline void FillViewCatalog(CppSQDove3DB& db, const std::filesystem::path& thumbPath, int rows,
                            const std::vector<std::vector<std::uint8_t>>& blobs, const char* create,
                            const char* insert) {
    const auto u = [](const std::string& s) { return std::u16string(s.begin(), s.end()); };
    CppSQDove3DB thumbs;
    thumbs.open(thumbPath, true);
    thumbs.execDML("create table if not exists t_thumbnail (url text, thumbnail blob)");
    thumbs.execDML("begin");
    CppSQDove3Statement addThumb =
        thumbs.compileStatement("insert into t_thumbnail (thumbnail) values (?)");
    db.execDML(create);
    db.execDML("begin");
    CppSQDove3Statement add = db.compileStatement(insert);
    for (int i = 0; i < rows; ++i) {
        const std::u16string n = u(std::to_string((i * 7919) % rows));
        addThumb.bind(1, blobs[static_cast<std::size_t>(i) % blobs.size()]);
        addThumb.execDML();
        addThumb.reset();
        add.bind(1, u"A video number " + n + u" with some words");
        add.bind(2,
                 u"A description of the video that runs long enough to wrap over more "
                 u"than one line of the extra column below the details.");
        add.bind(3, u"author" + n);
        add.bind(4, static_cast<int>(thumbs.lastRowId()));
        add.bind(5, u"2026-12-12 10:" + n.substr(0, 2) + u":00");
        add.bind(6, u"00:0" + n.substr(0, 1) + u":2" + n.substr(0, 1));
        add.bind(7, u"/videos/Site-video " + n + u".flv");
        add.bind(8, u"Site " + n.substr(0, 1));
        add.bind(9, u"http://127.0.0.1/watch?v=" + n);
        add.execDML();
        add.reset();
    }
    thumbs.execDML("commit");
    db.execDML("commit");
}

// "Downloaded.qzd" with "DownloadedThumb.qzd" and "Favorites.qzd" with "FavoritesThumb.qzd" in
// `folder`, `rows` videos each; the favorites are of the site `siteKey`.
inline void FillViewCatalogs(const std::filesystem::path& folder, int rows, int siteKey,
                             CppSQDove3DB& downloaded, CppSQDove3DB& favorites) {
    const auto blobs = MakeThumbnailBlobs(kDistinctPictures);
    downloaded.open(folder / "Downloaded.qzd", true);
    FillViewCatalog(downloaded, folder / "DownloadedThumb.qzd", rows, blobs,
                    "create table if not exists t_item (iname text, fid integer, idescribe text, "
                    "author text, thumb integer, download text, duration text, path text, sname "
                    "text, url text)",
                    "insert into t_item (iname,fid,idescribe,author,thumb,download,duration,path,"
                    "sname,url) values (?1,1,?2,?3,?4,?5,?6,?7,?8,?9)");
    favorites.open(folder / "Favorites.qzd", true);
    const std::string insert =
        "insert into t_item (iname,fid,idescribe,author,thumb,duration,sid,url,vurl,sname,turl) "
        "values (?1,1,?2,?3,?4,?6," +
        std::to_string(siteKey) + ",?9,?9,?8,?7)";
    FillViewCatalog(favorites, folder / "FavoritesThumb.qzd", rows, blobs,
                    "create table if not exists t_item (iname text, fid int, idescribe text, "
                    "author text, thumb int, duration text, sid int, url text, vurl text, sname "
                    "text, turl text)",
                    insert.c_str());
}

}  // namespace vidlark::bench
