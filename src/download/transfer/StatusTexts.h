#pragma once
// The download queue's texts that a transfer and its status show, through the language file
// (context "CFormDownloading"). Safe to call from worker threads.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/fill_placeholder.h"

namespace vidlark::download {

// The queue's texts fill their placeholders with it too.
using vidlark::FillPlaceholder;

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
