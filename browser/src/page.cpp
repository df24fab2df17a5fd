/*
 * Models a web page and the plug-in instances on it, from NPP_New through window, event and paint
 * calls to NPP_Destroy. A page owns its embeds, a platform window and a surface made on first
 * need; windowless embeds draw on that surface, windowed ones get a child window. An embed must be
 * created, then given a window by setWindow, before deliverPaint has any effect. Repaint requests
 * for windowless embeds gather in one dirty rectangle, which deliverPaint later turns into a
 * WM_PAINT event.
 */
#include "browser/page.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "browser/browser.h"
#include "internal/browser_stream.h"
#include "internal/java_host.h"
#include "internal/plugin_calls.h"
#include "internal/window_classes.h"
#include "platform/window.h"

namespace kwm::browser {
namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// Clip rectangles hold 16-bit unsigned coordinates, so a plain cast would wrap: 70000 would become
// 4464, where this gives 65535.
uint16_t clampCoordinate(long value) { return static_cast<uint16_t>(std::clamp<long>(value, 0, 0xFFFF)); }

void fill(plat::HDC dc, const plat::RECT& rect, plat::COLORREF colour) {
  plat::HBRUSH brush = plat::CreateSolidBrush(colour);
  plat::FillRect(dc, &rect, brush);
  plat::DeleteObject(brush);
}

}  // namespace

// ---- Page ----

Page::Page(Browser& browser, std::string url, PageOptions options)
    : browser_(browser), url_(std::move(url)), origin_(originOf(url_)), options_(options) {
  window_ = plat::CreateWindowExA(0, kPageWindowClass, url_.c_str(), plat::WS_OVERLAPPED | plat::WS_VISIBLE,
                                  0, 0, options_.width, options_.height, nullptr, nullptr, nullptr, nullptr);
}

// Embeds go before the surface and window they depend on: a windowless one holds surface_ as its
// drawable, a windowed one has a child of window_. The loop ends because destroyEmbed erases what
// it is given.
Page::~Page() {
  endScript();
  while (!embeds_.empty()) destroyEmbed(embeds_.back().get());
  if (surface_) plat::DeleteDC(surface_);
  if (window_) plat::DestroyWindow(window_);
}

plat::HDC Page::ensureSurface() {
  if (surface_) return surface_;
  surface_ =
      plat::createSurfaceDC(options_.width, options_.height, plat::getScreenDepth(), plat::DT_RASDISPLAY);
  if (surface_) paintBackground(surface_, plat::RECT{0, 0, options_.width, options_.height});
  return surface_;
}

// area is in page coordinates, and offset is the page point that lands on the origin of dc: with
// offset (30,20), page point (35,20) is drawn at (5,0).
void Page::paintBackground(plat::HDC dc, const plat::RECT& area, plat::POINT offset) const {
  if (options_.checkerSize <= 0) {
    fill(dc,
         plat::RECT{area.left - offset.x, area.top - offset.y, area.right - offset.x, area.bottom - offset.y},
         options_.background);
    return;
  }
  using plat::LONG;
  const LONG cell = options_.checkerSize;
  // Rounds down, where C++ division rounds towards zero. With cells of 8, -1 gives -((1 + 7) / 8)
  // = -1; plain division would put it in cell 0.
  const auto cellOf = [cell](LONG v) { return v >= 0 ? v / cell : -((-v + cell - 1) / cell); };
  plat::HBRUSH brushes[2] = {plat::CreateSolidBrush(options_.background),
                             plat::CreateSolidBrush(options_.checkerColour)};
  // Cells count from the page's origin, not the area's, so a partial repaint continues the pattern
  // around it. With cells of 8, an area from 10 to 20 takes columns 1 and 2, cut to 10-16 and
  // 16-20.
  for (LONG row = cellOf(area.top); row * cell < area.bottom; ++row) {
    for (LONG column = cellOf(area.left); column * cell < area.right; ++column) {
      const plat::RECT square{std::max(column * cell, area.left) - offset.x,
                              std::max(row * cell, area.top) - offset.y,
                              std::min((column + 1) * cell, area.right) - offset.x,
                              std::min((row + 1) * cell, area.bottom) - offset.y};
      plat::FillRect(dc, &square, brushes[(row + column) & 1]);
    }
  }
  plat::DeleteObject(brushes[0]);
  plat::DeleteObject(brushes[1]);
}

