#pragma once
// A property a fuzz target checks besides the sanitizers: a broken one ends the run, so
// libFuzzer keeps the input.
#include <cstdio>
#include <cstdlib>

namespace vidlark::fuzz {

inline void Check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "property broken: %s\n", what);
        std::abort();
    }
}

}  // namespace vidlark::fuzz
