// Text conversions that page bodies and script strings go through: the code-page layer in both
// directions (sizing, converting, a short buffer), the text helpers and the charset detector.
#include <fuzzer/FuzzedDataProvider.h>

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "platform/codepage/charset_detect.h"
#include "platform/codepage/code_page_convert.h"
#include "platform/codepage/code_pages.h"
#include "platform/codepage/text_convert.h"

using vidlark::fuzz::Check;

namespace {

// Consumes an index from 0 to N+1 over a table of N entries: indexes below N pick a listed code
// page, N picks `CP_ACP`, and N+1 picks 12345.
std::uint32_t PickCodePage(FuzzedDataProvider& in) {
    const auto table = vidlark::CodePageTable();
    const auto pick = in.ConsumeIntegralInRange<std::size_t>(0, table.size() + 1);
    if (pick < table.size())
        return table[pick].codePage;
    return pick == table.size() ? vidlark::CP_ACP : 12345;  // the locale's, or none
}

// Sizing first, then converting into exactly that size and into one unit less.
std::u16string ToWide(std::uint32_t cp, std::uint32_t flags, const std::string& bytes) {
    const int srcLen = static_cast<int>(bytes.size());
    // A null buffer with size 0 asks only for the number of UTF-16 units needed.
    const int needed = vidlark::MultiByteToWideChar(cp, flags, bytes.data(), srcLen, nullptr, 0);
    if (needed <= 0)
        return {};
    std::vector<char16_t> out(static_cast<std::size_t>(needed));
    const int written =
        vidlark::MultiByteToWideChar(cp, flags, bytes.data(), srcLen, out.data(), needed);
    Check(written == needed, "MultiByteToWideChar writes the size it asked for");
    // Skipped when `needed` is 1, because a buffer of `needed - 1` = 0 units would turn the call
    // into a sizing request.
    if (needed > 1) {
        std::vector<char16_t> shorter(static_cast<std::size_t>(needed - 1));
        Check(vidlark::MultiByteToWideChar(cp, flags, bytes.data(), srcLen, shorter.data(),
                                           needed - 1) == 0,
              "MultiByteToWideChar refuses a short buffer");
    }
    return std::u16string(out.begin(), out.end());
}

std::string ToBytes(std::uint32_t cp, std::uint32_t flags, const std::u16string& text) {
    // `usedDefault` is passed only for non-Unicode code pages; for Unicode code pages the call
    // gets null, as the Win32 form of this API requires.
    const bool unicode = vidlark::IsUnicodeCodePage(cp);
    bool usedDefault = false;
    const int srcLen = static_cast<int>(text.size());
    const int needed = vidlark::WideCharToMultiByte(cp, flags, text.data(), srcLen, nullptr, 0,
                                                    nullptr, unicode ? nullptr : &usedDefault);
    if (needed <= 0)
        return {};
    std::string out(static_cast<std::size_t>(needed), '\0');
    const int written =
        vidlark::WideCharToMultiByte(cp, flags, text.data(), srcLen, out.data(), needed, nullptr,
                                     unicode ? nullptr : &usedDefault);
    Check(written == needed, "WideCharToMultiByte writes the size it asked for");
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::setlocale(LC_ALL, "C.UTF-8");  // as the program sets it at start
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    // Input is consumed in a fixed order: code page, then the strict flag, then all remaining
    // bytes as the text.
    const std::uint32_t cp = PickCodePage(in);
    const bool strict = in.ConsumeBool();
    const std::string bytes = in.ConsumeRemainingBytesAsString();

    const std::u16string wide = ToWide(cp, strict ? vidlark::MB_ERR_INVALID_CHARS : 0, bytes);
    // Unicode code pages in strict mode reject invalid characters; other code pages in strict mode
    // refuse best-fit substitutes; non-strict mode uses no flags.
    const std::uint32_t back = vidlark::IsUnicodeCodePage(cp) && strict
                                   ? vidlark::WC_ERR_INVALID_CHARS
                                   : (strict ? vidlark::WC_NO_BEST_FIT_CHARS : 0);
    const std::string again = ToBytes(cp, back, wide);
    // Strict decoding returns nothing for invalid bytes, so a non-empty result means the input was
    // valid UTF-8 and must round-trip byte for byte.
    if (cp == vidlark::CP_UTF8 && strict && !wide.empty())
        Check(again == bytes, "valid UTF-8 survives the way to UTF-16 and back");

    // The same bytes read as UTF-16 units: lone surrogates and all.
    std::u16string units(bytes.size() / 2, u'\0');
    // Pairs are read little-endian and an odd last byte is dropped: bytes 0x41 0xD8 give unit
    // 0xD841, a lone lead surrogate.
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                         (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    }
    // The result is discarded; only the conversion of arbitrary units is exercised.
    ToBytes(cp, 0, units);

    // Each helper runs on the same bytes or units, and its result is unused.
    vidlark::Utf8ToWideAlloc(std::string_view(bytes));
    vidlark::WideToUtf8Alloc(std::u16string_view(units));
    vidlark::MultiByteToWideAlloc(std::string_view(bytes), cp);
    vidlark::WideToMultiByteAlloc(std::u16string_view(units), cp);
    vidlark::AnsiToWideString(std::string_view(bytes));
    vidlark::DetectCharset(std::string_view(bytes));
    std::vector<std::u16string> pieces;
    // The separator is the first `size % 3` units: 7 units give a 1-unit separator, 6 units an
    // empty one.
    vidlark::SplitString(units, units.substr(0, units.size() % 3), pieces);
    return 0;
}
