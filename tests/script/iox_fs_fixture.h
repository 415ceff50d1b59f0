#pragma once
// Small helpers for the file-system tests of the iox services.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/utf.h"

namespace vidlark::test {

inline std::u16string P(const std::filesystem::path& p) {
    return Utf8ToUtf16(p.string());
}

inline void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

inline void SetMode(const std::filesystem::path& p, mode_t mode) {
    chmod(p.c_str(), mode);
}

}  // namespace vidlark::test
