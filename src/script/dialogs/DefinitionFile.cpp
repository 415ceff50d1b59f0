#include "script/dialogs/DefinitionFile.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>

#include "platform/codepage/code_pages.h"
#include "platform/codepage/text_convert.h"

namespace vidlark::script::dialogs {

std::optional<std::u16string> DecodeDefinitionBytes(std::string_view bytes) {
    std::u16string text;
    // How much of the file the text covers, in the units of the check below: characters of a
    // UTF-16 file, bytes of an ANSI one (a multibyte code page such as UTF-8 gives fewer
    // characters than bytes, and its files must not fail for that).
    size_t covered = 0;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        // An odd last byte pairs with the first of the two zero bytes the buffer ends with.
        for (size_t i = 2; i < bytes.size(); i += 2) {
            const auto lo = static_cast<unsigned char>(bytes[i]);
            const auto hi = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
            const auto unit = static_cast<char16_t>(lo | (hi << 8));
            if (unit == 0) {
                break;
            }
            text.push_back(unit);
        }
        covered = text.size();
    } else {
        // The view form stops at the first zero byte; UTF-8 without a mark is read as ANSI too.
        std::optional<std::u16string> converted = MultiByteToWideAlloc(bytes, CP_THREAD_ACP);
        if (!converted) {
            return std::nullopt;
        }
        text = std::move(*converted);
        covered = std::min(bytes.find('\0'), bytes.size());
    }
    const auto minimum = static_cast<std::int64_t>(bytes.size() / 2) - 20;
    if (static_cast<std::int64_t>(covered) < minimum) {
        return std::nullopt;
    }
    return text;
}

std::optional<std::u16string> ReadDefinitionFile(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec) ||
        std::filesystem::file_size(path, ec) > kMaxDefinitionFileBytes || ec) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        return std::nullopt;
    }
    return DecodeDefinitionBytes(bytes);
}

}  // namespace vidlark::script::dialogs
