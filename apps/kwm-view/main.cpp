// kwm-view WORLD [--windowless] [--transparent] [--size WxH] [--param NAME=VALUE ...]
//          [--page-colour RRGGBB] [--chunk BYTES] [--module PATH] [--trace]
//          [--screenshot-after SECONDS FILE] [--reopen-after SECONDS] [--resize-after SECONDS WxH]
//          [--screenshot-dir DIR] [--screenshot-page] [--fullscreen]
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "pack.h"
#include "render_job.h"
#include "viewer.h"

// Under the leak checker: SDL's system libraries keep blocks of their own to
// the end of the process; our leaks are still reported.
#if defined(__SANITIZE_ADDRESS__)
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  // LeakSanitizer finds this hook by its name, hence the C linkage and the visible, used symbol;
  // reports whose stack touches the named library are dropped.
  return "leak:libdbus-1.so\n";
}
#endif

namespace {

// Reads "WxH" with both sides from least to 8192, and leaves the outputs alone on failure. Exactly
// three conversions must succeed: "640x480" gives 640, 'x' and 480, while "640x480p" also fills
// rest, makes four and is refused.
bool parseSize(const std::string& text, int least, int* width, int* height) {
  int w = 0, h = 0;
  char x = 0, rest = 0;
  if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X') || w < least ||
      h < least || w > 8192 || h > 8192)
    return false;
  *width = w;
  *height = h;
  return true;
}

// Accepts a plain number from 0 to 86400 that takes up the whole text, so "2.5" passes and "2.5s"
// or an empty text does not. The range test is written as a negated "inside" because comparisons
// with NaN are false, which refuses NaN too.
bool parseSeconds(const std::string& text, double* seconds) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || !(value >= 0 && value <= 24.0 * 3600.0)) return false;
  *seconds = value;
  return true;
}

}  // namespace

