#pragma once
// A limit that tests may lower through the environment, never raise.
#include <cstdlib>

namespace vidlark {

// The whole number of `name` when it lies in 1..`limit`; `limit` otherwise (unset, empty, not a
// number, out of range).
inline long long LoweredLimitFromEnv(const char* name, long long limit) {
    const char* text = std::getenv(name);
    if (!text || !*text)
        return limit;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    return (*end == '\0' && value > 0 && value <= limit) ? value : limit;
}

}  // namespace vidlark
