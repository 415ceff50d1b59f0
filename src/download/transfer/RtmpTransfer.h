#pragma once
// The RTMP side of DownloadUrlToFile: the addresses in UTF-8, the program's RTMP client, its
// error text. Builds without the client fail every RTMP transfer with a text saying so.
#include <atomic>
#include <cstddef>
#include <string>

#include "download/ProgressSink.h"

namespace vidlark::download {

// The player and media addresses reach the client in UTF-8 of at most 2047 and 3071 bytes,
// each with its terminator.
inline constexpr std::size_t kRtmpPlayerBytes = 2047 - 1;
inline constexpr std::size_t kRtmpMediaBytes = 3071 - 1;

int TransferRtmp(const std::u16string& playerUrl, std::u16string& errorText,
                 const std::u16string& mediaUrl, const std::u16string& localPath,
                 IProgressSink* sink, const std::atomic<int>* stopFlag,
                 const std::atomic<int>* cancelFlag);

}  // namespace vidlark::download