// The new surface is made before anything changes, so a refusal leaves the page as it was. The old
// one is deleted last, once the embeds drawing on it have been given the new one through
// setWindow.
bool Page::resize(int width, int height) {
  if (width < 1 || height < 1) return false;
  plat::HDC old = surface_;
  if (old) {
    plat::HDC fresh = plat::createSurfaceDC(width, height, plat::getScreenDepth(), plat::DT_RASDISPLAY);
    if (!fresh) return false;
    surface_ = fresh;
  }
  options_.width = width;
  options_.height = height;
  if (window_) plat::MoveWindow(window_, 0, 0, width, height, plat::TRUE);
  if (surface_) paintBackground(surface_, plat::RECT{0, 0, width, height});
  for (const auto& embed : embeds_) {
    if (!embed->alive_ || embed->window_.type == 0) continue;
    if (embed->windowless_ && embed->window_.window == old) embed->window_.window = surface_;
    embed->setWindow();
    if (embed->windowless_) embed->invalidate(nullptr);
  }
  if (old) plat::DeleteDC(old);
  return true;
}

// Composes bottom up: the surface with background and windowless painting, then the child windows
// in creation order, so a later one covers an earlier. The view is fetched just to refuse a dc
// that has none.
bool Page::drawInto(plat::HDC dc) const {
  plat::SurfaceView view{};
  if (!plat::getSurfaceView(dc, &view)) return false;
  if (surface_) {
    plat::BitBlt(dc, 0, 0, options_.width, options_.height, surface_, 0, 0, plat::SRCCOPY);
  } else {
    paintBackground(dc, plat::RECT{0, 0, options_.width, options_.height});
  }
  for (const auto& embed : embeds_) {
    if (!embed->child_) continue;
    plat::HDC child = plat::GetDC(embed->child_);
    if (!child) continue;
    const EmbedSpec& spec = embed->spec_;
    plat::BitBlt(dc, spec.x, spec.y, spec.width, spec.height, child, 0, 0, plat::SRCCOPY);
    plat::ReleaseDC(embed->child_, child);
  }
  return true;
}

// Runs NPP_New and settles windowed or windowless, but gives the embed no window yet. The page
// keeps ownership of the result. Ordinals count within the page, so an embed at the same place on
// the same URL finds its saved data again.
Embed* Page::createEmbed(EmbedSpec spec) {
  PluginCalls* calls = browser_.calls_.get();
  if (!calls) {
    browser_.trace().note("# no module loaded: embed not created");
    return nullptr;
  }
  embeds_.push_back(std::make_unique<Embed>(*this, browser_.nextEmbedId_++, nextOrdinal_++, std::move(spec)));
  Embed* embed = embeds_.back().get();

  NPSavedData* saved = browser_.takeSavedData(url_, embed->ordinal());
  // Taken before the call because the module may free the block and be given another at the same
  // address; comparing serials afterwards tells the two apart.
  std::optional<uint64_t> savedSerial = saved ? browser_.blockSerial(saved) : std::nullopt;
  // Live before NPP_New so that the module's calls during it find the instance.
  embed->alive_ = true;
  embed->inNew_ = true;
  NPError error =
      calls->newInstance(*embed, embed->spec_.mimeType.data(), static_cast<int16_t>(embed->argn_.size()),
                         embed->argn_.data(), embed->argv_.data(), saved);
  embed->inNew_ = false;
  // The module owns the saved data it is given and frees what it reads; what
  // it left alone goes back to the stand-in's allocator.
  if (saved && savedSerial && browser_.blockSerial(saved) == savedSerial) browser_.freeSavedData(saved);

  if (error != NPERR_NO_ERROR) {
    embed->alive_ = false;
    embeds_.pop_back();
    return nullptr;
  }
  bool askedWindowless = false;
  // The last request made during NPP_New decides: true then false gives windowless, and no request
  // leaves the embed windowed. Later calls are recorded but do not change the mode.
  for (const SetValueRecord& record : embed->setValues_) {
    if (record.duringNew && record.variable == NPPVpluginWindowBool) askedWindowless = !record.value;
  }
  embed->windowless_ = askedWindowless && options_.allowWindowless;
  browser_.trace().note("# " + embedTag(*embed) + " is " + (embed->windowless_ ? "windowless" : "windowed"));
  return embed;
}

Embed* Page::embed(EmbedSpec spec) {
  Embed* embed = createEmbed(std::move(spec));
  if (!embed) return nullptr;
  embed->setWindow();
  embed->startWorldStream();
  return embed;
}