// Parses the command line into options, partly straight into its fields and partly into local
// strings that are checked once parsing is done. Bad arguments end with kExitBadArguments and a
// failed import with kExitWorldFailed; otherwise the viewer's own result is the exit code.
int main(int argc, char** argv) {
  using namespace kwm::view;
  ViewOptions options;
  // Set before the options are declared, because the help text of --module quotes it as the
  // default.
  options.modulePath = kwm::render::defaultModulePath();
  std::vector<std::string> params;
  // Held as text so that the default and a given size go through the same parseSize call below.
  std::string size = "640x480";
  std::string pageColour;
  std::vector<std::string> screenshotAfter;

  CLI::App app{
      "Shows a kwm22 world in a window: the module, hosted by the browser stand-in, plays it on a page in "
      "real time. Mouse: a left drag turns the view about the scene, a right or middle drag (or Shift and a "
      "left drag) moves it sideways, the wheel brings it nearer. Keys: O gives the mouse to the world (and "
      "back), R brings back the world camera's view, S or F12 writes a screenshot, F5 reopens the page, F11 "
      "(or Alt+Enter) toggles fullscreen, Esc or Q quits. A world file dropped onto the window is opened in "
      "place of the shown one.",
      "kwm-view"};
  app.add_option(
      "WORLD", options.world,
      "A world file, by path or http(s) URL; a model file (glTF, OBJ, FBX, ...: --list-formats) is "
      "imported first, as kwm-pack --import does");
  std::string modelView = "iso";
  app.add_option("--view", modelView,
                 "For a model without a camera of its own: iso (three-quarter view from above, the default), "
                 "front, back, left, right or top")
      ->check(CLI::IsMember(kwm::pack::importViews()));
  bool listFormats = false;
  app.add_flag("--list-formats", listFormats, "List the model formats a WORLD may be in besides .kwm");
  app.add_flag("--windowless", options.windowless,
               "Let the embed draw into the page (windowless) instead of giving it a child window");
  app.add_flag("--transparent", options.transparent,
               "Tell the embed Transparent=true: the page shows through");
  app.add_option("--size", size, "Width x height of the embed in pixels (default 640x480)");
  // One value per use keeps a WORLD that follows from being taken as another parameter; TakeAll
  // keeps the repeats instead of only one.
  app.add_option("--param", params, "An embed parameter NAME=VALUE; repeat for more, in page order")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--page-colour", pageColour,
                 "The page's background as RRGGBB in hexadecimal (default: a white and grey checker)");
  app.add_option("--chunk", options.chunkBytes, "Bytes of a local world file per NPP_Write (default 65536)")
      ->check(CLI::Range(1u, 64u * 1024u * 1024u));
  // With two values expected, the vector is either empty or holds SECONDS and FILE, which the
  // indexing after the parse relies on. --resize-after works the same way.
  app.add_option("--screenshot-after", screenshotAfter,
                 "Write the embed's picture as PNG to FILE SECONDS after the page opened (once the world's "
                 "streams have "
                 "ended and it has painted since), then exit")
      ->expected(2)
      ->type_name("SECONDS FILE");
  app.add_flag(
      "--screenshot-page", options.screenshotPage,
      "Screenshots hold the whole window, the page around the embed too (default: the embed's rectangle)");
  app.add_flag("--fullscreen", options.fullscreen, "Start fullscreen (F11 toggles)");
  app.add_option(
         "--reopen-after", options.reopenAfter,
         "Close the page and open it again SECONDS after it opened (once its world shows), as F5 does")
      ->check(CLI::Range(0.0, 24.0 * 3600.0));
  std::vector<std::string> resizeAfter;
  app.add_option("--resize-after", resizeAfter, "Resize the window to WxH SECONDS after the page opened")
      ->expected(2)
      ->type_name("SECONDS WxH");
  app.add_option(
         "--wait-limit", options.waitLimit,
         "Seconds past the screenshot's time after which it is taken as the window shows, settled or not "
         "(default 60)")
      ->check(CLI::Range(0.0, 24.0 * 3600.0));
  app.add_option("--stall-limit", options.stallSeconds,
                 "Seconds an http(s) transfer may bring nothing before it fails (default 30; 0: no limit)");
  app.add_option("--screenshot-dir", options.screenshotDir,
                 "Where S and F12 write kwm-view-N.png (default: the working directory)");
  app.add_option(
         "--script", options.script,
         "A page script (.java, .class or .jar) started with the page; its output goes to stderr, and "
         "the world plays on when it fails")
      ->check(CLI::ExistingFile);
  app.add_option("--script-package", options.scriptPackage,
                 "The scripting package's jar (default: kwm22.jar beside the module)");
  app.add_option("--module", options.modulePath, "The module to load (default: " + options.modulePath + ")");
  app.add_flag("--trace", options.printTrace,
               "Print every call between the stand-in and the module on stderr");
  app.set_version_flag("--version", "kwm-view " KWM_VERSION);

  // Help and version requests arrive as exceptions derived from ParseError, so they must be caught
  // before it; app.exit prints their text and returns success. For real errors it prints the
  // message, but its code is replaced by kExitBadArguments.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return kExitBadArguments;
  }
  // Comes before the check for a WORLD, which the parser does not require, so that --list-formats
  // works alone.
  if (listFormats) {
    for (const std::string& ext : kwm::pack::importFormats()) std::cout << ext << '\n';
    return kExitOk;
  }
  if (options.world.empty()) {
    std::cerr << "kwm-view: give a WORLD to show (a world file, a URL or a model)\n" << app.help();
    return kExitBadArguments;
  }

  if (!parseSize(size, 8, &options.width, &options.height)) {
    std::cerr << "kwm-view: --size wants WxH, 8 to 8192 each, not \"" << size << "\"\n";
    return kExitBadArguments;
  }
  if (!pageColour.empty()) {
    unsigned colour = 0;
    char rest = 0;
    // Six characters and a single conversion mean that all were hexadecimal: "ff8000" gives
    // 0xff8000, whereas "12345g" leaves the g for rest, makes two conversions and is refused.
    if (pageColour.size() != 6 || std::sscanf(pageColour.c_str(), "%6x%c", &colour, &rest) != 1) {
      std::cerr << "kwm-view: --page-colour wants RRGGBB in hexadecimal, not \"" << pageColour << "\"\n";
      return kExitBadArguments;
    }
    options.pageColour = colour;
  }
  if (!screenshotAfter.empty()) {
    if (!parseSeconds(screenshotAfter[0], &options.screenshotAfter)) {
      std::cerr << "kwm-view: --screenshot-after wants SECONDS (0 to 86400) and a FILE, not \""
                << screenshotAfter[0] << "\"\n";
      return kExitBadArguments;
    }
    options.screenshotPath = screenshotAfter[1];
  }
  // The least window size, 2 * kMargin + 8, leaves the embed the same 8 pixels that --size
  // demands.
  if (!resizeAfter.empty()) {
    // The window holds the embed and the page's margin around it.
    if (!parseSeconds(resizeAfter[0], &options.resizeAfter) ||
        !parseSize(resizeAfter[1], 2 * kMargin + 8, &options.resizeWidth, &options.resizeHeight)) {
      std::cerr << "kwm-view: --resize-after wants SECONDS (0 to 86400) and the window's WxH ("
                << 2 * kMargin + 8 << " to 8192 each), not \"" << resizeAfter[0] << " " << resizeAfter[1]
                << "\"\n";
      return kExitBadArguments;
    }
  }
  for (const std::string& param : params) {
    // Splits at the first '=' only: "a=b=c" becomes the name "a" with the value "b=c", and "a="
    // has an empty value. A missing name or '=' is an error. Repeated names are all kept, in the
    // order given.
    size_t equals = param.find('=');
    if (equals == 0 || equals == std::string::npos) {
      std::cerr << "kwm-view: --param wants NAME=VALUE, not \"" << param << "\"\n";
      return kExitBadArguments;
    }
    options.params.emplace_back(param.substr(0, equals), param.substr(equals + 1));
  }
  // A model opens as the world the importer makes of it, in a folder of its
  // own for as long as the viewer runs (F5 reopens that world).
  std::optional<kwm::pack::ImportedModel> model;
  // Anything with "://" in it is left for the viewer as a URL, so only local models are imported.
  if (options.world.find("://") == std::string::npos && kwm::pack::isImportableModel(options.world)) {
    kwm::pack::ImportOptions import;
    import.view = modelView;
    import.warn = [](const std::string& w) { std::cerr << "kwm-view: warning: " << w << "\n";
  };
  // The importer reports failure by throwing PackError, which ends the program before a window is
  // opened.
  try {
    model.emplace(options.world, import);
  } catch (const kwm::pack::PackError& e) {
    std::cerr << "kwm-view: " << e.what() << "\n";
    return kExitWorldFailed;
  }
  // From here on the imported world takes the place of the model's path. model is declared outside
  // this block so that it is destroyed only after runViewer has returned.
  options.world = model->world();
}
return runViewer(options, std::cout, std::cerr);
}
