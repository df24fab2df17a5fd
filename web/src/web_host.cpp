// The browser's side of the module in a web page: the native half of the web
// host. The page's JavaScript (web/kwm-world.js) owns the <canvas>, the network
// and the DOM; this half owns the UI thread the module runs on, which is the
// program's main thread (a worker of its own, so that it may block), and plays
// the browser there: the browser function table, the embeds, their windows or
// drawing surfaces, their streams and their paints.
//
// JavaScript reaches this half only through the kwm_web_* functions below,
// called on the page's own thread; each one posts a command to the UI thread
// and returns at once (the page's thread must never wait for the module).
// This half reaches JavaScript only through calls queued to the page's thread
// (MAIN_THREAD_ASYNC_EM_ASM), which hand over what they carry: a string or a
// frame is the page's to read and free.
#include <emscripten.h>
#include <emscripten/em_asm.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "listener_events.h"
#include "np_entry.h"
#include "platform/gdi.h"
#include "platform/npapi.h"
#include "platform/sync.h"
#include "platform/timer.h"
#include "platform/window.h"
#include "plugin_instance.h"
#include "scene/world_object.h"

namespace {

using namespace plat;

// Commands from the page, run on the UI thread in the order posted.
constexpr UINT kCommandMessage = WM_USER + 0x100;
// The windowless embeds have a paint waiting.
constexpr UINT kPaintMessage = WM_USER + 0x101;

struct WebStream {
  NPStream np{};
  std::string url;
  std::string mime;
  bool opened = false;  // NPP_NewStream has been told
  bool ended = false;   // NPP_DestroyStream has been told
  bool requested = false;
};

class WebEmbed;
void publishFrame(WebEmbed& embed, HDC dc, bool always = false);

// The module's listener events, as DOM events of the page's element.
class WebEvents final : public kwm::host::ListenerEvents {
 public:
  explicit WebEvents(int embed) : embed_(embed) {}
  void enable() override {}
  void worldStart(kwm::scene::World&) override { event("worldstart", 0, 0, 0, 0); }
  void worldComplete(kwm::scene::World&) override { event("worldcomplete", 0, 0, 0, 0); }
  void worldStop(kwm::scene::World&) override { event("worldstop", 0, 0, 0, 0); }
  void downloadReady(kwm::scene::WorldObject&, int32_t) override {}
  void downloadComplete(kwm::scene::WorldObject& item, int32_t status) override {
    // An item whose download failed reports status 0.
    if (status == 0) event("downloaderror", 0, 0, 0, 0, item.name().toUtf8());
  }
  void mouse(kwm::host::MouseEvent kind, uint32_t keys, int32_t x, int32_t y, int32_t wheel) override {
    event("worldmouse", static_cast<int>(kind), static_cast<int>(keys), x, y, {}, wheel);
  }

