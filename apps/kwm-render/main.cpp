// kwm-render WORLD -o OUT.png|.jpg|.mp4|.webm|.gif [--size WxH] [--time S] [--frames N --fps F]
//            [--transparent] [--background #RRGGBB] [--antialias] [--no-dither] [--screen-depth 8|16|32]
//            [--renderer software|device]
//            [--stream-rate BYTES_PER_SECOND] [--param NAME=VALUE ...] [--chunk BYTES] [--stats]
//            [--stats-json FILE] [--ref IMAGE [--ref-threshold T] [--ref-diff FILE]] [--quiet|--verbose]
//            [--turntable SECONDS] [--allow-error]
// kwm-render --trace [--module PATH] [--param NAME=VALUE ...] [--windowed] [--chunk BYTES] [WORLD]
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>

#include <unistd.h>

#include "pack.h"
#include "render_job.h"

// Options land in job directly, or in locals that need more checking than CLI11 gives. The checks
// after parsing build on each other: the size comes before the mouse points it bounds, and the
// turntable's picture count before the rules for sequences. A refused argument ends the run with
// kExitBadArguments before a model is imported or runJob starts.
int main(int argc, char** argv) {
  using namespace kwm::render;
  RenderJob job;
  // Set before the options are declared, because the help text of --module quotes this path as its
  // default; the option replaces it only when given.
  job.modulePath = defaultModulePath();
  std::vector<std::string> params;

  CLI::App app{
      "Renders a kwm22 world to PNG, JPEG, MP4, WebM or GIF in the module, hosted by the browser stand-in on "
      "a simulated clock.",
      "kwm-render"};
  // Kept as text and split after parsing, so the default passes through the same check as a size
  // from the command line.
  std::string size = "640x480";
  app.add_option(
      "-o,--output", job.output,
      "The picture to write, its format by its extension: .png, .jpg or .jpeg, or a whole sequence "
      "as .mp4 (H.264), .webm (VP9) or .gif; - writes PNG to stdout; {n} (or {n:04}, zero-padded) "
      "numbers the pictures of a sequence");
  app.add_option("--quality", job.encoding.jpegQuality, "JPEG quality, 1 to 100 (default 90)")
      ->check(CLI::Range(1, 100));
  app.add_option("--png-compression", job.encoding.pngCompression,
                 "PNG compression, zlib's level 0 (none) to 9 (smallest, slowest); 6 and above also pick "
                 "each row's filter (default 1, fast)")
      ->check(CLI::Range(0, kMaxPngCompression));
  app.add_option("--size", size, "Width x height of the embed in pixels (default 640x480)");
  app.add_option("--time", job.timeSeconds,
                 "World time of the picture in seconds from the world's start (default: its first frame)")
      ->check(CLI::Range(0.0, 24.0 * 3600.0));
  app.add_option("--frames", job.frames, "Pictures in a sequence (default 1)")
      ->check(CLI::Range(1u, 100000u));
  app.add_option("--turntable", job.turntableSeconds,
                 "A sequence of SECONDS (--fps pictures a second) that turns the view once round the scene, "
                 "as for an imported model")
      ->check(CLI::Range(0.04, 3600.0));
  app.add_option("--fps", job.fps, "Pictures per second of world time in a sequence (default 25)")
      ->check(CLI::Range(0.001, 1000.0));
  app.add_flag("--transparent", job.transparent, "Draw over nothing: a PNG with alpha");
  app.add_option("--screen-depth", job.screenDepth,
                 "Bits per pixel the screen reports: 8 (216-colour palette), 16 or 32 (default)")
      ->check(CLI::IsMember({8, 16, 32}));
  app.add_flag("--antialias", job.antialias, "Antialias the module's frames (2 x 2 supersampling)");
  // The flag says the opposite of job.dither, so it lands in a local and is inverted once parsing
  // is done.
  bool noDither = false;
  app.add_flag("--no-dither", noDither, "Quantise 8- and 16-bit frames without dithering");
  // These stay empty when their options are not given, and the later checks read that emptiness as
  // "not asked for".
  std::vector<double> cameraPosition, cameraTarget, cameraUp;
  // Zero means not given: the option's range starts at 0.1, so no accepted value can be mistaken
  // for it.
  double fov = 0;
  // The delimiter splits one argument such as 0,2,5 into three numbers, and expected(3) makes any
  // other count a parse error.
  app.add_option("--camera-position", cameraPosition,
                 "X,Y,Z: the eye in world coordinates, in place of the world camera's (it looks at "
                 "--camera-target, default the origin)")
      ->delimiter(',')
      ->expected(3);
  app.add_option("--camera-target", cameraTarget, "X,Y,Z: the point the eye of --camera-position looks at")
      ->delimiter(',')
      ->expected(3);
  app.add_option("--camera-up", cameraUp,
                 "X,Y,Z: the direction towards the top of the picture (default 0,1,0)")
      ->delimiter(',')
      ->expected(3);
  app.add_option("--fov", fov, "The vertical field of view in degrees, in place of the camera's zoom")
      ->check(CLI::Range(0.1, 179.9));
  std::string background;
  app.add_option("--background", background,
                 "The colour #RRGGBB shown where the world draws nothing (default: the white page; a world's "
                 "own background covers it)");
  app.add_option(
         "--renderer", job.renderer,
         "software or device: the renderer asked for once the world starts (default: the world's own "
         "request); the device renderer draws only where a device offers it, and --stats says which drew")
      ->check(CLI::IsMember({"software", "device"}));
  app.add_flag("--stats", job.printStats, "Print a line of frame statistics, naming the renderer that drew");
  app.add_option("--stats-json", job.statsJson,
                 "Write the run's figures as a JSON object to FILE (- for stdout, or stderr with -o -)");
  app.add_option("--ref", job.reference,
                 "A reference PNG or JPEG the picture is compared with; exit 3 when it differs");
  app.add_option("--ref-threshold", job.refThreshold,
                 "The largest root mean square difference of the channels (0 to 255) that still matches "
                 "(default 1)")
      ->check(CLI::Range(0.0, 255.0));
  app.add_option(
      "--ref-diff", job.refDiff,
      "Where the picture of a difference goes (default: OUT with -diff.png in place of its extension)");
  // The option is kept in a variable so that --verbose can name it as the one it excludes.
  auto* quiet =
      app.add_flag("-q,--quiet", job.quiet, "Only failures on stderr: no warnings, no progress bar");
  app.add_flag("-v,--verbose", job.verbose, "Say each step of the run on stderr")->excludes(quiet);
  app.add_flag("--allow-error", job.allowError,
               "Keep the pictures of a world that fails to load (the module's error display) and exit 0");
  app.set_version_flag("--version", "kwm-render " KWM_VERSION);
  app.add_flag("--trace", job.printTrace, "Print every call between the stand-in and the module");
  app.add_option("--module", job.modulePath, "The module to load (default: " + job.modulePath + ")");
  // expected(1) keeps each --param to a single value, so a WORLD that follows is not swallowed as
  // a second one. TakeAll gathers the repeats in the order they were given.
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
  app.add_option(
      "--script", job.script,
      "A page script (.java, .class or .jar) whose start() runs once the world has settled, before "
      "the clock moves; its output goes to stderr. Exit 70 when it fails to compile or load or throws");
  app.add_option("--script-package", job.scriptPackage,
                 "The scripting package's jar (default: kwm22.jar beside the module)");
  std::vector<std::string> mouse;
  app.add_option("--mouse", mouse,
                 "Mouse input after the script, before the clock moves: move@X,Y, down@X,Y, up@X,Y or "
                 "click@X,Y (the left button) in view pixels; repeat for more, in order")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("WORLD", job.world,
                 "A world file (path or URL) to stream to the embed; - reads it from stdin. A model file "
                 "(glTF, OBJ, FBX, ...: --list-formats) is imported first, as kwm-pack --import does");
  std::string modelView = "iso";
  // The accepted names come from the importer itself, so the check follows whatever views it
  // offers.
  app.add_option("--view", modelView,
                 "For a model without a camera of its own: iso (three-quarter view from above, the default), "
                 "front, back, left, right or top")
      ->check(CLI::IsMember(kwm::pack::importViews()));
  bool listFormats = false;
  app.add_flag("--list-formats", listFormats, "List the model formats a WORLD may be in besides .kwm");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    // CLI11 reports a request for help as an exception; exit() prints the text and gives the code
    // for success.
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // exit() prints the message here, but its return value is dropped: a parse error must end with
    // the same code as the checks further down.
    app.exit(e);
    return kExitBadArguments;
  }
  // Answered before the other checks, so the list can be had without a WORLD or an output.
  if (listFormats) {
    for (const std::string& ext : kwm::pack::importFormats()) std::cout << ext << '\n';
    return kExitOk;
  }

  {
    int w = 0, h = 0;
    char x = 0, rest = 0;
    // The fourth conversion is there to catch trailing text: "640x480" yields exactly 3 items,
    // while "640x480p" yields 4 and is refused. The separator is read as any character and
    // compared afterwards, which lets both x and X through.
    if (std::sscanf(size.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X') || w < 2 ||
        h < 2 || w > 8192 || h > 8192) {
      std::cerr << "kwm-render: --size wants WxH, 2 to 8192 each, not \"" << size << "\"\n";
      return kExitBadArguments;
    }
    job.width = w;
    job.height = h;
  }
  for (const std::string& param : params) {
    // The split is at the first equals sign, so "a=b=c" gives the name a and the value b=c. "a="
    // is accepted with an empty value; "=b" has no name and is refused, as is text without any
    // equals sign.
    size_t equals = param.find('=');
    if (equals == 0 || equals == std::string::npos) {
      std::cerr << "kwm-render: --param wants NAME=VALUE, not \"" << param << "\"\n";
      return kExitBadArguments;
    }
    job.params.emplace_back(param.substr(0, equals), param.substr(equals + 1));
  }
  // A run that prints the trace has something to show without a picture, so an output is demanded
  // only when --trace is absent.
  if (job.output.empty() && !job.printTrace) {
    std::cerr
        << "kwm-render: nothing to write: this would render "
        << (job.world.empty()  ? std::string("a world")
            : job.world == "-" ? std::string("the world on stdin")
                               : job.world)
        << " at " << job.width << "x" << job.height
        << "; give -o OUT.png (or .jpg, .mp4, .webm, .gif; - for PNG on stdout), or --trace for the trace\n";
    return kExitBadArguments;
  }
  if (job.turntableSeconds > 0) {
    if (!cameraPosition.empty()) {
      std::cerr << "kwm-render: --turntable turns the world camera's view; drop --camera-position\n";
      return kExitBadArguments;
    }
    // Only a count above 1 can be told from the default, so an explicit --frames 1 passes and is
    // replaced below.
    if (job.frames > 1) {
      std::cerr
          << "kwm-render: --turntable makes its own number of pictures (SECONDS x --fps); drop --frames\n";
      return kExitBadArguments;
    }
    // 4 seconds at 25 pictures a second make 100. The lower bound of 2 keeps a very short turn a
    // sequence: 0.04 seconds at 25 would round to a single picture. From here on the rules for
    // job.frames > 1 apply to a turntable as well.
    job.frames = static_cast<uint32_t>(std::max(2.0, std::round(job.turntableSeconds * job.fps)));
  }
  if (!job.output.empty()) {
    const std::optional<Format> format = formatOf(job.output);
    if (!format) {
      std::cerr << "kwm-render: cannot tell the format of " << job.output
                << " from its extension: .png, .jpg, .jpeg, .mp4, .webm or .gif\n";
      return kExitBadArguments;
    }
    job.encoding.format = *format;
    job.encoding.alpha = job.transparent;
    job.encoding.fps = job.fps;
    // framePath() copies a malformed field such as {n:4} through as plain text, so without this
    // check the braces would end up in the file name.
    if (const std::string bad = badFrameField(job.output); !bad.empty()) {
      std::cerr << "kwm-render: " << bad
                << " in the output name: frames are numbered by {n} or {n:0W}, W of 1 to 9\n";
      return kExitBadArguments;
    }
    // An animation holds the whole sequence in one file, so it needs no {n} in its name; the test
    // for a numbered name applies to the still formats alone.
    if (isAnimation(*format)) {
      if (job.transparent) {
        std::cerr << "kwm-render: " << formatName(*format)
                  << " has no alpha: drop --transparent or write PNG\n";
        return kExitBadArguments;
      }
      if (!job.reference.empty()) {
        std::cerr << "kwm-render: --ref compares one picture: write PNG or JPEG\n";
        return kExitBadArguments;
      }
    } else if (job.frames > 1 && job.output != "-" && !numbersFrames(job.output)) {
      // Without a frame number each picture would go to the same path and replace the one before
      // it. Output to stdout is exempt, since keep() appends those pictures to one buffer.
      std::cerr << "kwm-render: a sequence wants {n} in its output name\n";
      return kExitBadArguments;
    }
    if (*format == Format::jpeg && job.transparent) {
      std::cerr << "kwm-render: JPEG has no alpha: drop --transparent or write PNG\n";
      return kExitBadArguments;
    }
  }
  for (const std::string& input : mouse) {
    using Kind = kwm::render::RenderJob::MouseInput::Kind;
    const std::pair<const char*, Kind> kinds[] = {
        {"move@", Kind::move}, {"down@", Kind::down}, {"up@", Kind::up}, {"click@", Kind::click}};
    kwm::render::RenderJob::MouseInput parsed;
    size_t at = std::string::npos;
    // No prefix is the beginning of another, so at most one matches. For "click@10,20" at becomes
    // 6, the index of the first digit; it stays npos when the action is unknown.
    for (const auto& [prefix, kind] : kinds) {
      if (input.rfind(prefix, 0) == 0) {
        parsed.kind = kind;
        at = std::char_traits<char>::length(prefix);
      }
    }
    int x = -1, y = -1;
    char rest = 0;
    // The npos test must come first, because at is used as an offset into the text right after it.
    // As with --size, the extra %c turns trailing characters into a third item and so into a
    // refusal. Valid points run from 0 to width - 1 and height - 1: in a 640x480 view 639,479 is
    // the last one.
    if (at == std::string::npos || std::sscanf(input.c_str() + at, "%d,%d%c", &x, &y, &rest) != 2 || x < 0 ||
        y < 0 || x >= job.width || y >= job.height) {
      std::cerr << "kwm-render: --mouse " << input
                << ": give move@X,Y, down@X,Y, up@X,Y or click@X,Y with X, Y "
                << "inside the " << job.width << "x" << job.height << " view\n";
      return kExitBadArguments;
    }
    parsed.x = x;
    parsed.y = y;
    // Appended in command-line order, which is the order in which the help promises the input.
    job.mouse.push_back(parsed);
  }
  // A target or an up direction has no meaning without an eye, so neither is taken on its own.
  // --fov is not part of this rule and may be given alone.
  if (cameraPosition.empty() && (!cameraTarget.empty() || !cameraUp.empty())) {
    std::cerr
        << "kwm-render: --camera-target and --camera-up place the eye of --camera-position: give it too\n";
    return kExitBadArguments;
  }
  {
    // Joins the numbers with commas at up to nine significant digits, so {0, 1.5, 10} becomes
    // "0,1.5,10". An empty vector gives an empty string, which leaves that camera setting blank in
    // the job.
    auto text = [](const std::vector<double>& v) {
      std::ostringstream out;
      out.precision(9);
      for (size_t i = 0; i < v.size(); ++i) out << (i ? "," : "") << v[i];
      return out.str();
    };
    for (const auto* v : {&cameraPosition, &cameraTarget, &cameraUp}) {
      for (double c : *v) {
        // isfinite is needed beside the limit because a NaN compares false with everything and
        // would pass the second test.
        if (!std::isfinite(c) || std::fabs(c) > 1e30) {
          std::cerr << "kwm-render: camera coordinates are finite numbers up to 1e30, not " << c << '\n';
          return kExitBadArguments;
        }
      }
    }
    // The size test guards the indexing, since the vector is empty when --camera-up was not given.
    if (cameraUp.size() == 3 && cameraUp[0] == 0 && cameraUp[1] == 0 && cameraUp[2] == 0) {
      std::cerr << "kwm-render: --camera-up wants a direction, not 0,0,0\n";
      return kExitBadArguments;
    }
    // The comparison is exact, component by component: it catches the case where the direction
    // from eye to target would have no length.
    if (!cameraPosition.empty() && !cameraTarget.empty() && cameraPosition == cameraTarget) {
      std::cerr << "kwm-render: --camera-position and --camera-target are one point: the eye looks nowhere\n";
      return kExitBadArguments;
    }
    job.cameraPosition = text(cameraPosition);
    job.cameraTarget = text(cameraTarget);
    job.cameraUp = text(cameraUp);
    if (fov > 0) job.cameraFov = text({fov});
  }
  // Tested after the turntable has set its count, so --turntable with --ref is refused here too.
  if (!job.reference.empty() && job.frames > 1) {
    std::cerr << "kwm-render: --ref compares one picture, not a sequence of " << job.frames << '\n';
    return kExitBadArguments;
  }
  // "out/a.jpg" leads to "out/a-diff.png". Output to stdout has no name to derive one from, so
  // refDiff stays empty there unless --ref-diff was given.
  if (!job.reference.empty() && job.refDiff.empty() && job.output != "-") {
    std::filesystem::path diff(job.output);
    diff.replace_extension();
    job.refDiff = diff.string() + "-diff.png";
  }
  if (!background.empty()) {
    unsigned rgb = 0;
    char rest = 0;
    // The digit test is not redundant with the scan: %6x also accepts a sign or a 0x prefix, so
    // "#0x12ab" has the right length and scans as one number, and only the character check turns
    // it away. "#FF8000" passes and gives 0xFF8000, the 0xRRGGBB layout that capture() expects.
    if (background.size() != 7 || background[0] != '#' ||
        std::sscanf(background.c_str() + 1, "%6x%c", &rgb, &rest) != 1 ||
        background.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos) {
      std::cerr << "kwm-render: --background wants #RRGGBB, not \"" << background << "\"\n";
      return kExitBadArguments;
    }
    if (job.transparent) {
      std::cerr
          << "kwm-render: --background and --transparent each say what shows behind the world: give one\n";
      return kExitBadArguments;
    }
    job.background = rgb;
  }
  job.dither = !noDither;
  // A model opens as the world the importer makes of it, in a folder of its
  // own for as long as the run lasts.
  std::optional<kwm::pack::ImportedModel> model;
  // Text with "://" is taken as a URL and is never imported, whatever its extension. The model
  // itself is declared outside this block so that it still exists while runJob reads the world
  // made from it.
  if (!job.world.empty() && job.world.find("://") == std::string::npos &&
      kwm::pack::isImportableModel(job.world)) {
    kwm::pack::ImportOptions import;
    import.view = modelView;
    import.warn = [silent = job.quiet](const std::string& w) {
      // The quiet setting was copied into the lambda when it was made, so changing job.quiet
      // afterwards would not alter it.
      if (!silent) std::cerr << "kwm-render: warning: " << w << "\n";
  };
  try {
    model.emplace(job.world, import);
  } catch (const kwm::pack::PackError& e) {
    std::cerr << "kwm-render: " << e.what() << "\n";
    return kExitWorldFailed;
  }
  // From here the job sees an ordinary world file and need not know that it began as a model.
  job.world = model->world();
}
// Only for a person watching: a log or a pipe gets no carriage returns.
job.showProgress = (job.frames > 1 || job.streamRate > 0) && !job.quiet && isatty(STDERR_FILENO) == 1;
// The job's result is the exit code of the program; pictures and figures for stdout and messages
// for stderr go through the two streams passed in.
return runJob(job, std::cout, std::cerr);
}
