#pragma once
// Brings the user's site catalog to the schema and content of the shipped one.
#include <filesystem>

#include "common/message_box.h"

namespace vidlark::catalogs {

// 1 on success; 0 after showing "Can not update kesto database, error:\n[...]" on `messages`.
// The merge of a newer shipped catalog is one transaction: on failure the user's rows stay.
int UpgradeSiteCatalog(const std::filesystem::path& templ, const std::filesystem::path& user,
                       IMessageBoxService& messages);

}  // namespace vidlark::catalogs
