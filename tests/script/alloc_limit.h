#pragma once
// Allocation failures on demand: a test binary that links alloc_limit.cpp replaces the global
// operator new, which then fails with std::bad_alloc for any request of at least the limit.
#include <cstddef>

namespace vidlark::test {

class LargeAllocationsFail {
public:
    explicit LargeAllocationsFail(std::size_t bytes);
    ~LargeAllocationsFail();
    LargeAllocationsFail(const LargeAllocationsFail&) = delete;
    LargeAllocationsFail& operator=(const LargeAllocationsFail&) = delete;
};

}  // namespace vidlark::test
