// The check of a child scenario: a scenario runs in a child process and ends with 0, or
// with 1 after it has said on standard error which check failed, in which file and line.
// CHECK returns from the enclosing function, so it belongs in functions returning int
// (a scenario's body, or a helper whose result the scenario returns).
#pragma once

#include <cstdio>

#define CHECK(cond)                                                                       \
    do {                                                                                  \
        if (!(cond)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            return 1;                                                                     \
        }                                                                                 \
    } while (0)
