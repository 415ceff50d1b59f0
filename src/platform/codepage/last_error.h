#pragma once
// The calling thread's last error number, as the platform's conversion calls leave it. Only the
// conversion layer and the text helpers built on it set it; callers read it after a failure.
#include <cstdint>

namespace vidlark {

inline constexpr std::uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr std::uint32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr std::uint32_t ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr std::uint32_t ERROR_INVALID_FLAGS = 1004;
inline constexpr std::uint32_t ERROR_NO_UNICODE_TRANSLATION = 1113;

namespace detail {
inline thread_local std::uint32_t tls_last_error = 0;
}

inline std::uint32_t GetLastError() {
    return detail::tls_last_error;
}
inline void SetLastError(std::uint32_t error) {
    detail::tls_last_error = error;
}

}  // namespace vidlark
