#include "viewer.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "browser/browser.h"
#include "help_overlay.h"
#include "mouse_messages.h"
#include "orbit.h"
#include "platform/gdi.h"
#include "platform/sync.h"
#include "platform/timer.h"
#include "platform/window.h"
#include "render_job.h"
#include "sdl_audio.h"
#include "sdl_mouse.h"
#include "stream_faults.h"

namespace kwm::view {
namespace fs = std::filesystem;
namespace {

using Clock = std::chrono::steady_clock;

// SDL hears of the display's events only when it is asked, and the platform's
// queue cannot wake SDL, so the UI thread waits on the platform's queue (which
// the module's messages end at once) for at most this long before it asks SDL
// again: the bound on input latency.
constexpr plat::DWORD kInputPollMs = 5;

// An embed that painted before its streams ended and not since shows what it
// will show once it has been this quiet: a page restored from its saved state
// shows its world before the stream, whose bytes the module throws away, has
// ended, and a world that nothing moves is not painted again. (The progress
// world is never that quiet: its animation runs.)
constexpr std::chrono::milliseconds kQuietAfterStreams{1000};

constexpr int kCheckerSize = 16;
constexpr plat::COLORREF kCheckerLight = plat::RGB(255, 255, 255);
constexpr plat::COLORREF kCheckerDark = plat::RGB(204, 204, 204);

bool hasWorldHeader(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  char magic[6] = {};
  return in.read(magic, sizeof magic) && std::string(magic, 6) == std::string("KWM22\x1a", 6);
}

plat::COLORREF colourRef(uint32_t rgb) {
  return plat::RGB(static_cast<plat::BYTE>(rgb >> 16), static_cast<plat::BYTE>(rgb >> 8),
                   static_cast<plat::BYTE>(rgb));
}

class Viewer {
 public:
  Viewer(const ViewOptions& options, std::ostream& out, std::ostream& err)
      : options_(options), out_(out), err_(err) {}
  ~Viewer();
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;

  int run();

 private:
  bool openWindow();
  bool openPage();
  void closePage();
  void reopenPage();
  // kExitOk for a world that can be opened, else the code and a message.
  int checkWorld(const std::string& world);
  // A world file dropped onto the window replaces the page's.
  void openDropped(const std::string& world);
  void toggleFullscreen();
  void resize(int width, int height);
  bool renewPicture();
  void present();
  void present(bool withHelp);
  int screenshot(const std::string& path);
  int screenshotOfWindow(const std::string& path);
  std::string nextScreenshotPath() const;
  void handle(const SDL_Event& event, bool* running);
  void handleMouse(const SDL_Event& event);
  // The orbit's share of a mouse event; true when it took the event.
  bool orbitMouse(const SDL_Event& event);
  void sendView();
  void quit(bool* running);
  // Writes the pending screenshots once the window shows the latest view.
  void writePendingShots();
  void toggleHelp();
  void deliver(const MouseMessage& atPage);
  EmbedArea embedArea() const;
  void refreshCursor();
  void showCursor(plat::HCURSOR cursor);
  // The window shows what the embed's streams brought: they have all ended
  // and it has painted since (or been quiet long enough after painting), and
  // since the window took the size asked of it.
  bool settled() const;
  bool due(double seconds) const;
  void tellStreamRecords();
  void printTrace();
  // Past the screenshot's wait limit: says what the page was still waiting for.
  bool waitedTooLong() const;
  // The --screenshot-after picture, and the run's exit code with it.
  int finalScreenshot();
  // The world stream has ended (its record has been seen).
  bool worldStreamEnded() const { return worldStreamEnded_; }
  std::string pendingWork() const;