 private:
  void event(const char* type, int kind, int keys, int x, int y, const std::string& name = {},
             int wheel = 0) {
    char* copy = strdup(name.c_str());
    MAIN_THREAD_ASYNC_EM_ASM(
        {
          const name = UTF8ToString($7);
          _free($7);
          if (Module.kwmHost) Module.kwmHost.moduleEvent($0, UTF8ToString($1), $2, $3, $4, $5, $6, name);
        },
        embed_, type, kind, keys, x, y, wheel, copy);
  }
  int embed_;
};

class WebEmbed {
 public:
  int id = 0;
  NPP_t npp{};
  std::vector<std::string> names, values;
  std::vector<char*> argn, argv;
  std::unique_ptr<WebEvents> events;
  NPWindow window{};
  HWND child = nullptr;
  HDC surface = nullptr;
  bool windowless = false;
  bool transparent = false;
  COLORREF pageColour = RGB(255, 255, 255);
  // The element's place in the page: the module is told it (a plug-in at 0, 0
  // of its page is one the browser has not placed yet, and skips its paints)
  // and draws there, in page coordinates, which the surface's origin maps to
  // its own first pixel.
  int x = 0, y = 0;
  int width = 0, height = 0;
  bool dirty = false;
  RECT dirtyRect{};
  // A frame the page has not taken yet; the next one waits for it.
  bool frameOut = false;
  bool framePending = false;
  std::map<int, WebStream> streams;
  int nextRequest = -1;  // requested streams count down, the page's count up
  bool alive = false;
};

NPPluginFuncs gPlugin{};
NPNetscapeFuncs gBrowser{};
HWND gHostWindow = nullptr;  // the page: parent of windowed embeds, target of commands
std::map<int, std::unique_ptr<WebEmbed>> gEmbeds;

WebEmbed* embedOf(NPP npp) { return npp ? static_cast<WebEmbed*>(npp->ndata) : nullptr; }
WebEmbed* embedById(int id) {
  auto it = gEmbeds.find(id);
  return it == gEmbeds.end() || !it->second->alive ? nullptr : it->second.get();
}

// ---- frames to the page ----

// Copies the embed's surface into a new buffer of RGBA rows, top row first,
// which the page reads out of shared memory into its canvas and frees. One
// frame is out at a time: later paints wait for the page to take it.
void publishFrame(WebEmbed& embed, HDC dc, bool always) {
  if (embed.frameOut && !always) {
    embed.framePending = true;
    return;
  }
  SurfaceView view{};
  if (!dc || !getSurfaceView(dc, &view) || view.width <= 0 || view.height <= 0) return;
  const int w = std::min(view.width, embed.width), h = std::min(view.height, embed.height);
  if (w <= 0 || h <= 0) return;
  auto* rgba = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * h * 4));
  if (!rgba) return;
  for (int y = 0; y < h; ++y) {
    const uint8_t* in = view.pixels + static_cast<ptrdiff_t>(y) * view.stride;
    uint8_t* out = rgba + static_cast<size_t>(y) * w * 4;
    for (int x = 0; x < w; ++x, in += 4, out += 4) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      out[3] = 255;  // the surface's fourth byte is no opacity (the page shows under a transparent embed)
    }
  }
  embed.frameOut = true;
  embed.framePending = false;
  MAIN_THREAD_ASYNC_EM_ASM(
      {
        const data = HEAPU8.slice($1, $1 + $2 * $3 * 4);
        _free($1);
        if (Module.kwmHost) Module.kwmHost.frame($0, data, $2, $3);
      },
      embed.id, rgba, w, h);
}

void fillPage(WebEmbed& embed, HDC dc, const RECT& area) {
  HBRUSH brush = CreateSolidBrush(embed.pageColour);
  FillRect(dc, &area, brush);
  DeleteObject(brush);
}

void deliverPaint(WebEmbed& embed) {
  if (!embed.dirty || !embed.alive || !embed.windowless || !embed.surface) return;
  embed.dirty = false;
  RECT area = embed.dirtyRect;
  // Under a transparent plug-in the page shows: it is drawn first.
  if (embed.transparent) fillPage(embed, embed.surface, area);
  NPEvent event{static_cast<uint16_t>(WM_PAINT), reinterpret_cast<uintptr_t>(embed.surface),
                reinterpret_cast<uintptr_t>(&area)};
  gPlugin.event(&embed.npp, &event);
  publishFrame(embed, embed.surface);
}

// ---- the browser function table ----

void invalidate(WebEmbed& embed, const NPRect* rect) {
  if (!embed.windowless) {
    if (!embed.child) return;
    if (rect) {
      RECT area{rect->left, rect->top, rect->right, rect->bottom};
      InvalidateRect(embed.child, &area, FALSE);
    } else {
      InvalidateRect(embed.child, nullptr, FALSE);
    }
    return;
  }
  // In page coordinates, within the plug-in's area.
  RECT area{embed.x, embed.y, embed.x + embed.width, embed.y + embed.height};
  if (rect) {
    area =
        RECT{std::max<LONG>(area.left, embed.x + rect->left), std::max<LONG>(area.top, embed.y + rect->top),
             std::min<LONG>(area.right, embed.x + rect->right),
             std::min<LONG>(area.bottom, embed.y + rect->bottom)};
    if (area.left >= area.right || area.top >= area.bottom) return;
  }
  if (embed.dirty) {
    embed.dirtyRect =
        RECT{std::min(embed.dirtyRect.left, area.left), std::min(embed.dirtyRect.top, area.top),
             std::max(embed.dirtyRect.right, area.right), std::max(embed.dirtyRect.bottom, area.bottom)};
  } else {
    embed.dirtyRect = area;
    embed.dirty = true;
    PostMessageA(gHostWindow, kPaintMessage, static_cast<WPARAM>(embed.id), 0);
  }
}

