#pragma once
// Player movies served to the player in tests.
#include <string>
#include <vector>

namespace vidlark::test {

// A compressed SWF whose action pool names `addresses`.
std::string MovieNaming(const std::vector<std::string>& addresses);

}  // namespace vidlark::test
