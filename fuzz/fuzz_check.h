// check(condition): a fuzz target's own finding. A failed condition is named
// with its line on stderr before the abort, so a crash file says which rule
// it broke.
#pragma once

#include <cstdio>
#include <cstdlib>

#define check(condition)                                                                 \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (false)
