/*
 * Test helpers that read a site's script from the fixture catalog beside the test binary, turn
 * inline script text into bytes, and collect the error messages a host reports.
 */
#include "script/site_scripts.h"

#include "catalog/catalog_builder.h"
#include "support/temp_dir.h"

namespace vidlark::test {

std::vector<std::uint8_t> FixtureScript(std::string_view site) {
    return catalog::ExtractScript(BinDir() / ".." / "fixtures" / "Kestos.qzd", site);
}

std::vector<std::uint8_t> Bytes(std::string_view script) {
    return {script.begin(), script.end()};
}

Host::Host() {
    context.programDir = BinDir();
    // The reporter captures this, so a copied or moved Host still records into the original
    // object's shown.
    context.reportError = [this](std::string_view message) { shown.emplace_back(message); };
}

}  // namespace vidlark::test