NPError npnGetURLNotify(NPP npp, const char* url, const char* target, void* notifyData) {
  WebEmbed* embed = embedOf(npp);
  if (!embed) return NPERR_INVALID_INSTANCE_ERROR;
  if (!url) return NPERR_INVALID_URL;
  // Only streams to the plug-in: a browser window target would open a page.
  if (target) return NPERR_GENERIC_ERROR;
  const int request = embed->nextRequest--;
  WebStream& s = embed->streams[request];
  s.url = url;
  s.requested = true;
  s.np.notifyData = notifyData;
  char* copy = strdup(url);
  MAIN_THREAD_ASYNC_EM_ASM(
      {
        const url = UTF8ToString($2);
        _free($2);
        if (Module.kwmHost) Module.kwmHost.requestUrl($0, $1, url);
      },
      embed->id, request, copy);
  return NPERR_NO_ERROR;
}

void endStream(WebEmbed& embed, int id, NPReason reason);

NPError npnDestroyStream(NPP npp, NPStream* stream, NPReason reason) {
  WebEmbed* embed = embedOf(npp);
  if (!embed) return NPERR_INVALID_INSTANCE_ERROR;
  for (auto& [id, s] : embed->streams) {
    if (&s.np != stream || s.ended) continue;
    const int which = id;
    MAIN_THREAD_ASYNC_EM_ASM(
        {
          if (Module.kwmHost) Module.kwmHost.cancelStream($0, $1);
        },
        embed->id, which);
    endStream(*embed, which, reason);
    return NPERR_NO_ERROR;
  }
  return NPERR_INVALID_PARAM;
}

NPError npnGetValue(NPP npp, NPNVariable variable, void* value) {
  if (!value) return NPERR_INVALID_PARAM;
  switch (variable) {
    case NPNVnetscapeWindow:
      if (!embedOf(npp)) return NPERR_INVALID_INSTANCE_ERROR;
      *static_cast<void**>(value) = gHostWindow;
      return NPERR_NO_ERROR;
    case NPNVjavascriptEnabledBool:
      *static_cast<NPBool*>(value) = 1;
      return NPERR_NO_ERROR;
    case NPNVasdEnabledBool:
    case NPNVisOfflineBool:
      *static_cast<NPBool*>(value) = 0;
      return NPERR_NO_ERROR;
    case NPNVxDisplay:
    case NPNVxtAppContext:
      return NPERR_GENERIC_ERROR;
  }
  return NPERR_GENERIC_ERROR;
}

NPError npnSetValue(NPP npp, NPPVariable variable, void* value) {
  WebEmbed* embed = embedOf(npp);
  if (!embed) return NPERR_INVALID_INSTANCE_ERROR;
  switch (variable) {
    case NPPVpluginWindowBool:
      // Only before the first window: a plug-in chooses its kind in NPP_New.
      if (!embed->window.window) embed->windowless = value == nullptr;
      return NPERR_NO_ERROR;
    case NPPVpluginTransparentBool:
      embed->transparent = value != nullptr;
      if (embed->windowless) invalidate(*embed, nullptr);
      return NPERR_NO_ERROR;
    case NPPVpluginNameString:
    case NPPVpluginDescriptionString:
    // Always the software renderer here: no device to report.
    case NPPVkwmRendererIsDeviceBool:
      return NPERR_GENERIC_ERROR;
  }
  return NPERR_GENERIC_ERROR;
}

void npnInvalidateRect(NPP npp, NPRect* rect) {
  if (WebEmbed* embed = embedOf(npp)) invalidate(*embed, rect);
}
void npnInvalidateRegion(NPP npp, NPRegion) {
  if (WebEmbed* embed = embedOf(npp)) invalidate(*embed, nullptr);
}
void npnForceRedraw(NPP npp) {
  if (WebEmbed* embed = embedOf(npp)) {
    invalidate(*embed, nullptr);
    deliverPaint(*embed);
  }
}

