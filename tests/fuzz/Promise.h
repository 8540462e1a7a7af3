// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>
#include <cstdlib>

namespace sonmira::fuzz {

// A promise the code under fuzzing makes about every input; a broken one stops the fuzzer
// with the promise's words, so that the input is saved as a crash.
inline void require(bool condition, const char* promise) {
    if (!condition) {
        std::fprintf(stderr, "broken promise: %s\n", promise);
        std::abort();
    }
}

} // namespace sonmira::fuzz
