#pragma once
// The RTMP side of DownloadUrlToFile: the program's RTMP client and its error text. Builds
// without the client fail every RTMP transfer with a text saying so.
#include <atomic>
#include <cstddef>
#include <string>

#include "download/ProgressSink.h"

namespace vidlark::download {

// The player and media addresses reach the client in UTF-8 of at most 2047 and 3071 bytes,
// each with its terminator; longer ones fail rather than reach it cut.
inline constexpr std::size_t kRtmpPlayerBytes = 2047 - 1;
inline constexpr std::size_t kRtmpMediaBytes = 3071 - 1;

int TransferRtmp(const std::string& playerUtf8, std::u16string& errorText,
                 const std::string& mediaUtf8, const std::u16string& localPath, IProgressSink* sink,
                 const std::atomic<int>* stopFlag, const std::atomic<int>* cancelFlag);

}  // namespace vidlark::download