NPError npnGetURL(NPP, const char*, const char*) { return NPERR_GENERIC_ERROR; }
NPError npnPostURL(NPP, const char*, const char*, uint32_t, const char*, NPBool) {
  return NPERR_GENERIC_ERROR;
}
NPError npnPostURLNotify(NPP, const char*, const char*, uint32_t, const char*, NPBool, void*) {
  return NPERR_GENERIC_ERROR;
}
NPError npnRequestRead(NPStream*, NPByteRange*) { return NPERR_GENERIC_ERROR; }
NPError npnNewStream(NPP, NPMIMEType, const char*, NPStream**) { return NPERR_GENERIC_ERROR; }
int32_t npnWrite(NPP, NPStream*, int32_t, void*) { return -1; }
void npnStatus(NPP, const char*) {}
const char* npnUserAgent(NPP) { return "kwm22-web/1.0"; }
void* npnMemAlloc(uint32_t size) { return std::malloc(size ? size : 1); }
void npnMemFree(void* block) { std::free(block); }
uint32_t npnMemFlush(uint32_t) { return 0; }
void npnReloadPlugins(NPBool) {}
// No Java in a web page: scripts reach the module through its element.
JRIEnv* npnGetJavaEnv() { return nullptr; }
jref npnGetJavaPeer(NPP) { return nullptr; }

void fillBrowserFuncs() {
  gBrowser.size = sizeof gBrowser;
  gBrowser.version = (NP_VERSION_MAJOR << 8) | NP_VERSION_MINOR;
  gBrowser.geturl = npnGetURL;
  gBrowser.posturl = npnPostURL;
  gBrowser.requestread = npnRequestRead;
  gBrowser.newstream = npnNewStream;
  gBrowser.write = npnWrite;
  gBrowser.destroystream = npnDestroyStream;
  gBrowser.status = npnStatus;
  gBrowser.uagent = npnUserAgent;
  gBrowser.memalloc = npnMemAlloc;
  gBrowser.memfree = npnMemFree;
  gBrowser.memflush = npnMemFlush;
  gBrowser.reloadplugins = npnReloadPlugins;
  gBrowser.getJavaEnv = npnGetJavaEnv;
  gBrowser.getJavaPeer = npnGetJavaPeer;
  gBrowser.geturlnotify = npnGetURLNotify;
  gBrowser.posturlnotify = npnPostURLNotify;
  gBrowser.getvalue = npnGetValue;
  gBrowser.setvalue = npnSetValue;
  gBrowser.invalidaterect = npnInvalidateRect;
  gBrowser.invalidateregion = npnInvalidateRegion;
  gBrowser.forceredraw = npnForceRedraw;
}

// ---- streams ----

void openStream(WebEmbed& embed, int id, const std::string& url, const std::string& mime, uint32_t size) {
  WebStream& s = embed.streams[id];
  if (s.opened) return;
  s.url = url;
  s.mime = mime;
  s.np.url = s.url.c_str();
  s.np.end = size;
  s.np.ndata = &embed;
  s.opened = true;
  uint16_t type = NP_NORMAL;
  std::vector<char> mimeType(s.mime.begin(), s.mime.end());
  mimeType.push_back('\0');
  const NPError error = gPlugin.newstream(&embed.npp, mimeType.data(), &s.np, 0, &type);
  if (error != NPERR_NO_ERROR) {
    s.ended = true;
    if (s.requested && gPlugin.urlnotify)
      gPlugin.urlnotify(&embed.npp, s.url.c_str(), NPRES_NETWORK_ERR, s.np.notifyData);
    embed.streams.erase(id);
  }
}

void writeStream(WebEmbed& embed, int id, uint8_t* bytes, int32_t count) {
  auto it = embed.streams.find(id);
  if (it == embed.streams.end() || !it->second.opened || it->second.ended) return;
  int32_t offset = 0;
  while (offset < count) {
    auto found = embed.streams.find(id);  // the module may end the stream from a write
    if (found == embed.streams.end() || found->second.ended) return;
    int32_t ready = gPlugin.writeready(&embed.npp, &found->second.np);
    if (ready <= 0) ready = count - offset;
    const int32_t n = std::min(ready, count - offset);
    const int32_t taken = gPlugin.write(&embed.npp, &found->second.np, offset, n, bytes + offset);
    if (taken < 0) {
      endStream(embed, id, NPRES_NETWORK_ERR);
      return;
    }
    offset += n;
  }
}

