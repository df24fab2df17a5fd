// What went wrong with an embed's streams, in words for a user, from the
// records the stand-in keeps (browser/page.h). Shared by kwm-render and
// kwm-view, so that both tell the same fault the same way.
#pragma once

#include <string>

#include "browser/page.h"

namespace kwm::render {

// What kept the world stream from bringing a whole world, or empty when it
// brought one: a request that never opened (no such file, cannot connect,
// refused), an HTTP error answer, a transfer that broke off or stalled, or
// bytes the loader's decoder refuses (a page or a picture in place of the
// world, a file cut short by a wrong Content-Length or a closed connection).
// The bytes are judged only when the record kept them (keepWorldBytes).
std::string worldStreamFault(const browser::StreamRecord& world);

// Why a download the module asked for did not bring its file (an error
// answer, an HTML page in place of the file, a transfer cut short or failed),
// or empty when it did. One the module ended itself is not a fault.
std::string downloadFault(const browser::StreamRecord& download);

// "N bytes", "N of M bytes" when the length was announced, and the type.
std::string streamFigures(const browser::StreamRecord& record);

}  // namespace kwm::render
