#pragma once
// Bodies and files as bytes, for tests that move data around.
#include <cstddef>
#include <filesystem>
#include <string>

namespace vidlark::test {

// A body whose every position differs from its neighbours, so shifted or doubled bytes show.
std::string Pattern(std::size_t size);
// The file's bytes; empty when it does not exist.
std::string FileBytes(const std::filesystem::path& path);
// The smallest movie a Flash window loads: a plain SWF header, an empty frame and the end tag.
std::string EmptyMovie();

}  // namespace vidlark::test
