// Pages and the embeds on them.
//
// A page has a URL (which decides what it may read, origin.h) and a top-level
// window. An embed is one plug-in instance on a page: a MIME type, a rectangle
// in the page and the element's name/value parameters in page order; its
// "src" parameter names its world stream.
//
// An embed is windowed unless the module asked for windowless mode during
// NPP_New (NPN_SetValue of NPPVpluginWindowBool with false) and the page
// allows it. A windowed embed gets a child window of the page window, which the
// module may subclass. A windowless embed draws into the page's surface (a
// device context the size of the page), gets its paint and mouse events through
// NPP_HandleEvent, and asks for repainting with NPN_InvalidateRect: all
// requests until the next pump become one paint event.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "browser/java.h"
#include "browser/origin.h"
#include "platform/gdi.h"
#include "platform/npapi.h"
#include "platform/types.h"

namespace kwm::browser {

class Browser;
class Page;
class BrowserStream;

inline constexpr const char* kKwmMimeType = "application/vnd.talvora.kwm22";

struct PageOptions {
  int width = 640;
  int height = 480;
  // False makes every embed windowed, whatever the module asks.
  bool allowWindowless = true;
  // What the page shows where nothing covers it (and under transparent embeds).
  plat::COLORREF background = plat::RGB(255, 255, 255);
  // Above 0: the background is a checkerboard of background and checkerColour
  // squares of this many pixels from the page's corner, so that what a
  // transparent embed lets through can be told from anything it draws.
  int checkerSize = 0;
  plat::COLORREF checkerColour = plat::RGB(204, 204, 204);
};

struct EmbedSpec {
  std::string mimeType = kKwmMimeType;
  int x = 8;
  int y = 8;
  int width = 320;
  int height = 240;
  std::vector<std::pair<std::string, std::string>> params;
  // The world stream's record keeps every byte the module took, so that a
  // host can tell what the module was given (a page, a picture, a cut file).
  bool keepWorldBytes = false;
};

// What became of one of an embed's streams, recorded when it finished.
struct StreamRecord {
  int id = 0;
  // The URL the module was told.
  std::string url;
  // NPN_GetURLNotify; false for the world stream.
  bool requested = false;
  // NPP_NewStream was called; false when the request failed before a stream
  // opened (refused, no such file, cannot connect) or the module refused it.
  bool opened = false;
  std::string mimeType;
  // The length the source announced; 0 when unknown.
  uint32_t length = 0;
  // The status of an http(s) answer; 0 when there is none.
  int httpStatus = 0;
  // The sum of the module's positive NPP_Write answers.
  uint64_t bytesTaken = 0;
  // What the module was told at the end (NPP_DestroyStream, NPP_URLNotify).
  NPReason reason = NPRES_DONE;
  // Why it ended other than by completing, in words; empty when it completed.
  std::string why;
  // The bytes the module took, for the world stream of an embed whose spec
  // asks to keep them; empty otherwise.
  std::vector<uint8_t> bytes;
  // Every announced byte was taken and the source said done.
  bool complete() const { return reason == NPRES_DONE && (length == 0 || bytesTaken == length); }
};

// One NPN_SetValue the module made for the embed.
struct SetValueRecord {
  NPPVariable variable;
  bool value;
  bool duringNew;  // made inside NPP_New
};

class Embed {
 public:
  Embed(Page& page, int id, int ordinal, EmbedSpec spec);
  ~Embed();
  Embed(const Embed&) = delete;
  Embed& operator=(const Embed&) = delete;

  int id() const { return id_; }
  // Position among the page's embeds, in creation order; keys its saved data.
  int ordinal() const { return ordinal_; }
  Page& page() { return page_; }
  NPP npp() { return &npp_; }
  const EmbedSpec& spec() const { return spec_; }
  bool windowless() const { return windowless_; }
  // Whether the module last reported itself transparent.
  bool transparent() const { return transparent_; }
  // The module said that the device renderer draws the embed now (the
  // module's own notice; software until it says otherwise).
  bool rendererIsDevice() const { return rendererIsDevice_; }
  const std::vector<SetValueRecord>& setValues() const { return setValues_; }
  const std::string& status() const { return status_; }
  // The window description the module was last given; type 0 before setWindow().
  const NPWindow& window() const { return window_; }
  // The child window of a windowed embed, or null.
  plat::HWND childWindow() const { return child_; }

  // NPP_SetWindow with the embed's rectangle, creating its window (or taking
  // the page's surface) on the first call. False when NPP_SetWindow failed.
  bool setWindow();
  // Moves the embed and tells the module (setWindow()).
  bool moveTo(int x, int y, int width, int height);
  // Opens the world stream named by the "src" parameter; false without one.
  bool startWorldStream();
  // A window message for the module: through NPP_HandleEvent when windowless
  // (coordinates in lParam are the plug-in's own), sent to the child window
  // otherwise. Answers what the module answered.
  plat::LRESULT sendEvent(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam);
  // Streams still open or waiting to open.
  size_t openStreams() const;
  // Paints the module has been given: paint events of a windowless embed, or
  // WM_PAINT messages the loop delivered to a windowed embed's child window.
  // A host that shows the page presents it again when this moves.
  uint64_t paints() const { return paints_; }
  // paints() when the embed's open streams last came to an end (0 before):
  // a paint counted above it came after every byte had been delivered.
  uint64_t paintsAtStreamsEnd() const { return paintsAtStreamsEnd_; }
  // The embed's finished streams, in the order they finished, since the last
  // clearStreamRecords().
  const std::vector<StreamRecord>& streamRecords() const { return records_; }
  void clearStreamRecords() { records_.clear(); }

