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

// "%ld Kb", and it filled with whole kilobytes.
std::u16string ReceivedKbFormat();
std::u16string ReceivedKbText(std::u16string_view format, std::uint64_t bytes);
std::u16string DownloadingText();                             // "Downloading..."
std::u16string CompletedText();                               // "Completed!"
std::u16string InternetErrorText(std::u16string_view error);  // "Internet Error: %s"
std::u16string CancelledText();                               // "Cancelled by user."
// An RTMP address longer than the client takes.
std::u16string AddressTooLongText();

}  // namespace vidlark::download
