#pragma once
// Site scripts for the script host tests: the fixture catalog's, and small inline ones.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script/host/script_operations.h"

namespace vidlark::test {

// The descrambled script of a site of build/fixtures/Kestos.qzd.
std::vector<std::uint8_t> FixtureScript(std::string_view site);

std::vector<std::uint8_t> Bytes(std::string_view script);

// Runs operations with a reporter that records every shown message.
struct Host {
    Host();
    script::HostContext context;
    std::vector<std::string> shown;
};

}  // namespace vidlark::test
