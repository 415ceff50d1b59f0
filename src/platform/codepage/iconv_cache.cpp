/*
 * Keeps up to eight open iconv descriptors per thread, keyed by the (to, from) pair, with the most
 * recently opened one at the front. AcquireIconv reaches the thread_local cache. On a hit, the
 * descriptor is reset and returned. On a miss, a new descriptor is opened, and when the cache is
 * full the oldest one is closed first. The cache owns every returned descriptor and its destructor
 * closes each one, so callers must not close them.
 */
#include "platform/codepage/iconv_cache.h"

#include <bit>
#include <deque>

namespace vidlark {

namespace {

constexpr std::size_t kMaxDescriptors = 8;

class IconvCache {
public:
    IconvCache() = default;
    IconvCache(const IconvCache&) = delete;
    IconvCache& operator=(const IconvCache&) = delete;
    ~IconvCache() {
        for (Entry& e : entries_) {
            iconv_close(e.cd);
        }
    }

    iconv_t Acquire(const std::string& to, const std::string& from) {
        for (Entry& e : entries_) {
            if (e.to == to && e.from == from) {
                // Calling iconv with all null arguments returns the descriptor to its initial
                // shift state, so state left by an earlier conversion does not carry over.
                iconv(e.cd, nullptr, nullptr, nullptr, nullptr);
                return e.cd;
            }
        }
        iconv_t cd = iconv_open(to.c_str(), from.c_str());
        // A failed open is returned as is and is not cached, so a later request for the same pair
        // tries to open it again.
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            return cd;
        }
        if (entries_.size() == kMaxDescriptors) {
            iconv_close(entries_.back().cd);
            entries_.pop_back();
        }
        entries_.push_front(Entry{to, from, cd});
        return cd;
    }

private:
    struct Entry {
        std::string to;
        std::string from;
        iconv_t cd;
    };
    std::deque<Entry> entries_;
};

}  // namespace

const char* NativeUtf16Charset() {
    return std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
}

iconv_t AcquireIconv(const std::string& to, const std::string& from) {
    thread_local IconvCache cache;
    return cache.Acquire(to, from);
}

}  // namespace vidlark
