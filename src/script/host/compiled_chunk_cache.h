#pragma once
// Site scripts are large and the same few run in every operation, each in a fresh state. Compiling
// one costs far more than everything else an operation does, so each distinct script is compiled
// once per process and its bytecode loaded into later states. Bytecode keeps the chunk name and
// every line number, so a cached chunk behaves exactly like a freshly compiled one.
#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace vidlark::script {

class CompiledChunkCache {
public:
    // Holds bytecode and source copies of at most `maxBytes` in all; the least recently used
    // chunks go first. A chunk larger than that on its own is never kept.
    explicit CompiledChunkCache(std::size_t maxBytes);

    // Loads `bytes` as lua::LoadWideAwareBuffer does and with the same result: the function or the
    // error message on the stack, lua_load's status returned. Only chunks that compile are kept;
    // one that fails is compiled again next time and fails with the same message.
    int Load(lua_State* L, std::span<const std::uint8_t> bytes, const char* chunkName);

    struct Stats {
        std::size_t hits = 0;
        std::size_t misses = 0;
        std::size_t entries = 0;
        std::size_t bytes = 0;
    };
    Stats stats() const;

private:
    struct Entry {
        std::size_t hash;
        std::string name;
        std::vector<std::uint8_t> source;
        std::string bytecode;
        std::size_t Size() const { return name.size() + source.size() + bytecode.size(); }
    };
    struct Slot {
        std::shared_ptr<const Entry> entry;
        std::uint64_t lastUse;
    };

    std::shared_ptr<const Entry> Find(std::size_t hash, std::span<const std::uint8_t> bytes,
                                      const char* chunkName);
    void Insert(std::shared_ptr<const Entry> entry);

    const std::size_t maxBytes_;
    mutable std::mutex mutex_;
    std::vector<Slot> slots_;
    std::uint64_t clock_ = 0;
    std::size_t bytes_ = 0;
    std::size_t hits_ = 0;
    std::size_t misses_ = 0;
};

// The process-wide cache of site scripts that ScriptState::RunScript loads through.
CompiledChunkCache& SiteScriptCache();

}  // namespace vidlark::script