// Ends a stream the page or the module is done with: NPP_DestroyStream when it
// was opened, then NPP_URLNotify for a requested one, which frees its notify data.
void endStream(WebEmbed& embed, int id, NPReason reason) {
  auto it = embed.streams.find(id);
  if (it == embed.streams.end() || it->second.ended) return;
  WebStream& s = it->second;
  s.ended = true;
  if (s.opened) gPlugin.destroystream(&embed.npp, &s.np, reason);
  if (s.requested && gPlugin.urlnotify) gPlugin.urlnotify(&embed.npp, s.url.c_str(), reason, s.np.notifyData);
  embed.streams.erase(id);
}

// ---- embeds ----

void setWindow(WebEmbed& embed) {
  const bool first = !embed.window.window;
  if (first) {
    if (embed.windowless) {
      embed.surface = createSurfaceDC(std::max(embed.width, 1), std::max(embed.height, 1), 32, DT_RASDISPLAY);
      embed.window.window = embed.surface;
      embed.window.type = NPWindowTypeDrawable;
    } else {
      embed.child = CreateWindowExA(0, "kwm.web.embed", "", WS_CHILD | WS_VISIBLE, 0, 0, embed.width,
                                    embed.height, gHostWindow, nullptr, nullptr, nullptr);
      embed.window.window = embed.child;
      embed.window.type = NPWindowTypeWindow;
    }
    if (!embed.window.window) return;
  } else if (embed.windowless) {
    // A new surface of the new size; the module is told in the same call.
    HDC old = embed.surface;
    embed.surface = createSurfaceDC(std::max(embed.width, 1), std::max(embed.height, 1), 32, DT_RASDISPLAY);
    SetViewportOrgEx(embed.surface, -embed.x, -embed.y, nullptr);
    embed.window.window = embed.surface;
    embed.window.x = embed.x;
    embed.window.y = embed.y;
    embed.window.width = static_cast<uint32_t>(embed.width);
    embed.window.height = static_cast<uint32_t>(embed.height);
    gPlugin.setwindow(&embed.npp, &embed.window);
    if (old) DeleteDC(old);
  } else if (embed.child) {
    MoveWindow(embed.child, 0, 0, embed.width, embed.height, TRUE);
  }
  if (embed.surface) SetViewportOrgEx(embed.surface, -embed.x, -embed.y, nullptr);
  embed.window.x = embed.x;
  embed.window.y = embed.y;
  embed.window.width = static_cast<uint32_t>(embed.width);
  embed.window.height = static_cast<uint32_t>(embed.height);
  auto coordinate = [](int v) { return static_cast<uint16_t>(std::clamp(v, 0, 65535)); };
  embed.window.clipRect = NPRect{coordinate(embed.y), coordinate(embed.x), coordinate(embed.y + embed.height),
                                 coordinate(embed.x + embed.width)};
  if (first || !embed.windowless) gPlugin.setwindow(&embed.npp, &embed.window);
  if (embed.windowless) invalidate(embed, nullptr);
}

void createEmbed(int id, int x, int y, int width, int height, COLORREF pageColour,
                 std::vector<std::string> names, std::vector<std::string> values,
                 std::vector<uint8_t> saved) {
  if (gEmbeds.count(id)) return;
  auto embed = std::make_unique<WebEmbed>();
  WebEmbed& e = *embed;
  e.id = id;
  e.x = std::clamp(x, -32768, 32767);
  e.y = std::clamp(y, -32768, 32767);
  e.width = std::clamp(width, 0, 8192);
  e.height = std::clamp(height, 0, 8192);
  e.pageColour = pageColour;
  e.names = std::move(names);
  e.values = std::move(values);
  for (size_t i = 0; i < e.names.size(); ++i) {
    e.argn.push_back(e.names[i].data());
    e.argv.push_back(e.values[i].data());
  }
  e.npp.ndata = &e;
  gEmbeds[id] = std::move(embed);
  // Saved data is the module's once given: it frees the buffer with NPN_MemFree.
  NPSavedData* savedData = nullptr;
  NPSavedData record{};
  if (!saved.empty()) {
    record.len = static_cast<int32_t>(saved.size());
    record.buf = npnMemAlloc(static_cast<uint32_t>(saved.size()));
    std::memcpy(record.buf, saved.data(), saved.size());
    savedData = &record;
  }
  char mime[] = "application/vnd.talvora.kwm22";
  const NPError error = gPlugin.newp(mime, &e.npp, NP_EMBED, static_cast<int16_t>(e.argn.size()),
                                     e.argn.data(), e.argv.data(), savedData);
  if (error != NPERR_NO_ERROR) {
    gEmbeds.erase(id);
    MAIN_THREAD_ASYNC_EM_ASM(
        {
          if (Module.kwmHost) Module.kwmHost.moduleEvent($0, "embederror", $1, 0, 0, 0, 0, "");
        },
        id, static_cast<int>(error));
    return;
  }
  e.alive = true;
  e.events = std::make_unique<WebEvents>(id);
  if (auto* plugin = kwm::host::pluginInstanceOf(&e.npp)) plugin->setListenerEvents(e.events.get());
  setWindow(e);
}

