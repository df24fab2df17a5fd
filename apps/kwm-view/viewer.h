// kwm-view: the module hosted by the browser stand-in on a real clock, on a
// page shown in an SDL window. The page has a background and one embed
// rectangle kMargin pixels in from the window's edges; the embed is windowed
// unless asked otherwise. The window shows the page each time the module has
// painted, follows its size, and passes the mouse to the embed and the cursor
// the module chose back to the screen.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "render_job.h"

namespace kwm::view {

// The page around the embed, on every side.
inline constexpr int kMargin = 16;

struct ViewOptions {
  std::string modulePath;
  // A page script (.java, .class or .jar) started with the page, on a script
  // thread; its output goes to stderr. A script that fails is reported and the
  // world plays on. Empty: none.
  std::string script;
  // The scripting package's jar; empty: kwm22.jar beside the module.
  std::string scriptPackage;
  // A world file path or an http(s) URL.
  std::string world;
  // Embed parameters in page order, after "src" (and "Transparent" when asked).
  std::vector<std::pair<std::string, std::string>> params;
  int width = 640;
  int height = 480;
  bool windowless = false;
  // Tells the embed Transparent=true.
  bool transparent = false;
  // The page's background: a checker of white and light grey squares, or one
  // colour (0xRRGGBB).
  std::optional<uint32_t> pageColour;
  // Bytes of a local world file per NPP_Write; 0 keeps the stand-in's own size.
  uint32_t chunkBytes = 0;
  // Writes the window's picture there as PNG and ends: SECONDS after the page
  // (last) opened, and not before the embed's streams have ended and it has
  // painted since (and since the window took the size of resizeAfter).
  double screenshotAfter = -1;
  std::string screenshotPath;
  // Screenshots (the keys' and screenshotAfter's) hold the embed's rectangle
  // only, unless this keeps the page around it: the whole window.
  bool screenshotPage = false;
  // The window starts fullscreen (on the desktop's size); F11 toggles it.
  bool fullscreen = false;
  // The screenshot is written at the latest this many seconds past its time
  // (and past the reopening's), settled or not; the viewer then says what it
  // was still waiting for.
  double waitLimit = 60;
  // An http(s) transfer that brings no byte for this many seconds fails (the
  // stand-in's stall limit); 0: no limit.
  uint32_t stallSeconds = 30;
  // Where the screenshot key writes its numbered pictures.
  std::string screenshotDir = ".";
  // Closes the page and opens it again once, SECONDS after it opened and once
  // its world shows, as the reopen key does (the module gets what it saved on
  // the first visit).
  double reopenAfter = -1;
  // Resizes the window once, SECONDS after the page opened, as a user
  // dragging its edge would.
  double resizeAfter = -1;
  int resizeWidth = 0;
  int resizeHeight = 0;
  // Every call between the stand-in and the module, on err as it happens.
  bool printTrace = false;
};

// Exit codes: kwm-render's, and one of the viewer's own.
using render::kExitBadArguments;
using render::kExitCannotCreate;
using render::kExitMissingInput;
using render::kExitModuleFailed;
using render::kExitOk;
using render::kExitWorldFailed;
using render::kExitWriteFailed;
inline constexpr int kExitNoDisplay = 69;

// Runs until the window is closed (or the screenshot of screenshotAfter is
// written). Messages for the user go to out, failures to err.
int runViewer(const ViewOptions& options, std::ostream& out, std::ostream& err);

}  // namespace kwm::view
