// One run of kwm-render: the module hosted by the browser stand-in, one page
// with one embed, on the virtual clock. With an output it is a headless
// renderer: the embed paints into the page's offscreen surface and its
// rectangle is written as PNG at the asked world times. Without one it plays
// a stretch of virtual time for the trace of what passed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "output.h"

namespace kwm::browser {
class Browser;
}

namespace kwm::render {

struct RenderJob {
  std::string modulePath;
  // Embed parameters in page order, after "src" when a world is given.
  std::vector<std::pair<std::string, std::string>> params;
  bool windowed = false;
  // The world file streamed to the embed; none when empty; "-" reads it
  // from stdin (the page is then the current directory).
  std::string world;
  uint32_t durationMs = 500;
  // Bytes of a local file per NPP_Write; 0 keeps the stand-in's own size.
  uint32_t chunkBytes = 0;
  int width = 640;
  int height = 480;
  bool printTrace = false;

  // The picture file; "-" is stdout; "{n}" (or "{n:04}", zero-padded) is
  // replaced by the frame number (from 0) of a sequence of pictures; a video
  // or GIF holds the whole sequence. Empty: no pictures, a trace run.
  std::string output;
  // The pictures' format (from the output's extension) and JPEG quality.
  Encoding encoding;
  // A reference image the (single) picture is compared with: the run fails
  // with kExitDiffers, and writes the map of the difference to refDiff,
  // when the root mean square difference exceeds refThreshold.
  std::string reference;
  double refThreshold = 1.0;
  std::string refDiff;
  // The colour shown where the world draws nothing (the page's white
  // otherwise): the embed is transparent and painted over it; a world's own
  // background covers it as it covers the page.
  std::optional<uint32_t> background;  // 0xRRGGBB
  // The view in place of the world camera's, as the embed's "CameraPosition",
  // "CameraTarget", "CameraUp" ("x,y,z") and "CameraFov" (degrees) parameters.
  std::string cameraPosition, cameraTarget, cameraUp, cameraFov;
  // --quiet: only failures on err; --verbose: each step of the run too.
  bool quiet = false;
  bool verbose = false;
  // The run's figures as a JSON object to this file ("-": stdout, or stderr
  // when the picture goes to stdout); none when empty.
  std::string statsJson;
  // World time of the first picture, in seconds from the world's start;
  // negative: the first frame after the start.
  double timeSeconds = -1;
  uint32_t frames = 1;
  double fps = 25;
  // A sequence that turns the view once round the scene's middle (about the
  // up axis, against the clock seen from above) over its pictures; 0: none.
  double turntableSeconds = 0;
  // PNG with alpha: the page shows through where the world does not draw.
  bool transparent = false;
  bool printStats = false;
  // The depth the stand-in's screen reports (8, 16 or 32): on 8 and 16 bits
  // the module quantises (and, unless it is told otherwise, dithers) its
  // frames for that screen.
  int screenDepth = 32;
  // The module's renderer: 2 x 2 supersampling, and dithering on 8- and
  // 16-bit screens (its own default), passed as the embed's "Antialiased" and
  // "Dithered" parameters.
  bool antialias = false;
  bool dither = true;
  // The renderer asked for once the world starts, as the embed's
  // "RendererFeatures": "software" (0x1) or "device" (0x4, the device
  // renderer wherever a device offers it); empty: the world's own request.
  std::string renderer;
  // Bytes per second of virtual time in which a local world file is streamed;
  // 0 streams it at once. When slow, picture times count from the stream's
  // start (the progress world shows until the world starts), and the embed
  // is told the file's size as its "DownloadSize" unless a --param says so.
  uint32_t streamRate = 0;
  // A line on err showing how far a sequence is, redrawn per picture, or, for
  // one picture of a world streamed at a rate, how much of it has arrived.
  bool showProgress = false;
  // An http(s) world or download that brings no byte for this many seconds
  // fails (the stand-in's stall limit), as does any stream of the world that
  // brings nothing for that long while the run waits for it; 0: no limit.
  uint32_t stallSeconds = 30;
  // A world that fails to load is not an error: its pictures (the module's
  // error display) are kept and the run ends with kExitOk.
  bool allowError = false;
  // A page script (.java, .class or .jar) run once the world has settled and
  // before the clock moves; its start() returns before the first picture, and
  // its output goes to err. Empty: none.
  std::string script;
  // The scripting package's jar for the script's VM; empty: kwm22.jar beside
  // the module.
  std::string scriptPackage;
  // Mouse input given to the embed, in order, once the world (and the
  // script) have settled and before the clock moves; each is answered, and
  // what it changed settles, before the next. Coordinates are the view's.
  struct MouseInput {
    enum class Kind { move, down, up, click } kind = Kind::move;
    int x = 0;
    int y = 0;
  };
  std::vector<MouseInput> mouse;
  // Called with the stand-in before it loads the module (tests change the
  // trace's wording with it).
  std::function<void(browser::Browser&)> prepare;
};

enum ExitCode : int {
  kExitOk = 0,
  kExitModuleFailed = 1,
  kExitBadArguments = 2,
  // The picture differs from the reference by more than the threshold.
  kExitDiffers = 3,
  kExitWorldFailed = 65,
  kExitMissingInput = 66,
  kExitCannotCreate = 73,
  kExitWriteFailed = 74,
  // The page script did not compile or load, or its start() threw.
  kExitScriptFailed = 70,
};

// Runs the job: the trace (or, for -o -, the picture) goes to out, failures
// and statistics to err.
int runJob(const RenderJob& job, std::ostream& out, std::ostream& err);

// libkwm22.so in the lib directory beside the executable's bin directory.
std::string defaultModulePath();

}  // namespace kwm::render
