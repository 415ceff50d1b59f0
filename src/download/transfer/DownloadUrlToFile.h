#pragma once
// The transfer of one media address into a local file, run on a download worker's thread.
// "rtmp://" addresses go to the RTMP client; every other address is one HTTP GET whose body
// is written to the file unchanged.
#include <atomic>
#include <string>

#include "download/ProgressSink.h"

namespace vidlark::download {

// Reads of the body are at most this big; stop and cancel are checked after each one and,
// while nothing arrives, every few tens of milliseconds.
inline constexpr std::size_t kTransferBlockSize = 4096;

// 1 when the file was written completely, 0 otherwise. `errorText` (empty on entry) gets the
// HTTP client's or the file system's message; no answer and a status of 300 or above fail
// with it left empty. The file is created (emptied) before the request, and whatever was
// received stays in it on every failure. A block read after the stop or cancel flag was set
// is not written; a transfer ended by a flag leaves `errorText` empty. `sink` and the flags
// may be null. Never throws.
int DownloadUrlToFile(const std::u16string& playerUrl, const std::u16string& userAgent,
                      std::u16string& errorText, const std::u16string& mediaUrl,
                      const std::u16string& localPath, IProgressSink* sink,
                      const std::atomic<int>* stopFlag, const std::atomic<int>* cancelFlag);

}  // namespace vidlark::download