void Page::destroyEmbed(Embed* embed) {
  auto it = std::find_if(embeds_.begin(), embeds_.end(), [embed](const auto& e) { return e.get() == embed; });
  if (it == embeds_.end()) return;
  embed->destroy();
  embeds_.erase(it);
}

// ---- Embed ----

Embed::Embed(Page& page, int id, int ordinal, EmbedSpec spec)
    : page_(page), id_(id), ordinal_(ordinal), spec_(std::move(spec)) {
  npp_.ndata = this;
  // The parameter strings live as long as the instance: a module may keep them.
  for (auto& [name, value] : spec_.params) {
    argn_.push_back(name.data());
    argv_.push_back(value.data());
  }
}

Embed::~Embed() {
  if (child_) plat::DestroyWindow(child_);
  if (pluginObject_)
    if (JavaHost* java = JavaHost::running()) java->disposeGlobalRef(pluginObject_);
}

Browser& Embed::browser() { return page_.browser(); }

// Does nothing once alive_ is false. Until NPP_Destroy has returned, alive_ stays true and the
// child window stays open, so the module can still use its window while it shuts down.
void Embed::destroy() {
  if (!alive_) return;
  // Scripts lose the instance before it goes.
  if (peer_)
    if (JavaHost* java = JavaHost::running()) java->retirePeer(peer_);
  peer_ = 0;
  PluginCalls& calls = *browser().calls_;
  // From here NPN_GetURLNotify answers NPERR_GENERIC_ERROR, so a module reacting to a stream's end
  // cannot start another request during the teardown.
  destroying_ = true;
  // A browser ends an instance's streams before the instance: the module hears
  // NPP_DestroyStream and NPP_URLNotify for each, so it can let go of them.
  for (size_t i = 0; i < streams_.size(); ++i) streams_[i]->abandon(calls);
  streams_.clear();
  NPSavedData* saved = nullptr;
  calls.destroy(*this, &saved);
  alive_ = false;
  browser().keepSavedData(page_.url(), ordinal_, saved);
  if (child_) {
    plat::DestroyWindow(child_);
    child_ = nullptr;
  }
}

// x and y keep the embed's true place, while clipRect is the part within the page, also in page
// coordinates. An embed at x -20, 100 wide, on a page 640 wide gets a clip from 0 to 80.
void Embed::fillWindow() {
  window_.x = spec_.x;
  window_.y = spec_.y;
  window_.width = static_cast<uint32_t>(std::max(spec_.width, 0));
  window_.height = static_cast<uint32_t>(std::max(spec_.height, 0));
  const PageOptions& options = page_.options();
  window_.clipRect.left = clampCoordinate(std::clamp(spec_.x, 0, options.width));
  window_.clipRect.top = clampCoordinate(std::clamp(spec_.y, 0, options.height));
  window_.clipRect.right = clampCoordinate(std::clamp(spec_.x + spec_.width, 0, options.width));
  window_.clipRect.bottom = clampCoordinate(std::clamp(spec_.y + spec_.height, 0, options.height));
}

// The first call creates the child window or takes the page's surface; later ones keep it and pass
// on the current geometry. True means the module answered NPERR_NO_ERROR.
bool Embed::setWindow() {
  if (!alive_) return false;
  bool first = window_.type != NPWindowTypeWindow && window_.type != NPWindowTypeDrawable;
  if (first) {
    if (windowless_) {
      window_.window = page_.ensureSurface();
      window_.type = NPWindowTypeDrawable;
    } else {
      child_ =
          plat::CreateWindowExA(0, kEmbedWindowClass, "", plat::WS_CHILD | plat::WS_VISIBLE, spec_.x, spec_.y,
                                spec_.width, spec_.height, page_.window(), nullptr, nullptr, nullptr);
      window_.window = child_;
      window_.type = NPWindowTypeWindow;
    }
    if (!window_.window) {
      browser().trace().note("# " + embedTag(*this) + " has no window: the platform refused one");
      // Clearing the type too makes the next call count as the first and try again.
      window_ = NPWindow{};
      return false;
    }
  }
  fillWindow();
  NPError error = browser().calls_->setWindow(*this, &window_);
  // The page shows the plug-in's area for the first time: it needs painting.
  if (first && windowless_) invalidate(nullptr);
  return error == NPERR_NO_ERROR;
}

