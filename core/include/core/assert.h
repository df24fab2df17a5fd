// Assertions for programming errors. Bad data is never asserted on: engine code
// reports it by return value.
#pragma once

#include <cstdio>
#include <cstdlib>

#define KWM_ASSERT(cond)                                                                \
  do {                                                                                  \
    if (!(cond)) {                                                                      \
      std::fprintf(stderr, "%s:%d: assertion failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                     \
    }                                                                                   \
  } while (0)

#define KWM_UNREACHABLE()    \
  do {                       \
    KWM_ASSERT(false);       \
    __builtin_unreachable(); \
  } while (0)
