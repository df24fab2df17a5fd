// The embed's picture, taken from the page it paints into. A transparent
// picture is the same frame painted over black and over white, with the alpha
// unmixed from the two.
#pragma once

#include <cstdint>
#include <optional>

#include "browser/page.h"
#include "output.h"

namespace kwm::render {

// The picture the embed shows now; false when the page has no surface that
// holds the embed's rectangle. With a background (0xRRGGBB) the transparent
// embed is painted over that colour instead.
bool capture(browser::Embed& embed, bool alpha, Picture& picture,
             std::optional<uint32_t> background = std::nullopt);

// A transparent picture from one frame painted over black and over white:
// alpha 0 where the page shows through, 255 over opaque surfaces, in between
// over translucent ones, with their own colour.
void unmixAlpha(const Picture& overBlack, const Picture& overWhite, Picture& picture);

}  // namespace kwm::render
