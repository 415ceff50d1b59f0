/*
 * Keeps compiled site scripts so that each distinct source is compiled only once. Load hashes the
 * source together with its chunk name, and Find scans the slots under the mutex. On a hit, the
 * stored bytecode is loaded with luaL_loadbuffer. On a miss, the source is compiled with
 * LoadWideAwareBuffer, dumped through lua_dump into a string and handed to Insert, which evicts
 * the least recently used slots to stay within maxBytes_. Entries are shared_ptr, so an entry a
 * caller is loading from stays alive even if another thread evicts it meanwhile.
 */
#include "script/host/compiled_chunk_cache.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <string_view>
#include <utility>

#include "script/wide/chunk_loader.h"

namespace vidlark::script {
namespace {

// A chunk whose first byte is this is treated as precompiled and bypasses the cache.
constexpr unsigned char kPrecompiledMark = 0x1B;

// Room for a few dozen large site scripts with their bytecode.
constexpr std::size_t kSiteScriptCacheBytes = 32u << 20;

// Called from inside Lua's C code: no exception may leave it. A failure ends the dump and the
// chunk is just not kept.
int AppendDump(lua_State*, const void* p, size_t n, void* out) {
    // A nonzero return makes lua_dump stop and return it, so Load skips Insert.
    try {
        static_cast<std::string*>(out)->append(static_cast<const char*>(p), n);
        return 0;
    } catch (const std::bad_alloc&) {
        return 1;
    }
}

// Mixing in the name's hash makes the same source under another chunk name a separate entry. The
// hash only narrows the search: Find still compares the name and every byte.
std::size_t HashOf(std::span<const std::uint8_t> bytes, const char* chunkName) {
    const std::string_view body(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::size_t h = std::hash<std::string_view>{}(body);
    return h ^
           (std::hash<std::string_view>{}(chunkName) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
}

const char* AsChars(std::span<const std::uint8_t> bytes) {
    return reinterpret_cast<const char*>(bytes.data());
}

}  // namespace

CompiledChunkCache::CompiledChunkCache(std::size_t maxBytes) : maxBytes_(maxBytes) {}

std::shared_ptr<const CompiledChunkCache::Entry> CompiledChunkCache::Find(
    std::size_t hash, std::span<const std::uint8_t> bytes, const char* chunkName) {
    std::lock_guard lock(mutex_);
    for (Slot& slot : slots_) {
        const Entry& e = *slot.entry;
        if (e.hash == hash && e.name == chunkName && e.source.size() == bytes.size() &&
            std::equal(e.source.begin(), e.source.end(), bytes.begin())) {
            // clock_ rises on every hit and every insert, so the smallest lastUse belongs to the
            // least recently used slot.
            slot.lastUse = ++clock_;
            ++hits_;
            return slot.entry;
        }
    }
    ++misses_;
    return nullptr;
}

void CompiledChunkCache::Insert(std::shared_ptr<const Entry> entry) {
    const std::size_t size = entry->Size();
    // Checked before locking. Without this check, the eviction loop below would run out of slots
    // to evict.
    if (size > maxBytes_) {
        return;
    }
    std::lock_guard lock(mutex_);
    for (const Slot& slot : slots_) {  // another thread compiled the same chunk meanwhile
        if (slot.entry->hash == entry->hash && slot.entry->name == entry->name &&
            slot.entry->source == entry->source) {
            return;
        }
    }
    // For example, with maxBytes_ 100, bytes_ 90 and size 30, the oldest slots go until bytes_ is
    // at most 70. The loop ends because size ≤ maxBytes_.
    while (bytes_ + size > maxBytes_) {
        auto oldest =
            std::min_element(slots_.begin(), slots_.end(),
                             [](const Slot& a, const Slot& b) { return a.lastUse < b.lastUse; });
        bytes_ -= oldest->entry->Size();
        slots_.erase(oldest);
    }
    bytes_ += size;
    slots_.push_back({std::move(entry), ++clock_});
}

int CompiledChunkCache::Load(lua_State* L, std::span<const std::uint8_t> bytes,
                             const char* chunkName) {
    if (!bytes.empty() && bytes[0] == kPrecompiledMark) {  // already bytecode: nothing to save
        return lua::LoadWideAwareBuffer(L, AsChars(bytes), bytes.size(), chunkName);
    }
    // Computed once; it serves both the lookup and the new entry.
    const std::size_t hash = HashOf(bytes, chunkName);
    if (auto entry = Find(hash, bytes, chunkName)) {
        const int status =
            luaL_loadbuffer(L, entry->bytecode.data(), entry->bytecode.size(), chunkName);
        if (status == 0) {
            return 0;
        }
        // Removes the message luaL_loadbuffer left on the stack, so the fresh compile below starts
        // from the same stack.
        lua_pop(L, 1);  // cannot happen with bytecode this build wrote; compile as usual
    }
    const int status = lua::LoadWideAwareBuffer(L, AsChars(bytes), bytes.size(), chunkName);
    if (status != 0) {
        return status;
    }
    auto entry = std::make_shared<Entry>();
    entry->hash = hash;
    entry->name = chunkName;
    entry->source.assign(bytes.begin(), bytes.end());
    // lua_dump reads the compiled function on top and leaves it there as Load's result. A failed
    // dump only loses the entry; the load still succeeds.
    if (lua_dump(L, AppendDump, &entry->bytecode) == 0) {
        Insert(std::move(entry));
    }
    return 0;
}

CompiledChunkCache::Stats CompiledChunkCache::stats() const {
    std::lock_guard lock(mutex_);
    // A snapshot taken under the lock.
    return {hits_, misses_, slots_.size(), bytes_};
}

CompiledChunkCache& SiteScriptCache() {
    // Never destroyed: workers still running at exit may load through it.
    static auto* cache = new CompiledChunkCache(kSiteScriptCacheBytes);
    return *cache;
}

}  // namespace vidlark::script
