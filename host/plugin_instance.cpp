/*
 * Ties one browser handle to the worlds, renderer and update thread that the base class manages.
 * Stream data and saved data go into a pending world, while window messages and windowless events
 * meet in processWindowMessage, which passes them to sizing, painting, cursor, view or mouse
 * handling. The attachment mode, set by the first accepted setWindow call and cleared by
 * detachWindow or destroy, decides which window the renderer gets and how a repaint is requested.
 * Sizing, painting, printing and saving hold the world's lock while they use the world. Teardown
 * runs in a fixed order and only once.
 */
#include "plugin_instance.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

#include "browser_funcs.h"
#include "host_state.h"
#include "images/image_shadow_map.h"
#include "loader/world_state_writer.h"
#include "loop/locks.h"
#include "platform/view_message.h"
#include "platform/window.h"
#include "renderer/software_renderer.h"
#include "stream_registry.h"
#include "stream_sink.h"
#include "url_util.h"

namespace kwm::host {
namespace {

// The two Bool variables of NPN_SetValue carry their value in the pointer.
void* boolValue(bool value) { return value ? reinterpret_cast<void*>(1) : nullptr; }

// NPRect holds 16-bit fields, so a large size is held at the limit instead of wrapping: 70000
// becomes 65535, where a bare cast would give 4464.
uint16_t rectCoordinate(uint32_t value) { return static_cast<uint16_t>(std::min<uint32_t>(value, 0xFFFF)); }

// When the answer is false, the event is left unset and must not be read. Double clicks are not
// listed here, so they go on to the handler table in processWindowMessage.
bool mouseEventOf(plat::UINT message, MouseEvent* event) {
  switch (message) {
    case plat::WM_MOUSEMOVE:
      *event = MouseEvent::move;
      return true;
    case plat::WM_LBUTTONDOWN:
      *event = MouseEvent::lButtonDown;
      return true;
    case plat::WM_LBUTTONUP:
      *event = MouseEvent::lButtonUp;
      return true;
    case plat::WM_RBUTTONDOWN:
      *event = MouseEvent::rButtonDown;
      return true;
    case plat::WM_RBUTTONUP:
      *event = MouseEvent::rButtonUp;
      return true;
    case plat::WM_MBUTTONDOWN:
      *event = MouseEvent::mButtonDown;
      return true;
    case plat::WM_MBUTTONUP:
      *event = MouseEvent::mButtonUp;
      return true;
    case plat::WM_MOUSEWHEEL:
      *event = MouseEvent::wheel;
      return true;
    default:
      return false;
  }
}

// Maps the MK_ bits to the module's own key mask: Control with the left button gives 1 | 4 = 5.
// Other bits are dropped, among them the wheel distance in the upper word.
uint32_t mouseKeys(plat::WPARAM wParam) {
  static constexpr struct {
    plat::WPARAM bit;
    uint32_t key;
  } kKeys[] = {{plat::MK_CONTROL, 1},
               {plat::MK_SHIFT, 2},
               {plat::MK_LBUTTON, 4},
               {plat::MK_RBUTTON, 8},
               {plat::MK_MBUTTON, 16}};
  uint32_t keys = 0;
  for (const auto& k : kKeys) {
    if (wParam & k.bit) keys |= k.key;
  }
  return keys;
}

}  // namespace

PluginInstance::PluginInstance(NPP instance)
    : windowPart_(*this), browserInstance_(instance), downloaderFactory_(instance) {
  // Runs in this constructor's body because virtual calls reach this class's overrides only from
  // here on. setTransparent() hands browserInstance_ to the browser, so the handle must be set by
  // now.
  initialise();
  // The manager gets the address of a member, so it must be gone before this object is; destroy()
  // sees to that.
  downloadManager()->setDownloaderFactory(&downloaderFactory_);
  // The listener dispatcher, from the start: it hears (and drops) what comes
  // before the first world is ready, and notes that world's start for the
  // listeners added later.
  if (const ScriptingBinder* binder = scriptingBinder(); binder && binder->createPart) {
    scriptingPart_ = binder->createPart(*this);
    if (scriptingPart_) setListenerEvents(scriptingPart_->listenerEvents());
  }
}

// Called here and not left to the base class, whose destructor would run after this class's
// members and overrides are gone. After NPP_Destroy it finds destroyed_ set and returns.
PluginInstance::~PluginInstance() { destroy(); }

void PluginInstance::destroy() {
  if (destroyed_) return;
  // Raised before the work starts, so a nested call during the teardown returns at once instead of
  // repeating steps.
  destroyed_ = true;
  // NPP_Destroy clears the handle's private data only after this teardown, so browser calls that
  // come back in meanwhile still find this object.
  shutdown();
  // Only this instance's streams: the registry is shared by every instance.
  for (NPStream* stream : streamRegistry().takeStreamsOf(browserInstance_))
    NPN_DestroyStream(browserInstance_, stream, NPRES_USER_BREAK);
  releasePendingWorld();
  destroyDownloadManager();
  windowPart_.detach();
  attachment_ = Attachment::none;
  browserWindow_ = nullptr;
  worldUrl_ = WideString();
  cursor().release();
  // Its listeners' references go while the browser's Java is still there.
  // The update thread, the last raiser on another thread, has stopped.
  setListenerEvents(nullptr);
  scriptingPart_.reset();
}

NPError PluginInstance::openWorldStream(NPStream* stream) {
  // Nothing in this class resets the flag, so each later world stream of a restored instance is
  // discarded as well.
  const bool discard = restoredFromSavedData_;
  if (!discard) createPendingWorld();
  worldUrl_ = worldUrlFromBrowser(stream->url);
  // The restored world may still be pending or may already be the current one, so both are tried.
  // Without a restore only the new pending world counts; the current world keeps its own base.
  scene::World* world = discard ? (pendingWorld() ? pendingWorld() : currentWorld()) : pendingWorld();
  if (world) {
    loop::WorldLock lock(world->lockHandle());
    // A restored world keeps the base its saved state carried: its content
    // came from there, and its downloads were resolved against it already.
    if (!discard || world->basePath().empty()) world->setBasePathFromUrl(worldUrl_);
  }
  // The generation is read after createPendingWorld(), so the sink is given the number that goes
  // with the new world.
  auto* sink = new (std::nothrow) StreamSink(*this, pendingGeneration(), discard);
  if (!sink) return NPERR_OUT_OF_MEMORY_ERROR;
  // Converted to StreamData* before it becomes a void pointer, because NPP_Write and
  // NPP_DestroyStream cast it back to exactly that type. NPP_DestroyStream also deletes stream
  // data that is not a URL request.
  stream->pdata = static_cast<StreamData*>(sink);
  return NPERR_NO_ERROR;
}

void PluginInstance::restoreSavedData(const NPSavedData& saved) {
  // Set before the data is looked at, so even an empty buffer makes openWorldStream() discard the
  // page's own stream.
  restoredFromSavedData_ = true;
  createPendingWorld();
  if (saved.buf && saved.len > 0) {
    const auto* bytes = static_cast<const uint8_t*>(saved.buf);
    // A copy is needed because NPP_New frees the browser's buffer as soon as this method returns.
    restoredBytes_.assign(bytes, bytes + saved.len);
    streamData(bytes, static_cast<size_t>(saved.len));
  }
  // Called for empty data too. The bytes then stay if the world has started or its decoder is
  // still working without an error.
  streamEnd();
  // Saved data the decoder refused is not handed back either: every later
  // visit would show the error sign again in place of the page's world.
  if (!isWorldStarted() && (!pendingDecoder() || pendingDecoder()->failed())) restoredBytes_ = {};
}

NPSavedData* PluginInstance::saveState() {
  scene::World* world = currentWorld();
  std::vector<uint8_t> bytes;
  if (isWorldStarted() && world) {
    // The update thread may still be running here, since NPP_Destroy saves the state before it
    // calls destroy().
    loop::WorldLock lock(world->lockHandle());
    bytes = loader::WorldStateWriter(*world).write(loader::Compression::none);
  } else {
    // The page's own world has not started: what is shown is the progress
    // world (perhaps in its error state), which is not the page's to keep.
    // Saving it would restore the progress world on every later visit and
    // discard the real stream. A restored world still waiting for its
    // downloads hands back the state it was restored from, unchanged.
    bytes = std::move(restoredBytes_);
  }
  // Drops the copy in both cases; a second call before the world starts therefore returns null.
  restoredBytes_ = {};
  // The record's length is a signed 32-bit number, so a state above 2147483647 bytes is not saved
  // at all rather than cut short.
  if (bytes.empty() || bytes.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    return nullptr;
  // The browser takes over both blocks, so they must come from its allocator. Both are requested
  // before either is tested, and a failure of one frees the other.
  auto* record = static_cast<NPSavedData*>(NPN_MemAlloc(sizeof(NPSavedData)));
  void* buffer = NPN_MemAlloc(static_cast<uint32_t>(bytes.size()));
  if (!record || !buffer) {
    if (record) NPN_MemFree(record);
    if (buffer) NPN_MemFree(buffer);
    return nullptr;
  }
  std::memcpy(buffer, bytes.data(), bytes.size());
  record->len = static_cast<int32_t>(bytes.size());
  record->buf = buffer;
  return record;
}

void PluginInstance::setTransparent(bool transparent) {
  // Read before the base class call, which replaces the value.
  const bool old = isTransparent();
  WorldHost::setTransparent(transparent);
  opaqueSwitchPending_ = !transparent;
  // Only true to true skips the calls. False to false still makes them, which is how the initial
  // opaque setting reaches the browser.
  if (!transparent || !old) {
    NPN_SetValue(browserInstance_, NPPVpluginWindowBool, boolValue(false));
    NPN_SetValue(browserInstance_, NPPVpluginTransparentBool, boolValue(true));
  }
}

void PluginInstance::rendererReplaced() {
  if (renderer::Renderer* r = renderer())
    NPN_SetValue(browserInstance_, NPPVkwmRendererIsDeviceBool, boolValue(r->isHardware()));
}

void PluginInstance::requestRepaint() {
  if (!browserWindow_) return;
  switch (attachment_) {
    case Attachment::windowed:
      if (plat::HWND window = windowPart_.window()) plat::InvalidateRect(window, nullptr, plat::FALSE);
      break;
    case Attachment::windowless:
      // The count is shared by all instances. When the last destruction ends, NPP_Destroy
      // invalidates everything itself, which makes up for requests skipped here.
      if (pendingDestroyCount() == 0) {
        // NPRect is ordered top, left, bottom, right, so height comes before width: a plug-in 400
        // wide and 300 high gives {0, 0, 300, 400}. The origin is the plug-in's own corner, not
        // its place in the page.
        NPRect rect{0, 0, rectCoordinate(browserWindow_->height), rectCoordinate(browserWindow_->width)};
        NPN_InvalidateRect(browserInstance_, &rect);
      }
      break;
    case Attachment::none:
      break;
  }
}

void PluginInstance::setWindow(NPWindow* window) {
  // A null description changes nothing: the present attachment stays as it is.
  if (!window) return;
  // Read as a plain integer: a browser may store any number there, and a value
  // outside the enumeration must not be loaded as one.
  std::underlying_type_t<NPWindowType> type;
  static_assert(sizeof type == sizeof window->type);
  std::memcpy(&type, &window->type, sizeof type);
  if (type == NPWindowTypeWindow) {
    setWindowed(window);
  } else if (type == NPWindowTypeDrawable) {
    setWindowless(window);
  }
}

void PluginInstance::setWindowed(NPWindow* window) {
  const auto handle = static_cast<plat::HWND>(window->window);
  if (attachment_ == Attachment::none) {
    // A refused window leaves the mode at none, so the next call tries again from the start.
    if (!windowPart_.subclass(handle)) return;
    attachment_ = Attachment::windowed;
    browserWindow_ = window;
    // Started here as well as in size(), which returns early when there is no renderer. The second
    // call finds the thread running and does nothing.
    startUpdateThread();
    size(window->width, window->height, handle);
  } else if (attachment_ == Attachment::windowed && handle == windowPart_.window()) {
    // The pointer is kept, not a copy of the description, so later sizing and painting read
    // whatever the browser has stored there by then.
    browserWindow_ = window;
    size(window->width, window->height, handle);
  } else {
    detachWindow();
  }
}

void PluginInstance::setWindowless(NPWindow* window) {
  if (attachment_ == Attachment::none) {
    // Set before anything that may wait: a repaint sent meanwhile reads them.
    attachment_ = Attachment::windowless;
    browserWindow_ = window;
    plat::HWND browserWindow = nullptr;
    // Without the browser's window there is no child, and mouse capture has
    // nothing to capture for; painting and events still work.
    if (NPN_GetValue(browserInstance_, NPNVnetscapeWindow, &browserWindow) == NPERR_NO_ERROR && browserWindow)
      windowPart_.createWindowlessChild(browserWindow);
    startUpdateThread();
    size(window->width, window->height, nullptr);
  } else if (attachment_ == Attachment::windowless) {
    // The browser may change the same description in place, so the pointer alone proves nothing;
    // its size is compared with the one last applied. If size() gave up early, those numbers are
    // unchanged and the same call can try again.
    if (window == browserWindow_ && window->width == sizedWidth_ && window->height == sizedHeight_) return;
    browserWindow_ = window;
    size(window->width, window->height, nullptr);
  } else {
    detachWindow();
  }
}

void PluginInstance::detachWindow() {
  // The thread is stopped before the window is let go and before the fields that requestRepaint()
  // reads are cleared.
  if (scene::World* world = currentWorld()) world->updateThread().stop();
  windowPart_.detach();
  attachment_ = Attachment::none;
  browserWindow_ = nullptr;
}

void PluginInstance::size(uint32_t width, uint32_t height, plat::HWND window) {
  scene::World* world = currentWorld();
  renderer::Renderer* drawer = renderer();
  if (!world || !drawer) return;
  loop::WorldLock lock(world->lockHandle(), loop::LockMode::plain);
  // Done even when the size is unchanged, since the output window can differ; it is null for a
  // windowless plug-in.
  drawer->setWindow(window);
  // The renderer's size is signed; a browser's larger number is no size.
  const auto w = static_cast<int32_t>(std::min<uint32_t>(width, std::numeric_limits<int32_t>::max()));
  const auto h = static_cast<int32_t>(std::min<uint32_t>(height, std::numeric_limits<int32_t>::max()));
  if (w != drawer->width() || h != drawer->height()) {
    drawer->setSize(w, h);
    // Comes after the new size is set and before the frame is rendered, so that frame already has
    // the refreshed maps.
    images::refreshShadowMaps(*world);
    drawer->renderFrame();
  }
  // The browser's own numbers are stored, not the limited ones, because setWindowless() compares
  // them with the raw fields. A width of 3000000000 stored as 2147483647 would never match again.
  sizedWidth_ = width;
  sizedHeight_ = height;
  startUpdateThread();
  world->requestUpdate();
}

void PluginInstance::startUpdateThread() {
  scene::World* world = currentWorld();
  if (world && !world->updateThread().isRunning()) world->updateThread().start();
}

bool PluginInstance::processWindowMessage(plat::HWND window, plat::UINT message, plat::WPARAM wParam,
                                          plat::LPARAM lParam, plat::LRESULT& result) {
  // An instance has a single window part, so the handlers take the window from there.
  static_cast<void>(window);
  if (message == plat::WM_KWM_VIEW) {
    onViewMessage(wParam, lParam);
    result = 0;
    return true;
  }
  if (MouseEvent event; mouseEventOf(message, &event)) {
    onMouse(event, wParam, lParam);
    result = 0;
    return true;
  }
  using Handler = bool (PluginInstance::*)(plat::WPARAM, plat::LPARAM);
  struct Entry {
    plat::UINT message;
    Handler handler;
  };
  static constexpr Entry kMap[] = {
      {plat::WM_SIZE, &PluginInstance::onSize},
      {plat::WM_PAINT, &PluginInstance::onPaint},
      {plat::WM_SETCURSOR, &PluginInstance::onSetCursor},
      {plat::WM_LBUTTONDBLCLK, &PluginInstance::onDoubleClick},
      {plat::WM_RBUTTONDBLCLK, &PluginInstance::onDoubleClick},
      {plat::WM_MBUTTONDBLCLK, &PluginInstance::onDoubleClick},
  };
  for (const Entry& entry : kMap) {
    if (entry.message != message) continue;
    // A handler that answers false leaves the message unhandled and the result untouched, so
    // default processing can follow.
    if (!(this->*entry.handler)(wParam, lParam)) return false;
    result = 0;
    return true;
  }
  return false;
}

void PluginInstance::onViewMessage(plat::WPARAM wParam, plat::LPARAM lParam) {
  using plat::ViewField;
  // Checked before the cast, so no number outside the enumeration is turned into a field.
  if (wParam >= static_cast<plat::WPARAM>(ViewField::count)) return;
  const auto field = static_cast<ViewField>(wParam);
  const float value = plat::viewValueOf(lParam);
  // An infinite value or NaN is dropped, and the field keeps what it had.
  if (!std::isfinite(value)) return;
  // The pending view is not cleared when it is applied, so a later set needs to send only the
  // fields that changed.
  renderer::ViewOverride& view = pendingView_;
  switch (field) {
    case ViewField::eyeX:
      eyeOfPending_.x = value;
      break;
    case ViewField::eyeY:
      eyeOfPending_.y = value;
      break;
    case ViewField::eyeZ:
      eyeOfPending_.z = value;
      break;
    case ViewField::targetX:
      view.target.x = value;
      break;
    case ViewField::targetY:
      view.target.y = value;
      break;
    case ViewField::targetZ:
      view.target.z = value;
      break;
    case ViewField::upX:
      view.up.x = value;
      break;
    case ViewField::upY:
      view.up.y = value;
      break;
    case ViewField::upZ:
      view.up.z = value;
      break;
    case ViewField::fovDegrees:
      // A value outside the open range becomes 0 and is not moved to the nearest bound: 45 stays
      // 45, while 180 gives 0.
      view.fovDegrees = value > 0.0f && value < 180.0f ? value : 0.0f;
      break;
    case ViewField::yaw:
      view.yaw = value;
      break;
    case ViewField::pitch:
      view.pitch = value;
      break;
    case ViewField::dolly:
      view.dolly = value > 0.0f ? value : 1.0f;
      break;
    case ViewField::panX:
      view.panX = value;
      break;
    case ViewField::panY:
      view.panY = value;
      break;
    case ViewField::hasEye:
      pendingHasEye_ = value != 0.0f;
      break;
    case ViewField::apply:
      if (value == 0.0f) {
        setViewOverride(std::nullopt);
      } else {
        // The eye is put together only now, from its separate store, so hasEye may arrive before
        // or after the coordinates. Without it, coordinates already sent are kept but not used.
        view.eye = pendingHasEye_ ? std::optional<Vec3>(eyeOfPending_) : std::nullopt;
        setViewOverride(view);
      }
      break;
    case ViewField::count:
      break;
  }
}

bool PluginInstance::onSize(plat::WPARAM, plat::LPARAM) {
  if (browserWindow_) {
    // The message's own size is ignored; the browser's description is what counts.
    size(browserWindow_->width, browserWindow_->height,
         attachment_ == Attachment::windowed ? windowPart_.window() : nullptr);
  }
  return true;
}

bool PluginInstance::onPaint(plat::WPARAM, plat::LPARAM) {
  if (attachment_ == Attachment::windowless) {
    paintWindowless();
  } else {
    paintWindowed();
  }
  return true;
}

void PluginInstance::paintWindowed() {
  plat::HWND window = windowPart_.window();
  scene::World* world = currentWorld();
  if (!window || !world) return;
  loop::WorldLock lock(world->lockHandle(), loop::LockMode::dispatching);
  plat::PAINTSTRUCT paint{};
  plat::HDC dc = plat::BeginPaint(window, &paint);
  if (renderer::Renderer* drawer = renderer(); drawer && dc) {
    plat::RECT client{};
    plat::GetClientRect(window, &client);
    drawer->paint(dc, {client.left, client.top, client.right - client.left, client.bottom - client.top});
    world->frameConsumed();
  }
  // Reached even when nothing was drawn, because every BeginPaint needs its EndPaint.
  plat::EndPaint(window, &paint);
}

void PluginInstance::paintWindowless() {
  NPWindow* description = browserWindow_;
  renderer::Renderer* drawer = renderer();
  scene::World* world = currentWorld();
  if (!description || !drawer || !world) return;
  // The early returns here and below leave opaqueSwitchPending_ set, so the switch waits for a
  // paint that really takes place.
  if (zeroZeroHack_ && description->x == 0 && description->y == 0) return;
  if (windowPart_.holdsWindowlessChild()) {
    plat::HWND parent = plat::GetParent(windowPart_.window());
    plat::HWND grandparent = parent ? plat::GetParent(parent) : nullptr;
    if (grandparent && plat::IsIconic(grandparent)) return;
  }
  loop::WorldLock lock(world->lockHandle(), loop::LockMode::plain);
  // For a drawable, this field carries a device context, not a window handle.
  auto dc = static_cast<plat::HDC>(description->window);
  const auto clampSize = [](uint32_t v) {
    return static_cast<int32_t>(std::min<uint32_t>(v, std::numeric_limits<int32_t>::max()));
  };
  const renderer::PixelRect rect{description->x, description->y, clampSize(description->width),
                                 clampSize(description->height)};
  // Must come before paint(), which would cover the page's pixels that are to be captured.
  if (opaqueSwitchPending_) drawer->paintDib(dc, rect);
  drawer->paint(dc, rect);
  if (opaqueSwitchPending_) {
    NPN_SetValue(browserInstance_, NPPVpluginWindowBool, boolValue(true));
    NPN_SetValue(browserInstance_, NPPVpluginTransparentBool, boolValue(false));
    // Cleared so that the switch happens once; another opaque setTransparent() call arms it again.
    opaqueSwitchPending_ = false;
  }
  world->frameConsumed();
}

void PluginInstance::printEmbedded(const NPEmbedPrint& print) {
  scene::World* world = currentWorld();
  auto dc = static_cast<plat::HDC>(print.platformPrint);
  if (!world || !dc) return;
  const NPWindow& area = print.window;
  const auto w = static_cast<int32_t>(std::min<uint32_t>(area.width, std::numeric_limits<int32_t>::max()));
  const auto h = static_cast<int32_t>(std::min<uint32_t>(area.height, std::numeric_limits<int32_t>::max()));
  loop::WorldLock lock(world->lockHandle());
  // A separate renderer leaves the size of the on-screen one alone. It is declared after the lock,
  // so it is also destroyed while the lock is held.
  renderer::SoftwareRenderer printer(world);
  printer.setTransparent(isTransparent());
  // An area of 12000 by 9000 is rendered at 600 by 450 and then stretched back over 12000 by 9000.
  // The division drops any remainder.
  printer.setSize(w / 20, h / 20);
  printer.printInto(dc, {area.x, area.y, w, h}, {0, 0, w / 20, h / 20});
}

bool PluginInstance::onSetCursor(plat::WPARAM, plat::LPARAM) {
  // Without a cursor of its own the window's class cursor takes over.
  if (!cursor().cursor) return false;
  plat::SetCursor(cursor().cursor);
  return true;
}

// Swallows the second press of a double click; the release that follows is an ordinary button-up
// message and is still delivered.
bool PluginInstance::onDoubleClick(plat::WPARAM, plat::LPARAM) { return true; }

void PluginInstance::onMouse(MouseEvent event, plat::WPARAM wParam, plat::LPARAM lParam) {
  // The message's 16-bit words, kept 16-bit through the subtraction: a
  // captured pointer left of or above the window arrives as a large unsigned
  // word and leaves as the small negative number listeners receive.
  auto x = static_cast<int16_t>(plat::LOWORD(static_cast<uintptr_t>(lParam)));
  auto y = static_cast<int16_t>(plat::HIWORD(static_cast<uintptr_t>(lParam)));
  if (mouseCaptured_ && browserWindow_) {
    // With the plug-in at x = 100, a captured pointer at 60 is delivered as -40, and a word of
    // 0xFFF6, which is -10, as -110.
    x = static_cast<int16_t>(x -
                             static_cast<int16_t>(plat::LOWORD(static_cast<uint32_t>(browserWindow_->x))));
    y = static_cast<int16_t>(y -
                             static_cast<int16_t>(plat::LOWORD(static_cast<uint32_t>(browserWindow_->y))));
  }
  // The wheel distance is the signed upper word of wParam; other mouse events report 0.
  const int32_t delta = event == MouseEvent::wheel ? plat::GET_WHEEL_DELTA_WPARAM(wParam) : 0;
  deliverMouseEvent(event, mouseKeys(wParam), x, y, delta);
}

void PluginInstance::setMouseCapture() {
  plat::HWND window = windowPart_.window();
  if (!window) return;
  plat::SetCapture(window);
  // Set only once a window has taken the capture, because onMouse() shifts coordinates on the
  // strength of this flag.
  mouseCaptured_ = true;
}

void PluginInstance::releaseMouseCapture() {
  plat::ReleaseCapture();
  // From here on onMouse() passes coordinates through unshifted.
  mouseCaptured_ = false;
}

}  // namespace kwm::host