 private:
  friend class Browser;
  friend class Page;
  friend class BrowserStream;
  friend struct NetscapeEntry;

  Browser& browser();
  // Ends every stream (NPRES_USER_BREAK), then NPP_Destroy.
  void destroy();
  void invalidate(const NPRect* rect);
  bool deliverPaint();
  // Before the loop delivers WM_PAINT to the child window of a windowed embed:
  // under a transparent one the page shows, so it is drawn into the window
  // first, as for a windowless embed, instead of the window's last frame.
  void prepareWindowPaint();
  void fillWindow();

  // The embed's plug-in object for scripts, made by its page's first script:
  // its peer stands for this embed until NPP_Destroy.
  int32_t peer_ = 0;
  JRIGlobalRef pluginObject_ = nullptr;

  Page& page_;
  int id_;
  int ordinal_;
  EmbedSpec spec_;
  NPP_t npp_{};
  std::vector<char*> argn_;
  std::vector<char*> argv_;
  bool inNew_ = false;
  bool alive_ = false;       // from NPP_New until NPP_Destroy returns
  bool destroying_ = false;  // streams are being ended for NPP_Destroy
  bool windowless_ = false;
  bool transparent_ = false;
  bool rendererIsDevice_ = false;
  std::vector<SetValueRecord> setValues_;
  std::string status_;
  NPWindow window_{};
  plat::HWND child_ = nullptr;
  bool dirty_ = false;
  plat::RECT dirtyRect_{};
  uint64_t paints_ = 0;
  uint64_t paintsAtStreamsEnd_ = 0;
  std::vector<std::unique_ptr<BrowserStream>> streams_;
  std::vector<StreamRecord> records_;
};

class Page {
 public:
  Page(Browser& browser, std::string url, PageOptions options);
  ~Page();
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  const std::string& url() const { return url_; }
  const Origin& origin() const { return origin_; }
  const PageOptions& options() const { return options_; }
  plat::HWND window() const { return window_; }
  // The surface windowless embeds draw into; created with the first of them.
  plat::HDC surface() const { return surface_; }
  Browser& browser() { return browser_; }

  // NPP_New; null when the module refused (the instance then does not exist).
  Embed* createEmbed(EmbedSpec spec);
  // createEmbed, setWindow and startWorldStream, as a browser does for an
  // embed element.
  Embed* embed(EmbedSpec spec);
  // NPP_Destroy, keeping what the module saves for the page's next visit.
  void destroyEmbed(Embed* embed);
  const std::vector<std::unique_ptr<Embed>>& embeds() const { return embeds_; }

  // A new size for the page: its window and its surface follow (the new surface
  // shows the background), every embed hears NPP_SetWindow with its new clip
  // rectangle, and windowless ones get the new surface and a paint event.
  // Embeds keep their rectangles; Embed::moveTo moves them. False for a size
  // below 1 x 1 or when the platform refuses the new surface (nothing changes).
  bool resize(int width, int height);
  // Fills area (page coordinates) of dc with the page's background; offset is
  // the page position that dc's own 0,0 shows.
  void paintBackground(plat::HDC dc, const plat::RECT& area, plat::POINT offset = {0, 0}) const;
  // What the page shows, into dc at its 0,0: the page surface with what
  // windowless embeds drew on it (the background where there is none yet),
  // and each windowed embed's child window over it. False when dc cannot be
  // drawn into.
  bool drawInto(plat::HDC dc) const;

  // Runs a page script (browser/java.h): each embed gets its plug-in object
  // (an instance of the module's Java class, its peer set), then a script
  // thread loads the script and calls its start() once per embed. Returns at
  // once; the UI thread must pump for the script's calls to be answered.
  // False, with *error, without Java, without the module's class, without an
  // embed, or while a script of the page still runs.
  bool runScript(const std::string& path, bool outputToStderr, std::string* error);
  ScriptState scriptState() const { return scriptState_.load(std::memory_order_acquire); }
  // Why the script failed; empty otherwise.
  std::string scriptError() const;
  // Pumps until start() has returned on every embed or the script failed;
  // false when the real-time limit passes first.
  bool waitForScript(std::chrono::milliseconds limit);

 private:
  friend class Browser;
  friend class Embed;
  plat::HDC ensureSurface();
  // Before the embeds go: waits (pumping) for a running script's start() to
  // end; a script still in start() after the limit is left to run on.
  void endScript();

  Browser& browser_;
  std::string url_;
  Origin origin_;
  PageOptions options_;
  plat::HWND window_ = nullptr;
  plat::HDC surface_ = nullptr;
  int nextOrdinal_ = 0;
  std::vector<std::unique_ptr<Embed>> embeds_;
  std::atomic<ScriptState> scriptState_{ScriptState::none};
  mutable std::mutex scriptMutex_;
  std::string scriptError_;
  std::thread scriptThread_;
};

}  // namespace kwm::browser
