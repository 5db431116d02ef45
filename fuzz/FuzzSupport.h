#pragma once
#include <cstdio>
#include <cstdlib>

// Stops the fuzzer with a message when a property does not hold.
#define FUZZ_CHECK(cond)                                                                                               \
  do {                                                                                                                 \
    if (!(cond)) {                                                                                                     \
      std::fprintf(stderr, "property failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__);                                \
      std::abort();                                                                                                    \
    }                                                                                                                  \
  } while (0)
