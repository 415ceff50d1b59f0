#include "app/catalogs/catalog_files.h"

#include <unistd.h>

#include <cerrno>

#include <system_error>

namespace vidlark::catalogs {

namespace fs = std::filesystem;

bool ProvideCatalogFile(const fs::path& target, const fs::path& templ) {
    std::error_code ec;
    if (!fs::exists(target, ec)) {
        // Copy beside the target first and link it into place: the target appears only when
        // complete, and link() refuses to replace a file that appeared meanwhile.
        fs::path partial = target;
        partial += ".part";
        fs::remove(partial, ec);
        if (fs::copy_file(templ, partial, fs::copy_options::none, ec) &&
            ::link(partial.c_str(), target.c_str()) != 0 && errno != EEXIST) {
            // File systems without hard links: a plain rename, unless the file came meanwhile.
            if (!fs::exists(target, ec))
                fs::rename(partial, target, ec);
        }
        fs::remove(partial, ec);
    }
    return fs::exists(target, ec);
}

}  // namespace vidlark::catalogs
