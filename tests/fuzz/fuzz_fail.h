// How a fuzz target reports a broken rule: the file and line of the check on standard error,
// then abort(), which libFuzzer and the sanitizers treat as the crash of that input.
#pragma once

#include <cstdio>
#include <cstdlib>

#define FUZZ_FAIL()                                                                    \
    (std::fprintf(stderr, "%s:%d: the rule checked here does not hold\n", __FILE__, __LINE__), \
     std::abort())
