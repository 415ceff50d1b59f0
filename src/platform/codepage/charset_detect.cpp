#include "platform/codepage/charset_detect.h"

#include <strings.h>
#include <uchardet.h>

#include <iterator>
#include <memory>

namespace vidlark {

namespace {

struct Spelling {
    const char* detector;  // as the detector names it, compared without regard to case
    const char* reported;
};

// The detector's names for the character sets that scripts know, and how scripts spell them.
// Names without a place on the list are folded into their close kin there: UHC (the detector's
// name for all Korean text) into EUC-KR, the subset that UHC extends, and every 8-bit charset of
// a Latin-script language into windows-1252, the list's only Latin name, which tells a script
// that the text is single-byte Latin even where some letters differ.
constexpr Spelling kSpellings[] = {
    {"UTF-8", "UTF-8"},
    {"UTF-16BE", "UTF-16BE"},
    {"UTF-16LE", "UTF-16LE"},
    {"UTF-32BE", "UTF-32BE"},
    {"UTF-32LE", "UTF-32LE"},
    {"X-ISO-10646-UCS-4-3412", "X-ISO-10646-UCS-4-3412"},
    {"X-ISO-10646-UCS-4-2143", "X-ISO-10646-UCS-4-2143"},
    {"ISO-2022-JP", "ISO-2022-JP"},
    {"ISO-2022-CN", "ISO-2022-CN"},
    {"ISO-2022-KR", "ISO-2022-KR"},
    {"HZ-GB-2312", "HZ-GB-2312"},
    {"SHIFT_JIS", "Shift_JIS"},
    {"EUC-JP", "EUC-JP"},
    {"GB18030", "gb18030"},
    {"EUC-KR", "EUC-KR"},
    {"UHC", "EUC-KR"},
    {"BIG5", "Big5"},
    {"EUC-TW", "x-euc-tw"},
    {"X-EUC-TW", "x-euc-tw"},
    {"WINDOWS-1251", "windows-1251"},
    {"KOI8-R", "KOI8-R"},
    {"ISO-8859-5", "ISO-8859-5"},
    {"MAC-CYRILLIC", "x-mac-cyrillic"},
    {"X-MAC-CYRILLIC", "x-mac-cyrillic"},
    {"IBM866", "IBM866"},
    {"IBM855", "IBM855"},
    {"ISO-8859-7", "ISO-8859-7"},
    {"WINDOWS-1253", "windows-1253"},
    {"WINDOWS-1252", "windows-1252"},
    {"ISO-8859-1", "windows-1252"},
    {"ISO-8859-2", "windows-1252"},
    {"ISO-8859-3", "windows-1252"},
    {"ISO-8859-4", "windows-1252"},
    {"ISO-8859-9", "windows-1252"},
    {"ISO-8859-10", "windows-1252"},
    {"ISO-8859-13", "windows-1252"},
    {"ISO-8859-14", "windows-1252"},
    {"ISO-8859-15", "windows-1252"},
    {"ISO-8859-16", "windows-1252"},
    {"WINDOWS-1250", "windows-1252"},
    {"WINDOWS-1254", "windows-1252"},
    {"WINDOWS-1257", "windows-1252"},
    {"WINDOWS-1258", "windows-1252"},
    {"MAC-CENTRALEUROPE", "windows-1252"},
    {"MACINTOSH", "windows-1252"},
    {"IBM850", "windows-1252"},
    {"IBM852", "windows-1252"},
    {"IBM865", "windows-1252"},
    {"VISCII", "windows-1252"},
};

bool StartsWith(const char* bytes, std::size_t count, std::string_view prefix) {
    return count >= prefix.size() && std::string_view(bytes, prefix.size()) == prefix;
}

// The detector names a byte-order mark only as "UTF-16" or "UTF-32"; the mark gives the order.
const char* ByteOrderSpelling(const char* charset, const char* bytes, std::size_t count) {
    using namespace std::string_view_literals;
    if (strcasecmp(charset, "UTF-32") == 0) {
        if (StartsWith(bytes, count, "\xFF\xFE\0\0"sv)) {
            return "UTF-32LE";
        }
        if (StartsWith(bytes, count, "\0\0\xFE\xFF"sv)) {
            return "UTF-32BE";
        }
    } else if (strcasecmp(charset, "UTF-16") == 0) {
        if (StartsWith(bytes, count, "\xFF\xFE"sv)) {
            return "UTF-16LE";
        }
        if (StartsWith(bytes, count, "\xFE\xFF"sv)) {
            return "UTF-16BE";
        }
    }
    return nullptr;
}

const char* Spell(const char* charset, const char* bytes, std::size_t count) {
    if (!charset || !*charset) {
        return nullptr;
    }
    for (const Spelling& s : kSpellings) {
        if (strcasecmp(charset, s.detector) == 0) {
            return s.reported;
        }
    }
    return ByteOrderSpelling(charset, bytes, count);
}

struct DetectorDeleter {
    void operator()(uchardet* detector) const { uchardet_delete(detector); }
};

// Lives for one detection only.
using UniversalStringDetector = std::unique_ptr<uchardet, DetectorDeleter>;

}  // namespace

int DetectCharset(const char* bytes, std::size_t count, const char** name) {
    UniversalStringDetector detector(uchardet_new());
    if (!detector) {
        return 1;
    }
    uchardet_reset(detector.get());
    if (count > 0) {
        uchardet_handle_data(detector.get(), bytes, count);
    }
    uchardet_data_end(detector.get());
    if (const char* spelling = Spell(uchardet_get_charset(detector.get()), bytes, count)) {
        *name = spelling;
    }
    return 1;
}

const char* DetectCharset(std::string_view bytes) {
    const char* name = nullptr;
    DetectCharset(bytes.data(), bytes.size(), &name);
    return name;
}

}  // namespace vidlark