bool Embed::moveTo(int x, int y, int width, int height) {
  spec_.x = x;
  spec_.y = y;
  spec_.width = width;
  spec_.height = height;
  // Moved first, so that the window already has its new place and size when the module hears of
  // them.
  if (child_) plat::MoveWindow(child_, x, y, width, height, plat::TRUE);
  return setWindow();
}

bool Embed::startWorldStream() {
  if (!alive_) return false;
  for (const auto& [name, value] : spec_.params) {
    if (equalsIgnoringCase(name, "src")) {
      browser().startRequest(*this, value, false, nullptr);
      return true;
    }
  }
  return false;
}

// A windowless embed has no window to receive messages, so they go straight to NPP_HandleEvent,
// with lParam passed as given.
plat::LRESULT Embed::sendEvent(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
  if (!alive_) return 0;
  if (windowless_) {
    NPEvent event{static_cast<uint16_t>(message), wParam, static_cast<uintptr_t>(lParam)};
    return browser().calls_->handleEvent(*this, &event);
  }
  return child_ ? plat::SendMessageA(child_, message, wParam, lParam) : 0;
}

size_t Embed::openStreams() const { return streams_.size(); }

void Embed::invalidate(const NPRect* rect) {
  if (!windowless_) {
    if (!child_) return;
    if (rect) {
      plat::RECT area{rect->left, rect->top, rect->right, rect->bottom};
      plat::InvalidateRect(child_, &area, plat::FALSE);
    } else {
      plat::InvalidateRect(child_, nullptr, plat::FALSE);
    }
    return;
  }
  // In page coordinates, within the plug-in's area.
  plat::RECT area{spec_.x, spec_.y, spec_.x + spec_.width, spec_.y + spec_.height};
  // rect is relative to the embed. For one at (100,50) sized 200 by 100, 150,20-250,40 becomes
  // 250,70-350,90 on the page and is cut to 250,70-300,90. Nothing is marked when no area is left.
  if (rect) {
    plat::RECT asked{spec_.x + rect->left, spec_.y + rect->top, spec_.x + rect->right,
                     spec_.y + rect->bottom};
    area = plat::RECT{std::max(area.left, asked.left), std::max(area.top, asked.top),
                      std::min(area.right, asked.right), std::min(area.bottom, asked.bottom)};
    if (area.left >= area.right || area.top >= area.bottom) return;
  }
  // Requests merge into their bounding box, so one paint serves them all: 0,0-10,10 and
  // 50,50-60,60 become 0,0-60,60.
  if (dirty_) {
    dirtyRect_ = plat::RECT{std::min(dirtyRect_.left, area.left), std::min(dirtyRect_.top, area.top),
                            std::max(dirtyRect_.right, area.right), std::max(dirtyRect_.bottom, area.bottom)};
  } else {
    dirtyRect_ = area;
    dirty_ = true;
  }
  browser().wake();
}

bool Embed::deliverPaint() {
  if (!dirty_ || !alive_ || !windowless_ || window_.type != NPWindowTypeDrawable) return false;
  // Cleared, and the rectangle copied, before the module runs: if it invalidates while painting,
  // that request stays pending for a later paint instead of being lost.
  dirty_ = false;
  plat::RECT area = dirtyRect_;
  auto dc = static_cast<plat::HDC>(window_.window);
  // Under a transparent plug-in the page shows: it is drawn first.
  if (transparent_) page_.paintBackground(dc, area);
  NPEvent event{static_cast<uint16_t>(plat::WM_PAINT), reinterpret_cast<uintptr_t>(dc),
                reinterpret_cast<uintptr_t>(&area)};
  browser().calls_->handleEvent(*this, &event, &area);
  ++paints_;
  browser().notifyObservers([&](BrowserObserver& o) { o.painted(*this); });
  return true;
}

// Draws the page's background into a transparent embed's child window. The offset is the embed's
// own position, so the child's pixel (0,0) shows the page point it covers and the checker pattern
// runs on without a seam.
void Embed::prepareWindowPaint() {
  if (!child_ || !transparent_) return;
  plat::HDC dc = plat::GetDC(child_);
  if (!dc) return;
  page_.paintBackground(dc, plat::RECT{spec_.x, spec_.y, spec_.x + spec_.width, spec_.y + spec_.height},
                        plat::POINT{spec_.x, spec_.y});
  plat::ReleaseDC(child_, dc);
}

}  // namespace kwm::browser