void destroyEmbed(int id) {
  WebEmbed* e = embedById(id);
  if (!e) return;
  // A browser ends an instance's streams before the instance.
  std::vector<int> open;
  for (auto& [streamId, s] : e->streams) open.push_back(streamId);
  for (int streamId : open) endStream(*e, streamId, NPRES_USER_BREAK);
  NPSavedData* saved = nullptr;
  if (auto* plugin = kwm::host::pluginInstanceOf(&e->npp)) plugin->setListenerEvents(nullptr);
  gPlugin.destroy(&e->npp, &saved);
  e->alive = false;
  // The saved state goes to the page, which keeps it for the next visit.
  uint8_t* bytes = nullptr;
  int32_t length = 0;
  if (saved) {
    if (saved->buf && saved->len > 0) {
      bytes = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(saved->len)));
      if (bytes) {
        std::memcpy(bytes, saved->buf, static_cast<size_t>(saved->len));
        length = saved->len;
      }
    }
    npnMemFree(saved->buf);
    npnMemFree(saved);
  }
  MAIN_THREAD_ASYNC_EM_ASM(
      {
        if (Module.kwmHost)
          Module.kwmHost.destroyed($0, $1, $2);
        else
          _free($1);
      },
      id, bytes, length);
  if (e->child) DestroyWindow(e->child);
  if (e->surface) DeleteDC(e->surface);
  gEmbeds.erase(id);
}

// ---- commands from the page ----

struct Command {
  enum class Kind { create, destroy, resize, open, write, end, mouse, frameTaken, pageColour, clock, settle };
  Kind kind = Kind::create;
  int embed = 0;
  int stream = 0;
  int a = 0, b = 0, c = 0, x = 0, y = 0;
  std::string url, mime;
  std::vector<std::string> names, values;
  std::vector<uint8_t> bytes;
};

Command* newCommand(Command::Kind kind) {
  auto* c = new Command;
  c->kind = kind;
  return c;
}

void post(Command* command) {
  if (!PostMessageA(gHostWindow, kCommandMessage, 0, reinterpret_cast<LPARAM>(command))) delete command;
}

// Waits until every thread of the module is idle and no message is left (at
// most limitMs of real time), running messages and paints meanwhile: the
// module has then drawn all it will draw until something changes.
bool settle(DWORD limitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    if (left <= 0) return false;
    const DWORD answer = waitForThreadsIdle(static_cast<DWORD>(left), QS_ALLINPUT);
    if (answer == WAIT_TIMEOUT) return false;
    MSG message;
    if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(message.wParam));
        return false;
      }
      TranslateMessage(&message);
      DispatchMessageA(&message);
      continue;
    }
    if (answer == WAIT_OBJECT_0) return true;
  }
}

