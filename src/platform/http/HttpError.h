#pragma once
// The kit's one exception type and the error numbers it carries. The numbers follow the
// Windows internet error numbering so that callers can show one text per number.
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace Tarvo {

// Error numbers the kit raises (0 = none).
enum HttpErrorCode : std::uint32_t {
    kErrNone = 0,
    kErrNotEnoughMemory = 8,
    kErrInvalidParameter = 87,
    kErrFileExists = 80,
    kErrAccessDenied = 5,
    kErrPathNotFound = 3,
    kErrDiskFull = 112,
    kErrWriteFault = 29,
    kErrTimeout = 12002,
    kErrInternal = 12004,
    kErrInvalidUrl = 12005,
    kErrUnrecognizedScheme = 12006,
    kErrNameNotResolved = 12007,
    kErrOperationCancelled = 12017,
    kErrInvalidCa = 12045,
    kErrCannotConnect = 12029,
    kErrConnectionAborted = 12030,
    kErrConnectionReset = 12031,
    kErrRedirectFailed = 12156,
    kErrInvalidServerResponse = 12152,
    kErrSecureChannel = 12157,
};

class httpclientexceptionW : public std::exception {
public:
    httpclientexceptionW(std::u16string message, std::uint32_t errorCode = 0);
    const std::u16string& GetErrorMessage() const noexcept { return message_; }
    std::uint32_t GetErrorCode() const noexcept { return code_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    std::u16string message_;
    std::uint32_t code_;
    std::string utf8_;
};

// A short English text for an error number the kit raises; empty for other numbers.
std::u16string HttpErrorText(std::uint32_t code);

[[noreturn]] void ThrowHttpError(std::string_view message, std::uint32_t code);

}  // namespace Tarvo
