#include "download/transfer/DownloadUrlToFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdint>
#include <exception>
#include <vector>

#include <QCoreApplication>

#include "common/utf.h"
#include "download/transfer/RtmpTransfer.h"
#include "download/transfer/StatusTexts.h"
#include "download/transfer/TransferRules.h"
#include "platform/http/HttpClient.h"

namespace vidlark::download {

namespace {

// Received blocks are gathered and written in larger pieces: a system call per 4 KiB block
// costs more than the copy. Everything gathered is written before the file is closed.
constexpr std::size_t kWriteChunk = 256 * 1024;

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { Close(); }

    bool Create(const std::u16string& path) {
        fd_ = ::open(U8(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd_ < 0) {
            error_ = errno;
            return false;
        }
        pending_.reserve(kWriteChunk);
        return true;
    }

    bool Append(const char* data, std::size_t size) {
        if (pending_.size() + size > kWriteChunk && !Flush())
            return false;
        pending_.insert(pending_.end(), data, data + size);
        return true;
    }

    // Writes what is gathered and closes; false (with Error()) when either failed.
    bool Close() {
        if (fd_ < 0)
            return error_ == 0;
        const bool flushed = Flush();
        if (::close(fd_) != 0 && error_ == 0)
            error_ = errno;
        fd_ = -1;
        return flushed && error_ == 0;
    }

    // Writes what is gathered; false (with Error()) when that failed.
    bool Flush() {
        for (std::size_t done = 0; done < pending_.size();) {
            const ssize_t n = ::write(fd_, pending_.data() + done, pending_.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                error_ = errno;
                pending_.clear();
                return false;
            }
            done += static_cast<std::size_t>(n);
            written_ += static_cast<std::uint64_t>(n);
        }
        pending_.clear();
        return true;
    }

    int Error() const { return error_; }
    // The bytes that reached the file.
    std::uint64_t Written() const { return written_; }

private:
    int fd_ = -1;
    int error_ = 0;
    std::uint64_t written_ = 0;
    std::vector<char> pending_;
};

bool IsSet(const std::atomic<int>* flag) {
    return flag && flag->load() != 0;
}

// Reads the body into the file. 1 when all of it was written and neither flag is set.
int ReceiveBody(Tarvo::CHttpResponseT& response, OutputFile& file, IProgressSink* sink,
                const std::atomic<int>* stopFlag, const std::atomic<int>* cancelFlag) {
    // The length the kit holds the body to: none for a chunked body, whatever stands beside it.
    const auto length = response.GetBodyLength();
    const std::int64_t expected =
        length ? static_cast<std::int64_t>(std::min<std::uint64_t>(*length, INT64_MAX)) : -1;
    const std::u16string kbFormat = expected > 0 ? std::u16string() : ReceivedKbFormat();
    const auto show = [&](std::uint64_t bytes) {
        if (!sink)
            return;
        if (expected > 0)
            sink->SetProgressPos(TransferPercentage(bytes, static_cast<std::uint64_t>(expected)));
        else
            sink->SetProgressText(ReceivedKbText(kbFormat, bytes));
    };
    std::uint64_t bytes = 0;
    char block[kTransferBlockSize];
    while (const std::size_t n = response.ReadContent(block, sizeof block)) {
        if (IsSet(stopFlag) || IsSet(cancelFlag))
            return 0;
        if (!file.Append(block, n)) {
            // A failed row shows what reached the file, not what arrived.
            show(file.Written());
            return 0;
        }
        bytes += n;
        show(bytes);
    }
    if (IsSet(stopFlag) || IsSet(cancelFlag))
        return 0;
    // The last blocks are still gathered: a full disk may only show now.
    if (!file.Flush()) {
        show(file.Written());
        return 0;
    }
    return 1;
}

int TransferHttp(const std::u16string& userAgent, std::u16string& errorText,
                 const std::u16string& mediaUrl, const std::u16string& localPath,
                 IProgressSink* sink, const std::atomic<int>* stopFlag,
                 const std::atomic<int>* cancelFlag) {
    Tarvo::CHttpClientT client;
    client.SetInternet(userAgent, Tarvo::kAccessPreconfig);
    // Stop and cancel end a wait for a server that sends nothing, not only the next block.
    client.SetAbortCheck([stopFlag, cancelFlag] { return IsSet(stopFlag) || IsSet(cancelFlag); });
    OutputFile file;
    if (!file.Create(localPath)) {
        errorText = FileErrorText(file.Error());
        return 0;
    }
    int result = 0;
    try {
        const auto response = client.RequestGet(mediaUrl, Tarvo::kFlagsDefault);
        if (response && response->GetStatus() < 300)
            result = ReceiveBody(*response, file, sink, stopFlag, cancelFlag);
    } catch (const Tarvo::httpclientexceptionW& e) {
        // A transfer ended by a flag fails as one ended after a block does: without a text.
        if (!IsSet(stopFlag) && !IsSet(cancelFlag))
            errorText = e.GetErrorMessage();
        result = 0;
    }
    if (!file.Close()) {
        if (errorText.empty())
            errorText = FileErrorText(file.Error());
        result = 0;
    }
    return result;
}

}  // namespace

int DownloadUrlToFile(const std::u16string& playerUrl, const std::u16string& userAgent,
                      std::u16string& errorText, const std::u16string& mediaUrl,
                      const std::u16string& localPath, IProgressSink* sink,
                      const std::atomic<int>* stopFlag, const std::atomic<int>* cancelFlag) {
    // Nothing may escape a worker thread: whatever is thrown becomes the error text.
    try {
        if (mediaUrl.starts_with(u"rtmp://")) {
            const std::string player = U8(playerUrl);
            const std::string media = U8(mediaUrl);
            if (player.size() > kRtmpPlayerBytes || media.size() > kRtmpMediaBytes) {
                errorText = AddressTooLongText();
                return 0;
            }
            return TransferRtmp(player, errorText, media, localPath, sink, stopFlag, cancelFlag);
        }
        return TransferHttp(userAgent, errorText, mediaUrl, localPath, sink, stopFlag, cancelFlag);
    } catch (const Tarvo::httpclientexceptionW& e) {
        errorText = e.GetErrorMessage();
    } catch (const std::exception& e) {
        errorText = U16(e.what());
    } catch (...) {
        errorText =
            QCoreApplication::translate("CFormDownloading", "Unknown error").toStdU16String();
    }
    return 0;
}

}  // namespace vidlark::download
