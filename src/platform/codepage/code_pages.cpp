/*
 * Maps Windows code-page numbers to the iconv character-set names used for them. The four pseudo
 * code pages are handled by a switch before the table is searched: CP_ACP, CP_OEMCP and
 * CP_THREAD_ACP all take the locale's codeset, and CP_MACCP takes the fixed Macintosh set. Every
 * other number is found by binary search in kCodePages, so that table must stay sorted by
 * ascending number. A number that is not in the table counts as unknown.
 */
#include "platform/codepage/code_pages.h"

#include <langinfo.h>

#include <algorithm>
#include <iterator>

namespace vidlark {

namespace {

// Sorted by number. Only code pages that glibc's iconv converts the same way are listed; the rest
// count as unknown rather than converting to something else. UTF-16 and UTF-32 (1200, 1201, 12000,
// 12001) are left out on purpose: byte texts here end at their first zero byte, which those
// encodings hold inside almost every character.
constexpr CodePageEntry kCodePages[] = {
    {37, "IBM037"},          {437, "IBM437"},
    {500, "IBM500"},         {708, "ASMO-708"},
    {737, "CP737"},          {775, "CP775"},
    {850, "IBM850"},         {852, "IBM852"},
    {855, "IBM855"},         {857, "IBM857"},
    {858, "CP858"},          {860, "IBM860"},
    {861, "IBM861"},         {862, "IBM862"},
    {863, "IBM863"},         {864, "IBM864"},
    {865, "IBM865"},         {866, "IBM866"},
    {869, "IBM869"},         {870, "IBM870"},
    {874, "CP874"},          {875, "IBM875"},
    {932, "CP932"},          {936, "CP936"},
    {949, "CP949"},          {950, "CP950"},
    {1026, "IBM1026"},       {1047, "IBM1047"},
    {1140, "IBM1140"},       {1141, "IBM1141"},
    {1142, "IBM1142"},       {1143, "IBM1143"},
    {1144, "IBM1144"},       {1145, "IBM1145"},
    {1146, "IBM1146"},       {1147, "IBM1147"},
    {1148, "IBM1148"},       {1149, "IBM1149"},
    {1250, "CP1250"},        {1251, "CP1251"},
    {1252, "CP1252"},        {1253, "CP1253"},
    {1254, "CP1254"},        {1255, "CP1255"},
    {1256, "CP1256"},        {1257, "CP1257"},
    {1258, "CP1258"},        {1361, "JOHAB"},
    {10000, "MACINTOSH"},    {10007, "MAC-CYRILLIC"},
    {10017, "MACUKRAINIAN"}, {10029, "MAC-CENTRALEUROPE"},
    {10079, "MAC-IS"},       {20127, "ASCII"},
    {20273, "IBM273"},       {20277, "IBM277"},
    {20278, "IBM278"},       {20280, "IBM280"},
    {20284, "IBM284"},       {20285, "IBM285"},
    {20290, "IBM290"},       {20297, "IBM297"},
    {20420, "IBM420"},       {20423, "IBM423"},
    {20424, "IBM424"},       {20866, "KOI8-R"},
    {20871, "IBM871"},       {20880, "IBM880"},
    {20905, "IBM905"},       {20932, "EUC-JP"},
    {20936, "GB2312"},       {21025, "IBM1025"},
    {21866, "KOI8-U"},       {28591, "ISO-8859-1"},
    {28592, "ISO-8859-2"},   {28593, "ISO-8859-3"},
    {28594, "ISO-8859-4"},   {28595, "ISO-8859-5"},
    {28596, "ISO-8859-6"},   {28597, "ISO-8859-7"},
    {28598, "ISO-8859-8"},   {28599, "ISO-8859-9"},
    {28603, "ISO-8859-13"},  {28605, "ISO-8859-15"},
    {50220, "ISO-2022-JP"},  {50225, "ISO-2022-KR"},
    {50227, "ISO-2022-CN"},  {51932, "EUC-JP-MS"},
    {51936, "EUC-CN"},       {51949, "EUC-KR"},
    {54936, "GB18030"},      {65000, "UTF-7"},
    {65001, "UTF-8"},
};

}  // namespace

std::string AnsiCharset() {
    // nl_langinfo(CODESET) reports the codeset of the current LC_CTYPE locale.
    const char* codeset = nl_langinfo(CODESET);
    // A null or empty answer falls back to ASCII, so the result is never an empty name.
    return codeset && *codeset ? codeset : "ASCII";
}

// The pseudo numbers 0 to 3 are not in the table, which is why the switch has to come before the
// search.
std::optional<std::string> CodePageCharset(std::uint32_t codePage) {
    switch (codePage) {
        case CP_ACP:
        case CP_OEMCP:
        case CP_THREAD_ACP:
            return AnsiCharset();
        case CP_MACCP:
            return "MACINTOSH";
        default:
            break;
    }
    // lower_bound returns the first entry whose number is not below codePage. For example, 1255
    // lands on {1255, "CP1255"}, while 1259 lands on {1361, "JOHAB"} and then fails the equality
    // test below.
    const auto* it = std::lower_bound(
        std::begin(kCodePages), std::end(kCodePages), codePage,
        [](const CodePageEntry& e, std::uint32_t number) { return e.codePage < number; });
    // Either the end of the table or a different number means that the number is not listed.
    if (it == std::end(kCodePages) || it->codePage != codePage) {
        return std::nullopt;
    }
    return it->charset;
}

// The answer depends on the number alone, without the table. CP_ACP is not counted as Unicode here
// even when the locale's codeset is UTF-8.
bool IsUnicodeCodePage(std::uint32_t codePage) {
    switch (codePage) {
        case CP_UTF7:
        case CP_UTF8:
            return true;
        default:
            return false;
    }
}

// The array converts to a span over all its entries. The table has static storage, so the span
// stays valid for the whole program.
std::span<const CodePageEntry> CodePageTable() {
    return kCodePages;
}

}  // namespace vidlark
