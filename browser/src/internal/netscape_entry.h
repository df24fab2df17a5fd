// The browser functions the stand-in hands the module in NPNetscapeFuncs.
#pragma once

#include <cstdint>

#include "platform/npapi.h"

namespace kwm::browser {

class Browser;

// The Browser the entries serve (one per process); null when none.
void setActiveBrowser(Browser* browser);
// Fills every entry; the version is (0 << 8) | minor.
void fillNetscapeFuncs(NPNetscapeFuncs* funcs, uint8_t minor);

}  // namespace kwm::browser
