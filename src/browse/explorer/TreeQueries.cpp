/*
 * Reads the explorer tree's rows from the site catalog with two fixed queries and copies each
 * result row into a plain struct, in the query's order. Folders come sorted by parent then
 * position and listings by folder then position, so a caller can build each level in one pass.
 * RowId narrows every row id to 32 bits.
 */
#include "browse/explorer/TreeQueries.h"

#include "platform/db/CppSQDove3.h"

namespace vidlark::browse {
namespace {

// Only folders with status 0 that belong to one of the three named sites; the join matches the
// folder's sguid to the site's sname, and the site's rowid comes back as sid.
constexpr std::string_view kFolderQuery =
    "select t_folder.rowid,pid,fname,oid,t_site.rowid as sid from t_folder,t_site where "
    "status=0 and t_folder.sguid=t_site.sname and (sname='YouTube' or sname='Google Video' or "
    "sname='Yahoo! Video') order by pid,oid";

constexpr std::string_view kListingQuery =
    "select t_item.rowid,iname,t_folder.rowid as fid,ext,t_item.oid,categories,sort from "
    "t_item,t_folder where t_item.status=0 and t_item.fid=t_folder.guid and (t_folder.guid "
    "like 'youtube%' or t_folder.guid like 'google%' or t_folder.guid like 'yahoo%') order by "
    "fid,t_item.oid;";

// The cast keeps the low 32 bits of the 64-bit column value.
std::uint32_t RowId(const CppSQDove3Query& q, int col) {
    return static_cast<std::uint32_t>(q.getInt64Field(col, 0));
}

}  // namespace

std::vector<FolderRow> ReadTreeFolders(CppSQDove3DB& db) {
    std::vector<FolderRow> rows;
    for (CppSQDove3Query q = db.execQuery(kFolderQuery); !q.eof(); q.nextRow()) {
        FolderRow& row = rows.emplace_back();
        row.rowId = RowId(q, 0);
        row.parentId = RowId(q, 1);
        row.name = q.getStringField(2);
        row.position = q.getIntField(3);
        row.siteId = RowId(q, 4);
    }
    return rows;
}

std::vector<ListingRow> ReadTreeListings(CppSQDove3DB& db) {
    std::vector<ListingRow> rows;
    for (CppSQDove3Query q = db.execQuery(kListingQuery); !q.eof(); q.nextRow()) {
        ListingRow& row = rows.emplace_back();
        row.rowId = RowId(q, 0);
        row.name = q.getStringField(1);
        row.folderId = RowId(q, 2);
        row.ext = q.getStringField(3);
        row.position = q.getIntField(4);
        row.categories = q.getStringField(5);
        row.orders = q.getStringField(6);
    }
    return rows;
}

}  // namespace vidlark::browse