void run(Command& c) {
  if (c.kind == Command::Kind::clock) {
    useVirtualClock(c.a != 0);
    return;
  }
  if (c.kind == Command::Kind::create) {
    createEmbed(c.embed, c.x, c.y, c.a, c.b, static_cast<COLORREF>(c.c), std::move(c.names),
                std::move(c.values), std::move(c.bytes));
    return;
  }
  WebEmbed* e = embedById(c.embed);
  if (!e) return;
  switch (c.kind) {
    case Command::Kind::create:
    case Command::Kind::clock:
      break;
    case Command::Kind::settle: {
      // The clock moves first (a virtual one jumps: whatever it starts reads
      // the new time), then the module settles and its picture goes out.
      if (c.a > 0 && isVirtualClock()) jumpVirtualClock(static_cast<DWORD>(c.a));
      const bool settled = settle(static_cast<DWORD>(std::max(c.b, 1)));
      if (WebEmbed* still = embedById(c.embed)) {
        deliverPaint(*still);
        publishFrame(*still, still->windowless ? still->surface : GetDC(still->child), true);
        MAIN_THREAD_ASYNC_EM_ASM(
            {
              if (Module.kwmHost) Module.kwmHost.moduleEvent($0, "settled", $1, $2, $3, 0, 0, "");
            },
            c.embed, settled ? 1 : 0, static_cast<int>(timeGetTime()), isVirtualClock() ? 1 : 0);
      }
      break;
    }
    case Command::Kind::destroy:
      destroyEmbed(c.embed);
      break;
    case Command::Kind::resize:
      e->x = std::clamp(c.x, -32768, 32767);
      e->y = std::clamp(c.y, -32768, 32767);
      e->width = std::clamp(c.a, 0, 8192);
      e->height = std::clamp(c.b, 0, 8192);
      setWindow(*e);
      break;
    case Command::Kind::open:
      openStream(*e, c.stream, c.url, c.mime, static_cast<uint32_t>(c.a));
      break;
    case Command::Kind::write:
      writeStream(*e, c.stream, c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
      break;
    case Command::Kind::end:
      endStream(*e, c.stream, static_cast<NPReason>(c.a));
      break;
    case Command::Kind::mouse:
      if (e->windowless) {
        NPEvent event{static_cast<uint16_t>(c.a), static_cast<uintptr_t>(c.b), static_cast<uintptr_t>(c.c)};
        gPlugin.event(&e->npp, &event);
      } else if (e->child) {
        SendMessageA(e->child, static_cast<UINT>(c.a), static_cast<WPARAM>(c.b), static_cast<LPARAM>(c.c));
      }
      break;
    case Command::Kind::frameTaken:
      e->frameOut = false;
      if (e->framePending) publishFrame(*e, e->windowless ? e->surface : GetDC(e->child));
      break;
    case Command::Kind::pageColour:
      e->pageColour = static_cast<COLORREF>(c.a);
      if (e->transparent) invalidate(*e, nullptr);
      break;
  }
}

LRESULT hostProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kCommandMessage) {
    std::unique_ptr<Command> command(reinterpret_cast<Command*>(lParam));
    run(*command);
    return 0;
  }
  if (message == kPaintMessage) {
    if (WebEmbed* e = embedById(static_cast<int>(wParam))) deliverPaint(*e);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT embedProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

std::vector<std::string> splitList(const char* text, int count) {
  // count strings, each ended by a 0.
  std::vector<std::string> out;
  for (int i = 0; i < count && text; ++i) {
    out.emplace_back(text);
    text += out.back().size() + 1;
  }
  return out;
}

}  // namespace

