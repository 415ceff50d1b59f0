#pragma once
// A batch of changes to a catalog under one savepoint: they land together, in one commit of
// the file, when Commit succeeds, and none of them otherwise. A statement that fails inside
// the batch undoes only itself, so the others still land.
#include "platform/db/CppSQDove3.h"

namespace vidlark::videos {

class CatalogBatch {
public:
    explicit CatalogBatch(CppSQDove3DB& db) : db_(db) { db_.execDML("savepoint vl_batch;"); }
    ~CatalogBatch() {
        if (!open_)
            return;
        try {
            db_.execDML("rollback to vl_batch;");
            db_.execDML("release vl_batch;");
        } catch (const CppSQDove3Exception&) {
            // The file was rolled back with its failed commit already.
        }
    }
    CatalogBatch(const CatalogBatch&) = delete;
    CatalogBatch& operator=(const CatalogBatch&) = delete;

    // Throws when the changes could not land; the destructor then undoes them.
    void Commit() {
        db_.execDML("release vl_batch;");
        open_ = false;
    }

private:
    CppSQDove3DB& db_;
    bool open_ = true;
};

}  // namespace vidlark::videos
