// kwm-render WORLD -o OUT.png [--size WxH] [--time S] [--frames N --fps F]
//            [--transparent] [--antialias] [--no-dither] [--screen-depth 8|16|32]
//            [--stream-rate BYTES_PER_SECOND] [--param NAME=VALUE ...] [--chunk BYTES] [--stats]
//            [--allow-error]
// kwm-render --trace [--module PATH] [--param NAME=VALUE ...] [--windowed] [--chunk BYTES] [WORLD]
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>

#include <unistd.h>

#include "render_job.h"

int main(int argc, char** argv) {
  using namespace kwm::render;
  RenderJob job;
  job.modulePath = defaultModulePath();
  std::vector<std::string> params;

  CLI::App app{
      "Renders a kwm22 world to PNG in the module, hosted by the browser stand-in on a simulated clock.",
      "kwm-render"};
  std::string size = "640x480";
  app.add_option("-o,--output", job.output,
                 "The PNG to write; - for stdout; {n} numbers the frames of a sequence");
  app.add_option("--size", size, "Width x height of the embed in pixels (default 640x480)");
  app.add_option("--time", job.timeSeconds,
                 "World time of the picture in seconds from the world's start (default: its first frame)")
      ->check(CLI::Range(0.0, 24.0 * 3600.0));
  app.add_option("--frames", job.frames, "Pictures in a sequence (default 1)")
      ->check(CLI::Range(1u, 100000u));
  app.add_option("--fps", job.fps, "Pictures per second of world time in a sequence (default 25)")
      ->check(CLI::Range(0.001, 1000.0));
  app.add_flag("--transparent", job.transparent, "Draw over nothing: a PNG with alpha");
  app.add_option("--screen-depth", job.screenDepth,
                 "Bits per pixel the screen reports: 8 (216-colour palette), 16 or 32 (default)")
      ->check(CLI::IsMember({8, 16, 32}));
  app.add_flag("--antialias", job.antialias, "Antialias the module's frames (2 x 2 supersampling)");
  bool noDither = false;
  app.add_flag("--no-dither", noDither, "Quantise 8- and 16-bit frames without dithering");
  app.add_flag("--stats", job.printStats, "Print a line of frame statistics");
  app.add_flag("--allow-error", job.allowError,
               "Keep the pictures of a world that fails to load (the module's error display) and exit 0");
  app.set_version_flag("--version", "kwm-render " KWM_VERSION);
  app.add_flag("--trace", job.printTrace, "Print every call between the stand-in and the module");
  app.add_option("--module", job.modulePath, "The module to load (default: " + job.modulePath + ")");
  app.add_option("--param", params, "An embed parameter NAME=VALUE; repeat for more, in page order")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_flag("--windowed", job.windowed, "Refuse windowless mode: the embed always gets a child window");
  app.add_option("--duration", job.durationMs, "Milliseconds of virtual time to run (default 500)")
      ->check(CLI::Range(0u, 3600u * 1000u));
  app.add_option("--chunk", job.chunkBytes, "Bytes of the world file per NPP_Write (default 65536)")
      ->check(CLI::Range(1u, 64u * 1024u * 1024u));
  app.add_option(
         "--stream-rate", job.streamRate,
         "Bytes per second of simulated time in which a local WORLD is streamed, to show its download "
         "(default: at once)")
      ->check(CLI::Range(1u, 1024u * 1024u * 1024u));
  app.add_option("--stall-limit", job.stallSeconds,
                 "Seconds an http(s) transfer may bring nothing before it fails (default 30; 0: no limit)");
  app.add_option("WORLD", job.world, "A world file (path or URL) to stream to the embed");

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

  {
    int w = 0, h = 0;
    char x = 0, rest = 0;
    if (std::sscanf(size.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X') || w < 2 ||
        h < 2 || w > 8192 || h > 8192) {
      std::cerr << "kwm-render: --size wants WxH, 2 to 8192 each, not \"" << size << "\"\n";
      return kExitBadArguments;
    }
    job.width = w;
    job.height = h;
  }
  if (job.frames > 1 && job.output != "-" && job.output.find("{n}") == std::string::npos &&
      !job.output.empty()) {
    std::cerr << "kwm-render: a sequence wants {n} in its output name\n";
    return kExitBadArguments;
  }
  job.dither = !noDither;
  // Only for a person watching: a log or a pipe gets no carriage returns.
  job.showProgress = job.frames > 1 && isatty(STDERR_FILENO) == 1;
  for (const std::string& param : params) {
    size_t equals = param.find('=');
    if (equals == 0 || equals == std::string::npos) {
      std::cerr << "kwm-render: --param wants NAME=VALUE, not \"" << param << "\"\n";
      return kExitBadArguments;
    }
    job.params.emplace_back(param.substr(0, equals), param.substr(equals + 1));
  }
  return runJob(job, std::cout, std::cerr);
}