extern "C" {

// The page's calls. Strings and byte blocks are the caller's: each call copies
// what it needs before it returns.

EMSCRIPTEN_KEEPALIVE void kwm_web_create(int embed, int x, int y, int width, int height, int pageColour,
                                         const char* names, const char* values, int count,
                                         const uint8_t* saved, int savedLength) {
  auto* c = newCommand(Command::Kind::create);
  c->embed = embed;
  c->x = x;
  c->y = y;
  c->a = width;
  c->b = height;
  c->c = pageColour;
  c->names = splitList(names, count);
  c->values = splitList(values, count);
  if (c->values.size() != c->names.size()) c->values.resize(c->names.size());
  if (saved && savedLength > 0) c->bytes.assign(saved, saved + savedLength);
  post(c);
}

EMSCRIPTEN_KEEPALIVE void kwm_web_destroy(int embed) {
  auto* c = newCommand(Command::Kind::destroy);
  c->embed = embed;
  post(c);
}

EMSCRIPTEN_KEEPALIVE void kwm_web_resize(int embed, int x, int y, int width, int height) {
  auto* c = newCommand(Command::Kind::resize);
  c->embed = embed;
  c->x = x;
  c->y = y;
  c->a = width;
  c->b = height;
  post(c);
}

EMSCRIPTEN_KEEPALIVE void kwm_web_page_colour(int embed, int colour) {
  auto* c = newCommand(Command::Kind::pageColour);
  c->embed = embed;
  c->a = colour;
  post(c);
}

// stream: the page's own number for the world stream (0 and up), or the
// number a URL request was given (below 0).
EMSCRIPTEN_KEEPALIVE void kwm_web_stream_open(int embed, int stream, const char* url, const char* mime,
                                              int size) {
  auto* c = newCommand(Command::Kind::open);
  c->embed = embed;
  c->stream = stream;
  c->url = url ? url : "";
  c->mime = mime ? mime : "";
  c->a = size;
  post(c);
}

EMSCRIPTEN_KEEPALIVE void kwm_web_stream_write(int embed, int stream, const uint8_t* bytes, int count) {
  if (!bytes || count <= 0) return;
  auto* c = newCommand(Command::Kind::write);
  c->embed = embed;
  c->stream = stream;
  c->bytes.assign(bytes, bytes + count);
  post(c);
}

EMSCRIPTEN_KEEPALIVE void kwm_web_stream_end(int embed, int stream, int reason) {
  auto* c = newCommand(Command::Kind::end);
  c->embed = embed;
  c->stream = stream;
  c->a = reason;
  post(c);
}

// A window message number with its packed parameters (MK_* keys, MAKELPARAM).
EMSCRIPTEN_KEEPALIVE void kwm_web_mouse(int embed, int message, int wParam, int lParam) {
  if (message < static_cast<int>(WM_MOUSEMOVE) || message > static_cast<int>(WM_MOUSEWHEEL)) return;
  auto* c = newCommand(Command::Kind::mouse);
  c->embed = embed;
  c->a = message;
  c->b = wParam;
  c->c = lParam;
  post(c);
}

// The process clock: virtual (on) or real. Asked before the first embed, so
// that a world's time can be set exactly (tests, pictures to compare).
EMSCRIPTEN_KEEPALIVE void kwm_web_virtual_clock(int on) {
  auto* c = newCommand(Command::Kind::clock);
  c->a = on;
  post(c);
}

// Moves a virtual clock forward by jumpMs, lets the module settle (for at most
// limitMs), then sends the embed's picture and a "settled" event.
EMSCRIPTEN_KEEPALIVE void kwm_web_settle(int embed, int jumpMs, int limitMs) {
  auto* c = newCommand(Command::Kind::settle);
  c->embed = embed;
  c->a = jumpMs;
  c->b = limitMs;
  post(c);
}

EMSCRIPTEN_KEEPALIVE void kwm_web_frame_taken(int embed) {
  auto* c = newCommand(Command::Kind::frameTaken);
  c->embed = embed;
  post(c);
}

}  // extern "C"

// The UI thread: the browser's message loop, until the page goes.
int main() {
  WNDCLASSEXA host{};
  host.cbSize = sizeof host;
  host.lpfnWndProc = hostProcedure;
  host.lpszClassName = "kwm.web.page";
  RegisterClassExA(&host);
  WNDCLASSEXA embed{};
  embed.cbSize = sizeof embed;
  embed.lpfnWndProc = embedProcedure;
  embed.lpszClassName = "kwm.web.embed";
  RegisterClassExA(&embed);
  gHostWindow =
      CreateWindowExA(0, "kwm.web.page", "", 0, 0, 0, 8192, 8192, nullptr, nullptr, nullptr, nullptr);
  gPlugin.size = sizeof gPlugin;
  fillBrowserFuncs();
  if (!gHostWindow || NP_GetEntryPoints(&gPlugin) != NPERR_NO_ERROR ||
      NP_Initialize(&gBrowser) != NPERR_NO_ERROR) {
    MAIN_THREAD_ASYNC_EM_ASM({
      if (Module.kwmHost) Module.kwmHost.failed();
    });
    return 1;
  }
  MAIN_THREAD_ASYNC_EM_ASM({
    if (Module.kwmHost) Module.kwmHost.ready();
  });
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
    // A windowed embed's picture is its window's surface once it has painted.
    if (message.message == WM_PAINT) {
      for (auto& [id, e] : gEmbeds)
        if (e->alive && e->child == message.hwnd) publishFrame(*e, GetDC(e->child));
    }
  }
  NP_Shutdown();
  return 0;
}
