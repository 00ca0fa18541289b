#pragma once
// What every fuzz target shares: a property that does not hold stops the run
// with the input saved by libFuzzer as a crash.
#include <cstdio>
#include <cstdlib>

#define EXIGE(cond)                                                                         \
    do {                                                                                    \
        if (!(cond)) {                                                                      \
            std::fprintf(stderr, "propriedade violada: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
            std::abort();                                                                   \
        }                                                                                   \
    } while (0)
