#pragma once
// The download queue's texts that a transfer and its status show, through the language file
// (context "CFormDownloading"). Safe to call from worker threads.
#include <cstdint>
#include <string>
#include <string_view>

namespace vidlark::download {

// printf-style placeholders filled without printf: the first `placeholder` ("%ld", "%s") takes
// `value`, "%%" becomes "%", and anything else stays as written, so a language file cannot
// make the format read arguments that are not there.
std::u16string FillPlaceholder(std::u16string_view format, std::u16string_view placeholder,
                               std::u16string_view value);

std::u16string ReceivedKbFormat();                         // 156 "%ld Kb"
std::u16string ReceivedKbText(std::u16string_view format,  // with bytes / 1024
                              std::uint64_t bytes);
std::u16string DownloadingText();                             // 150
std::u16string CompletedText();                               // 152
std::u16string InternetErrorText(std::u16string_view error);  // 153 with the error text
std::u16string CancelledText();                               // 195

}  // namespace vidlark::download
