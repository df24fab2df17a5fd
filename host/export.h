// Marks the few functions the module exports. Everything else is hidden by the
// build's default visibility, and the module's version script keeps the C++
// runtime's template instances out of the dynamic symbol table as well.
#pragma once

#define KWM_EXPORT __attribute__((visibility("default")))