  const ViewOptions& options_;
  std::ostream& out_;
  std::ostream& err_;
  SDL_Window* window_ = nullptr;
  // Before the browser: it outlives the module, whose videos play through it.
  std::unique_ptr<SdlAudio> audio_;
  std::unique_ptr<browser::Browser> browser_;
  browser::Page* page_ = nullptr;
  browser::Embed* embed_ = nullptr;
  // The world shown now: the one asked for, or the last one dropped.
  std::string world_;
  browser::WorldPage address_;
  browser::PageOptions pageOptions_;
  // The page as it shows, composed by the stand-in for the window.
  plat::HDC picture_ = nullptr;
  uint64_t shownPaints_ = 0;
  Clock::time_point shownAt_;
  bool stale_ = true;

  Clock::time_point opened_;
  bool streamsEnded_ = false;
  // The script's failure has been told.
  bool scriptReported_ = false;
  // A size asked of the window that the page does not have yet, and the
  // embed's paints when the page took the last one.
  bool resizePending_ = false;
  uint64_t paintsAtResize_ = 0;

  uint32_t held_ = 0;
  bool pointerInside_ = false;
  // The viewer's camera control, and the embed's paints when it last sent
  // the view: a screenshot asked for since waits for a paint after that.
  Orbit orbit_;
  // The help F1 shows over the window (never in screenshots); made when
  // first asked for.
  std::unique_ptr<HelpOverlay> help_;
  bool helpShown_ = false;
  uint64_t paintsAtView_ = 0;
  bool viewSent_ = false;
  // Screenshots the keys asked for, written once the window shows what the
  // input before them asked for; a quit waits for them (within the wait limit).
  std::vector<std::string> pendingShots_;
  bool quitRequested_ = false;
  Clock::time_point shotAskedAt_;
  bool capturing_ = false;
  plat::HCURSOR shownCursor_ = nullptr;
  plat::HCURSOR seenCursor_ = nullptr;
  std::map<plat::HCURSOR, SDL_Cursor*> cursors_;
  // The world stream did not bring a whole world: the run ends with
  // kExitWorldFailed, as kwm-render's does.
  bool worldFailed_ = false;
  bool worldStreamEnded_ = false;
  Clock::time_point started_ = Clock::now();
};

Viewer::~Viewer() {
  closePage();
  browser_.reset();
  audio_.reset();
  if (picture_) plat::DeleteDC(picture_);
  SDL_SetCursor(SDL_GetDefaultCursor());
  for (auto& [handle, cursor] : cursors_) SDL_FreeCursor(cursor);
  if (window_) SDL_DestroyWindow(window_);
  SDL_Quit();
}

// SDL falls back to drivers that show nothing (an offscreen or dummy one)
// when there is no display to open a window on; a viewer that shows nothing
// is no use, unless someone asked for such a driver by name.
bool displayAvailable(std::ostream& err) {
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (asked && *asked) return true;
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((x && *x) || (wayland && *wayland)) return true;
  err << "kwm-view: there is no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
         "run it under xvfb-run -a for a screenshot, or use kwm-render for pictures\n";
  return false;
}

bool Viewer::openWindow() {
  // The window's own framebuffer (shared memory on X), not a texture of a GL
  // renderer, which SDL would make by creating the window anew behind our
  // back (losing the cursor set on it) and which under Xvfb means software GL
  // for a plain copy. The environment variable still decides when set.
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    err_ << "kwm-view: cannot open a window: " << SDL_GetError() << '\n';
    return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (driver && (!asked || !*asked) &&
      (std::string(driver) == "offscreen" || std::string(driver) == "dummy" ||
       std::string(driver) == "evdev")) {
    err_ << "kwm-view: there is no display to open a window on (SDL found only its " << driver
         << " driver)\n";
    return false;
  }
  SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
  // Sound is a bonus: without a device the videos play silent.
  audio_ = std::make_unique<SdlAudio>();
  const std::string title = "kwm-view: " + world_;
  window_ =
      SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                       options_.width + 2 * kMargin, options_.height + 2 * kMargin, SDL_WINDOW_RESIZABLE);
  if (!window_) {
    err_ << "kwm-view: cannot open a window: " << SDL_GetError() << '\n';
    return false;
  }
  SDL_SetWindowMinimumSize(window_, 2 * kMargin + 8, 2 * kMargin + 8);
  // Made now, before any event: whatever SDL does to the window to make it
  // happens before a cursor is set on it.
  if (!SDL_GetWindowSurface(window_)) {
    err_ << "kwm-view: the window has no surface to show the page on: " << SDL_GetError() << '\n';
    return false;
  }
  return true;
}

bool Viewer::openPage() {
  int width = 0, height = 0;
  SDL_GetWindowSize(window_, &width, &height);
  pageOptions_.width = width;
  pageOptions_.height = height;
  pageOptions_.allowWindowless = options_.windowless;
  if (options_.pageColour) {
    pageOptions_.background = colourRef(*options_.pageColour);
  } else {
    pageOptions_.background = kCheckerLight;
    pageOptions_.checkerColour = kCheckerDark;
    pageOptions_.checkerSize = kCheckerSize;
  }
  browser::EmbedSpec spec;
  spec.x = kMargin;
  spec.y = kMargin;
  spec.width = width - 2 * kMargin;
  spec.height = height - 2 * kMargin;
  spec.params.emplace_back("src", address_.src);
  if (options_.transparent) spec.params.emplace_back("Transparent", "true");
  spec.params.insert(spec.params.end(), options_.params.begin(), options_.params.end());
  // What the module was given tells whether the world could load (stream_faults.h).
  spec.keepWorldBytes = true;

  page_ = browser_->openPage(address_.pageUrl, pageOptions_);
  embed_ = page_->createEmbed(spec);
  if (!embed_) {
    err_ << "kwm-view: the module refused the embed\n";
    return false;
  }
  embed_->setWindow();
  embed_->startWorldStream();
  if (!options_.script.empty()) {
    std::string why;
    if (!page_->runScript(options_.script, true, &why))
      err_ << "kwm-view: cannot run the script " << options_.script << ": " << why << '\n';
  }
  scriptReported_ = false;
  opened_ = Clock::now();
  shownPaints_ = 0;
  worldStreamEnded_ = false;
  worldFailed_ = false;
  streamsEnded_ = false;
  paintsAtResize_ = 0;
  stale_ = true;
  return renewPicture();
}

void Viewer::closePage() {
  if (capturing_) SDL_CaptureMouse(SDL_FALSE);
  capturing_ = false;
  if (page_) browser_->closePage(page_);
  page_ = nullptr;
  embed_ = nullptr;
}

int Viewer::checkWorld(const std::string& world) {
  if (world.find("://") != std::string::npos) return kExitOk;
  std::error_code error;
  if (!fs::is_regular_file(world, error)) {
    err_ << "kwm-view: no world file " << world << '\n';
    return kExitMissingInput;
  }
  if (!hasWorldHeader(world)) {
    err_ << "kwm-view: " << world << " is not a kwm22 world: it does not start with the KWM22 header\n";
    return kExitWorldFailed;
  }
  return kExitOk;
}

void Viewer::openDropped(const std::string& world) {
  // A file that is no world leaves the page as it is.
  if (checkWorld(world) != kExitOk) return;
  printTrace();
  closePage();
  world_ = world;
  address_ = browser::worldPage(world_);
  streamsEnded_ = false;
  worldStreamEnded_ = false;
  worldFailed_ = false;
  SDL_SetWindowTitle(window_, ("kwm-view: " + world_).c_str());
  out_ << "kwm-view: opening " << world_ << std::endl;
  // Another world: its camera's own view to begin with.
  orbit_.reset();
  viewSent_ = false;
  openPage();
}

void Viewer::toggleFullscreen() {
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  if (SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
    err_ << "kwm-view: the window cannot go " << (full ? "back from" : "to")
         << " fullscreen: " << SDL_GetError() << '\n';
  // The window's surface is new at its new size.
  stale_ = true;
}

void Viewer::reopenPage() {
  // What the first visit's embed said last; the streams it loses by the
  // closing are none of the user's concern.
  printTrace();
  closePage();
  const size_t saved = browser_->savedDataFor(address_.pageUrl, 0).size();
  out_ << "kwm-view: reopening the page with " << saved << " bytes of saved state" << std::endl;
  openPage();
  // The new embed gets the view the user had turned to.
  if (orbit_.moved()) sendView();
}

bool Viewer::renewPicture() {
  if (picture_) plat::DeleteDC(picture_);
  picture_ = plat::createSurfaceDC(pageOptions_.width, pageOptions_.height, 32, plat::DT_RASDISPLAY);
  if (!picture_)
    err_ << "kwm-view: the platform refused a " << pageOptions_.width << "x" << pageOptions_.height
         << " picture\n";
  return picture_ != nullptr;
}

void Viewer::resize(int width, int height) {
  if (!page_ || (width == pageOptions_.width && height == pageOptions_.height)) return;
  if (!page_->resize(width, height)) return;
  pageOptions_.width = width;
  pageOptions_.height = height;
  if (embed_)
    embed_->moveTo(kMargin, kMargin, std::max(width - 2 * kMargin, 1), std::max(height - 2 * kMargin, 1));
  renewPicture();
  stale_ = true;
}

void Viewer::toggleHelp() {
  if (!help_) help_ = std::make_unique<HelpOverlay>();
  std::string why;
  if (!help_->ready(&why)) {
    // No font: the keys on stdout instead.
    out_ << "kwm-view: no help overlay (" << why << "):\n";
    for (const std::string& line : HelpOverlay::lines()) out_ << "  " << line << '\n';
    out_ << std::flush;
    return;
  }
  helpShown_ = !helpShown_;
  stale_ = true;
}

void Viewer::present() { present(helpShown_); }

void Viewer::present(bool withHelp) {
  SDL_Surface* target = SDL_GetWindowSurface(window_);
  if (!target || !picture_ || !page_ || !page_->drawInto(picture_)) return;
  plat::SurfaceView view{};
  if (!plat::getSurfaceView(picture_, &view)) return;
  // The page's pixels are BGRA in memory: SDL's ARGB8888 on this byte order.
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(view.pixels, view.width, view.height, 32,
                                                           view.stride, SDL_PIXELFORMAT_ARGB8888);
  if (!source) return;
  // The page is opaque whatever its alpha bytes say.
  SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
  SDL_BlitSurface(source, nullptr, target, nullptr);
  SDL_FreeSurface(source);
  if (withHelp && help_) {
    const EmbedArea area = embedArea();
    help_->draw(target, area.x + 8, area.y + 8);
  }
  SDL_UpdateWindowSurface(window_);
}

// From the window's own surface: the picture as SDL shows it.
int Viewer::screenshot(const std::string& path) {
  // The picture without the help over it; the help comes back after.
  if (helpShown_) present(false);
  const int code = screenshotOfWindow(path);
  if (helpShown_) present(true);
  return code;
}

int Viewer::screenshotOfWindow(const std::string& path) {
  SDL_Surface* shown = SDL_GetWindowSurface(window_);
  SDL_Surface* rgba = shown ? SDL_ConvertSurfaceFormat(shown, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
  if (!rgba) {
    err_ << "kwm-view: the window has no picture: " << SDL_GetError() << '\n';
    return kExitModuleFailed;
  }
  // The embed's rectangle, or with keepPage the whole window.
  int left = 0, top = 0, width = rgba->w, height = rgba->h;
  if (!options_.screenshotPage && embed_) {
    const EmbedArea area = embedArea();
    left = std::clamp(area.x, 0, rgba->w);
    top = std::clamp(area.y, 0, rgba->h);
    width = std::clamp(area.width, 0, rgba->w - left);
    height = std::clamp(area.height, 0, rgba->h - top);
  }
  if (width <= 0 || height <= 0) {
    SDL_FreeSurface(rgba);
    err_ << "kwm-view: the window shows none of the embed\n";
    return kExitModuleFailed;
  }
  render::Picture picture;
  picture.width = width;
  picture.height = height;
  picture.rgba.resize(static_cast<size_t>(width) * height * 4);
  SDL_LockSurface(rgba);
  for (int y = 0; y < height; ++y) {
    const auto* row =
        static_cast<const uint8_t*>(rgba->pixels) + static_cast<ptrdiff_t>(y + top) * rgba->pitch + left * 4;
    std::copy(row, row + static_cast<size_t>(width) * 4,
              picture.rgba.begin() + static_cast<ptrdiff_t>(y) * width * 4);
  }
  SDL_UnlockSurface(rgba);
  SDL_FreeSurface(rgba);
  return render::writePng(picture, false, path, err_);
}

std::string Viewer::nextScreenshotPath() const {
  for (int n = 1;; ++n) {
    fs::path path = fs::path(options_.screenshotDir) / ("kwm-view-" + std::to_string(n) + ".png");
    std::error_code error;
    if (!fs::exists(path, error) &&
        std::find(pendingShots_.begin(), pendingShots_.end(), path.string()) == pendingShots_.end())
      return path.string();
  }
}

EmbedArea Viewer::embedArea() const {
  if (!embed_) return {};
  const browser::EmbedSpec& spec = embed_->spec();
  return {spec.x, spec.y, spec.width, spec.height};
}

void Viewer::deliver(const MouseMessage& atPage) {
  if (!embed_) return;
  plat::HWND capture = plat::GetCapture();
  const bool captured = capture != nullptr;
  if (captured != capturing_) {
    // SDL then goes on reporting the pointer outside the window, as the module expects.
    SDL_CaptureMouse(captured ? SDL_TRUE : SDL_FALSE);
    capturing_ = captured;
  }
  const RoutedMessage routed = routeMouse(atPage, embedArea(), captured);
  const MouseMessage& m = routed.message;
  switch (routed.target) {
    case MouseTarget::none:
      break;
    case MouseTarget::capture:
      plat::SendMessageA(capture, m.message, m.wParam, m.lParam);
      break;
    case MouseTarget::embed:
      embed_->sendEvent(m.message, m.wParam, m.lParam);
      break;
  }
}

bool Viewer::orbitMouse(const SDL_Event& event) {
  if (!orbit_.enabled() || !embed_) return false;
  const EmbedArea area = embedArea();
  switch (event.type) {
    case SDL_MOUSEBUTTONDOWN: {
      if (!area.contains(event.button.x, event.button.y)) return false;
      const bool shift = (SDL_GetModState() & KMOD_SHIFT) != 0;
      const Orbit::Drag drag =
          event.button.button == SDL_BUTTON_LEFT && !shift ? Orbit::Drag::turn : Orbit::Drag::pan;
      orbit_.begin(drag, event.button.x, event.button.y, area.height);
      // The drag goes on outside the window.
      SDL_CaptureMouse(SDL_TRUE);
      return true;
    }
    case SDL_MOUSEMOTION:
      if (!orbit_.move(event.motion.x, event.motion.y)) return false;
      sendView();
      return true;
    case SDL_MOUSEBUTTONUP:
      if (!orbit_.dragging()) return false;
      orbit_.end();
      SDL_CaptureMouse(SDL_FALSE);
      return true;
    case SDL_MOUSEWHEEL: {
      int x = 0, y = 0;
      SDL_GetMouseState(&x, &y);
      if (!area.contains(x, y) || event.wheel.y == 0) return false;
      orbit_.wheel(event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y);
      sendView();
      return true;
    }
    default:
      return false;
  }
}

void Viewer::sendView() {
  if (!embed_) return;
  for (const auto& [field, value] : orbit_.messages()) embed_->sendEvent(plat::WM_KWM_VIEW, field, value);
  paintsAtView_ = embed_->paints();
  viewSent_ = true;
}

void Viewer::quit(bool* running) {
  if (pendingShots_.empty()) {
    *running = false;
    return;
  }
  quitRequested_ = true;
}

void Viewer::writePendingShots() {
  if (pendingShots_.empty()) return;
  // A frame the module rendered before the view changed may still be painted
  // once after it: the second paint since shows the new view, and so does
  // the first when nothing follows it for a while (a world that is still).
  const uint64_t paints = embed_->paints();
  const bool fresh = !viewSent_ || paints >= paintsAtView_ + 2 ||
                     (paints > paintsAtView_ && Clock::now() - shownAt_ >= kQuietAfterStreams);
  const bool shown = settled() && fresh;
  const bool late = Clock::now() - shotAskedAt_ >= std::chrono::duration<double>(options_.waitLimit);
  if (!shown && !late) return;
  if (!shown)
    err_ << "kwm-view: the wait limit (" << options_.waitLimit << " s) was reached while waiting for "
         << pendingWork() << "; the screenshot shows the window as it is\n";
  for (const std::string& path : pendingShots_)
    if (screenshot(path) == kExitOk) out_ << "kwm-view: wrote " << path << std::endl;
  pendingShots_.clear();
}

void Viewer::handleMouse(const SDL_Event& event) {
  if (orbitMouse(event)) return;
  const std::optional<PointerMessage> pointer = pointerMessage(event, SDL_GetModState(), &held_);
  if (!pointer) return;
  deliver(pointer->message);
  if (event.type != SDL_MOUSEMOTION || !embed_) return;
  const bool inside = embedArea().contains(pointer->x, pointer->y);
  if (inside) {
    refreshCursor();
  } else if (pointerInside_) {
    showCursor(plat::LoadArrowCursor());
  }
  pointerInside_ = inside;
}

// Asks the embed which cursor it shows, as a system does on every move.
void Viewer::refreshCursor() {
  if (!embed_) return;
  plat::HCURSOR cursor = nullptr;
  if (embed_->windowless()) {
    cursor = askEventCursor([this](plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
      return embed_->sendEvent(message, wParam, lParam);
    });
  } else if (plat::HWND child = embed_->childWindow()) {
    cursor = plat::refreshCursor(child);
  }
  seenCursor_ = plat::GetCursor();
  if (cursor) showCursor(cursor);
}

void Viewer::showCursor(plat::HCURSOR cursor) {
  if (cursor == shownCursor_) return;
  auto known = cursors_.find(cursor);
  SDL_Cursor* shown = known != cursors_.end() ? known->second : nullptr;
  if (!shown) {
    CursorPicture picture;
    if (!cursorPicture(cursor, &picture)) {
      // Destroyed meanwhile (a custom cursor replaced): the arrow until the next move.
      if (cursor != plat::LoadArrowCursor()) showCursor(plat::LoadArrowCursor());
      return;
    }
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(picture.pixels.data(), picture.width, picture.height, 32,
                                           4 * picture.width, SDL_PIXELFORMAT_ARGB8888);
    shown = surface ? SDL_CreateColorCursor(surface, picture.xHot, picture.yHot) : nullptr;
    if (surface) SDL_FreeSurface(surface);
    // A display without colour cursors keeps the cursor it has.
    if (!shown) return;
    cursors_[cursor] = shown;
  }
  SDL_SetCursor(shown);
  shownCursor_ = cursor;
}

void Viewer::handle(const SDL_Event& event, bool* running) {
  switch (event.type) {
    case SDL_QUIT:
      quit(running);
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        resize(event.window.data1, event.window.data2);
        // The size the window took, which its manager may have changed.
        if (resizePending_) {
          resizePending_ = false;
          paintsAtResize_ = embed_ ? embed_->paints() : 0;
        }
      } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED) {
        stale_ = true;
      } else if (event.window.event == SDL_WINDOWEVENT_LEAVE) {
        pointerInside_ = false;
      }
      break;
    case SDL_KEYDOWN:
      switch (event.key.keysym.sym) {
        case SDLK_F12:
        case SDLK_s:
          if (pendingShots_.empty()) shotAskedAt_ = Clock::now();
          pendingShots_.push_back(nextScreenshotPath());
          break;
        case SDLK_o:
          orbit_.setEnabled(!orbit_.enabled());
          orbit_.end();
          out_ << "kwm-view: the mouse " << (orbit_.enabled() ? "turns the view" : "goes to the world")
               << std::endl;
          sendView();
          break;
        case SDLK_r:
          orbit_.reset();
          sendView();
          break;
        case SDLK_F1:
          toggleHelp();
          break;

        case SDLK_F5:
          reopenPage();
          break;
        case SDLK_F11:
          toggleFullscreen();
          break;
        case SDLK_RETURN:
          if (event.key.keysym.mod & KMOD_ALT) toggleFullscreen();
          break;
        case SDLK_ESCAPE:
        case SDLK_q:
          quit(running);
          break;
        default:
          break;
      }
      break;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
      handleMouse(event);
      break;
    case SDL_DROPFILE:
      if (event.drop.file) {
        const std::string dropped = event.drop.file;
        SDL_free(event.drop.file);
        openDropped(dropped);
      }
      break;
    default:
      break;
  }
}

bool Viewer::settled() const {
  if (!embed_ || !streamsEnded_ || resizePending_) return false;
  // A page script's start() comes first: what it changes is part of the page.
  if (page_ && page_->scriptState() == browser::ScriptState::running) return false;
  const uint64_t paints = embed_->paints();
  if (shownPaints_ != paints || paints <= paintsAtResize_) return false;
  return paints > embed_->paintsAtStreamsEnd() ||
         (paints > 0 && Clock::now() - shownAt_ >= kQuietAfterStreams);
}

bool Viewer::due(double seconds) const {
  return seconds >= 0 && Clock::now() - opened_ >= std::chrono::duration<double>(seconds) && settled();
}

// Every stream of the embed that ended without what it was for: downloads
// by URL and the reason, and the world stream with what the module was given
// instead of a world.
void Viewer::tellStreamRecords() {
  if (!embed_) return;
  for (const browser::StreamRecord& record : embed_->streamRecords()) {
    if (!record.requested) worldStreamEnded_ = true;
    if (record.requested) {
      if (const std::string fault = render::downloadFault(record); !fault.empty())
        err_ << "kwm-view: " << record.url << " did not arrive: " << fault << '\n';
    } else if (const std::string fault = render::worldStreamFault(record); !fault.empty()) {
      err_ << "kwm-view: " << world_ << " failed to load: " << fault << '\n';
      worldFailed_ = true;
    }
  }
  embed_->clearStreamRecords();
}

bool Viewer::waitedTooLong() const {
  if (options_.screenshotAfter < 0) return false;
  const double limit = options_.screenshotAfter + std::max(options_.reopenAfter, 0.0) +
                       std::max(options_.resizeAfter, 0.0) + options_.waitLimit;
  return Clock::now() - started_ >= std::chrono::duration<double>(limit);
}

std::string Viewer::pendingWork() const {
  if (!embed_) return "the embed";
  if (const size_t open = embed_->openStreams(); open > 0)
    return std::to_string(open) + (open == 1 ? " stream" : " streams") + " still arriving";
  if (resizePending_) return "the window's new size";
  if (page_ && page_->scriptState() == browser::ScriptState::running) return "the page script's start()";
  if (embed_->paints() <= embed_->paintsAtStreamsEnd()) return "a paint after its streams ended";
  return "the page to settle";
}

void Viewer::printTrace() {
  const std::vector<std::string> lines = browser_->trace().lines();
  if (options_.printTrace) {
    for (const std::string& line : lines) err_ << line << '\n';
  }
  tellStreamRecords();
  // The loop runs for as long as the user likes: the trace must not grow with it.
  browser_->trace().clear();
}

int Viewer::run() {
  world_ = options_.world;
  if (int code = checkWorld(world_); code != kExitOk) return code;
  address_ = browser::worldPage(world_);
  plat::useVirtualClock(false);
  browser::BrowserOptions browserOptions;
  if (options_.chunkBytes != 0) browserOptions.fileChunkSize = options_.chunkBytes;
  browserOptions.stallSeconds = options_.stallSeconds;
  if (!options_.script.empty()) {
    browserOptions.java.vmLibrary = browser::defaultJavaVmLibrary();
    browserOptions.java.classPath = {
        options_.scriptPackage.empty()
            ? (std::filesystem::path(options_.modulePath).parent_path() / "kwm22.jar").string()
            : options_.scriptPackage};
  }
  browser_ = std::make_unique<browser::Browser>(browserOptions);
  if (!browser_->loadModule(options_.modulePath)) {
    err_ << "kwm-view: cannot load the module " << options_.modulePath << ": " << browser_->error() << '\n';
    return kExitModuleFailed;
  }
  if (!displayAvailable(err_) || !openWindow()) return kExitNoDisplay;
  if (options_.fullscreen) toggleFullscreen();
  if (!openPage()) return kExitModuleFailed;

  bool running = true;
  bool reopened = false;
  bool resized = false;
  while (running) {
    SDL_Event event;
    // Input after a screenshot key waits until the screenshot is written, so
    // that it shows what the input before it asked for.
    while (running && pendingShots_.empty() && SDL_PollEvent(&event)) handle(event, &running);
    if (!running || !embed_) break;

    browser_->pump();
    if (!scriptReported_ && page_->scriptState() == browser::ScriptState::failed) {
      scriptReported_ = true;
      err_ << "kwm-view: the script " << options_.script << " failed: " << page_->scriptError()
           << "; the world plays on" << std::endl;
    }
    if (embed_->openStreams() == 0 && !streamsEnded_) {
      streamsEnded_ = true;
      printTrace();
    }
    if (stale_ || embed_->paints() != shownPaints_) {
      present();
      if (embed_->paints() != shownPaints_) shownAt_ = Clock::now();
      shownPaints_ = embed_->paints();
      stale_ = false;
    }
    writePendingShots();
    if (quitRequested_ && pendingShots_.empty()) break;
    if (pointerInside_ && plat::GetCursor() != seenCursor_) {
      // A script changed the cursor between moves.
      seenCursor_ = plat::GetCursor();
      showCursor(seenCursor_);
    }
    printTrace();

    if (options_.resizeAfter >= 0 && !resized &&
        Clock::now() - opened_ >= std::chrono::duration<double>(options_.resizeAfter)) {
      resized = true;
      resizePending_ =
          options_.resizeWidth != pageOptions_.width || options_.resizeHeight != pageOptions_.height;
      SDL_SetWindowSize(window_, options_.resizeWidth, options_.resizeHeight);
    }
    // The first visit is left once the world shows, so what it saves is the world's.
    if (!reopened && due(options_.reopenAfter)) {
      reopened = true;
      reopenPage();
      continue;
    }
    if (due(options_.screenshotAfter) && (reopened || options_.reopenAfter < 0) &&
        (resized || options_.resizeAfter < 0))
      return finalScreenshot();
    if (waitedTooLong()) {
      err_ << "kwm-view: the screenshot's wait limit (" << options_.waitLimit
           << " s) was reached while waiting for " << pendingWork() << "; it shows the window as it is\n";
      // A world that never arrived did not load.
      if (embed_->openStreams() > 0 && !worldStreamEnded()) worldFailed_ = true;
      return finalScreenshot();
    }
    plat::MsgWaitForMultipleObjects(0, nullptr, plat::FALSE, kInputPollMs, plat::QS_ALLINPUT);
  }
  return worldFailed_ ? kExitWorldFailed : kExitOk;
}

int Viewer::finalScreenshot() {
  const int code = screenshot(options_.screenshotPath);
  return code == kExitOk && worldFailed_ ? kExitWorldFailed : code;
}

}  // namespace

int runViewer(const ViewOptions& options, std::ostream& out, std::ostream& err) {
  Viewer viewer(options, out, err);
  return viewer.run();
}

}  // namespace kwm::view
