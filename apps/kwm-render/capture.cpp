#include "capture.h"

#include <algorithm>
#include <cstddef>

#include "platform/gdi.h"
#include "platform/window.h"

namespace kwm::render {
namespace {

// The embed's rectangle of the page surface as RGBA, opaque.
bool copyRect(browser::Page& page, const browser::EmbedSpec& spec, Picture& picture) {
  plat::SurfaceView view{};
  if (!page.surface() || !plat::getSurfaceView(page.surface(), &view)) return false;
  if (spec.x + spec.width > view.width || spec.y + spec.height > view.height) return false;
  picture.width = spec.width;
  picture.height = spec.height;
  picture.rgba.resize(static_cast<size_t>(spec.width) * spec.height * 4);
  uint8_t* to = picture.rgba.data();
  for (int y = 0; y < spec.height; ++y) {
    const uint8_t* row = view.pixels + static_cast<ptrdiff_t>(spec.y + y) * view.stride + spec.x * 4;
    for (int x = 0; x < spec.width; ++x, row += 4, to += 4) {
      to[0] = row[2];
      to[1] = row[1];
      to[2] = row[0];
      to[3] = 255;
    }
  }
  return true;
}

// Fills the embed's rectangle of the page with a colour and has the module
// paint over it. A transparent embed composes its queued frame over whatever
// the page shows at each paint, so two paints with nothing rendered between
// them draw the same frame over two backgrounds.
void paintOver(browser::Embed& embed, plat::COLORREF colour) {
  const browser::EmbedSpec& spec = embed.spec();
  plat::HDC dc = embed.page().surface();
  plat::RECT area{spec.x, spec.y, spec.x + spec.width, spec.y + spec.height};
  plat::HBRUSH brush = plat::CreateSolidBrush(colour);
  plat::FillRect(dc, &area, brush);
  plat::DeleteObject(brush);
  embed.sendEvent(plat::WM_PAINT, reinterpret_cast<plat::WPARAM>(dc), reinterpret_cast<plat::LPARAM>(&area));
}

}  // namespace

void unmixAlpha(const Picture& overBlack, const Picture& overWhite, Picture& picture) {
  picture.width = overBlack.width;
  picture.height = overBlack.height;
  picture.rgba.resize(overBlack.rgba.size());
  for (size_t i = 0; i + 3 < overBlack.rgba.size(); i += 4) {
    // Over black a pixel is a*c, over white a*c + (1-a)*255: the difference of
    // the two is what the page lets through. The three channels say the same
    // up to the module's rounding; their mean is taken.
    int through = 0;
    for (size_t k = 0; k < 3; ++k)
      through += std::clamp(int{overWhite.rgba[i + k]} - int{overBlack.rgba[i + k]}, 0, 255);
    const int alpha = 255 - (through + 1) / 3;
    picture.rgba[i + 3] = static_cast<uint8_t>(alpha);
    for (size_t k = 0; k < 3; ++k) {
      const int colour = alpha == 0 ? 0 : (overBlack.rgba[i + k] * 255 + alpha / 2) / alpha;
      picture.rgba[i + k] = static_cast<uint8_t>(std::min(colour, 255));
    }
  }
}

bool capture(browser::Embed& embed, bool alpha, Picture& picture, std::optional<uint32_t> background) {
  if (background && !alpha) {
    paintOver(embed, plat::RGB((*background >> 16) & 0xFF, (*background >> 8) & 0xFF, *background & 0xFF));
    return copyRect(embed.page(), embed.spec(), picture);
  }
  if (!alpha) return copyRect(embed.page(), embed.spec(), picture);
  Picture overBlack, overWhite;
  paintOver(embed, plat::RGB(0, 0, 0));
  if (!copyRect(embed.page(), embed.spec(), overBlack)) return false;
  paintOver(embed, plat::RGB(255, 255, 255));
  if (!copyRect(embed.page(), embed.spec(), overWhite)) return false;
  unmixAlpha(overBlack, overWhite, picture);
  return true;
}

}  // namespace kwm::render
