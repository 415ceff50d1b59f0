/*
 * Replaces the global operator new and delete; a LargeAllocationsFail sets the shared limit so any
 * request of at least that many bytes throws std::bad_alloc, and its destruction restores
 * SIZE_MAX.
 */
#include "script/alloc_limit.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::size_t> limit{SIZE_MAX};
}  // namespace

namespace vidlark::test {

LargeAllocationsFail::LargeAllocationsFail(std::size_t bytes) {
    limit.store(bytes);
}

LargeAllocationsFail::~LargeAllocationsFail() {
    limit.store(SIZE_MAX);
}

}  // namespace vidlark::test

void* operator new(std::size_t size) {
    if (size >= limit.load())
        throw std::bad_alloc();
    // A zero-byte request still asks malloc for one byte, so it returns a usable pointer.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
