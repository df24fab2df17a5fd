#include "render_job.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "browser/browser.h"
#include "browser/stream_source.h"
#include "capture.h"
#include "embed_watch.h"
#include "output.h"
#include "platform/sync.h"
#include "platform/timer.h"
#include "platform/view_message.h"
#include "platform/window.h"
#include "reference.h"
#include "slow_stream.h"
#include "stream_faults.h"
#include "verdict.h"
#include "world_check.h"

namespace kwm::render {
namespace fs = std::filesystem;
namespace {

// The embed sits away from the page's corner: the module skips windowless
// painting while its window is at 0,0.
constexpr int kMargin = 8;
// Real time the module may take to settle after the clock moved or a chunk
// arrived: to render and paint one frame however slow the machine is. Only a
// module that never settles reaches it, and that is an error, not a picture.
constexpr std::chrono::seconds kSettleLimit{120};

// A world time in whole milliseconds, the platform clock's unit.
uint32_t toMs(double seconds) { return static_cast<uint32_t>(std::llround(seconds * 1000.0)); }

bool isUrl(const std::string& world) { return world.find("://") != std::string::npos; }
bool isStdin(const std::string& world) { return world == "-"; }
// The world as messages name it.
std::string worldName(const std::string& world) { return isStdin(world) ? "the world on stdin" : world; }

// The bytes of a local world file; false when it cannot be read.
bool readWorld(const fs::path& path, std::string& bytes) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  if (error) return false;
  bytes.assign(static_cast<size_t>(size), '\0');
  std::ifstream in(path, std::ios::binary);
  return static_cast<bool>(in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())));
}

// Everything on stdin, to its end.
void readStdin(std::string& bytes) {
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) bytes.append(buffer, got);
}

// The streamed animation files the world names beside itself go on the slow
// line after the world, at its rate. A URL of a scheme, or a file that is not
// there, is left to the browser as it is.
void paceStreamedAnimations(browser::Browser& browser, SlowStream& slow, const fs::path& world,
                            const std::string& bytes) {
  for (const std::string& url : checkWorld(bytes).animationUrls) {
    if (url.empty() || isUrl(url) || url.front() == '/') continue;
    const fs::path file = (world.parent_path() / url).lexically_normal();
    std::string animation;
    if (!readWorld(file, animation)) continue;
    browser.serveScripted(browser::fileUrl(file), slow.addFollowingFile(std::move(animation)));
  }
}

void printTrace(const browser::Browser& browser, bool wanted, std::ostream& out) {
  if (!wanted) return;
  for (const std::string& line : browser.trace().lines()) out << line << '\n';
}

// The world stream's record among an embed's finished streams, or null.
const browser::StreamRecord* worldRecord(const std::vector<browser::StreamRecord>& records) {
  for (const browser::StreamRecord& record : records)
    if (!record.requested) return &record;
  return nullptr;
}

// Names on err every download of the module's that did not bring its file;
// the run goes on as it would (a world draws without a missing image).
void tellDownloadFaults(const std::vector<browser::StreamRecord>& records, std::ostream& err) {
  for (const browser::StreamRecord& record : records) {
    if (const std::string fault = downloadFault(record); !fault.empty())
      err << "kwm-render: " << record.url << " did not arrive: " << fault << '\n';
  }
}

// Why a run stopped before its pictures: the module never settled, or the
// world's streams stalled.
struct Stop {
  std::string why;
};

Stop unsettled() {
  return Stop{"the module did not finish its frame within " + std::to_string(kSettleLimit.count()) +
              " s of real time"};
}

// Turns the view by `yaw` radians about the scene's middle, from the world
// camera's own view.
void turnView(browser::Embed& embed, float yaw) {
  using plat::ViewField;
  const std::pair<ViewField, float> fields[] = {{ViewField::hasEye, 0.0f}, {ViewField::fovDegrees, 0.0f},
                                                {ViewField::yaw, yaw},     {ViewField::pitch, 0.0f},
                                                {ViewField::dolly, 1.0f},  {ViewField::panX, 0.0f},
                                                {ViewField::panY, 0.0f},   {ViewField::apply, 1.0f}};
  for (const auto& [field, value] : fields)
    embed.sendEvent(plat::WM_KWM_VIEW, static_cast<plat::WPARAM>(field), plat::viewValue(value));
}

// Lets the module settle and, with streamsToo, waits for the embed's streams
// (the world stream and every download the module asked for) to end, settling
// again after each thing they bring. On return every frame the module was
// asked for has been painted: the page shows the frame of the clock's present
// time. Nothing here depends on how long anything took, only on the stand-in's
// and the module's states; the limits only turn a module that never settles
// or a stream that never ends into an error.
// stallSeconds: the real time a stream may bring nothing (0: no limit). The
// stand-in's http(s) sources end such a transfer themselves after that long;
// this limit, a second later, holds for any source.
std::optional<Stop> settleWorld(browser::Browser& browser, browser::Embed& embed, const EmbedWatch& watch,
                                bool streamsToo, uint32_t stallSeconds) {
  const std::chrono::seconds stallLimit(stallSeconds + 1);
  auto lastHeard = std::chrono::steady_clock::now();
  uint64_t heard = watch.events();
  for (;;) {
    if (!browser.settle(kSettleLimit)) return unsettled();
    if (!streamsToo || embed.openStreams() == 0) return std::nullopt;
    // Everything has been done and a stream is still open: it waits for its
    // source (the network), whose data wakes the UI thread.
    const auto now = std::chrono::steady_clock::now();
    if (watch.events() != heard) {
      heard = watch.events();
      lastHeard = now;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(lastHeard + stallLimit - now).count();
    const plat::DWORD wait =
        stallSeconds == 0 ? plat::INFINITE : static_cast<plat::DWORD>(std::max<long long>(left, 0));
    if (plat::MsgWaitForMultipleObjects(0, nullptr, plat::FALSE, wait, plat::QS_ALLINPUT) ==
        plat::WAIT_TIMEOUT) {
      const auto& world = watch.worldStream();
      std::string what = world && !world->end ? "the world stream" : "a download of the world";
      if (world && !world->end) {
        what += " (" + std::to_string(world->bytesTaken) +
                (world->opened && world->info.length ? " of " + std::to_string(world->info.length)
                                                     : std::string()) +
                " bytes arrived)";
      }
      return Stop{what + " stalled: nothing arrived for " + std::to_string(stallSeconds) + " s"};
    }
  }
}

// The pictures: the clock, frozen since the world's start (time 0), jumps
// straight to each picture's time, which fires the frame timer of a running
// animation with the clock already there, so the update it asks for reads
// exactly that time; the picture is taken once the module has settled.
// A stop (the module never settled, a stream stalled) ends the sequence with
// stop set and kExitOk; other codes are the pictures' own failures.
int takePictures(const RenderJob& job, browser::Browser& browser, browser::Embed& embed,
                 const EmbedWatch& watch, SlowStream* slow, Pictures& pictures, std::optional<Stop>& stop,
                 std::ostream& err) {
  const uint32_t first = job.timeSeconds < 0 ? 0 : toMs(job.timeSeconds);
  // One picture of a world streamed at a rate: the bar shows the stream.
  std::function<void(size_t)> streamed;
  if (job.showProgress && slow && job.frames == 1) {
    streamed = [&err, total = slow->size()](size_t sent) { drawProgress(err, sent, total, " bytes"); };
  }
  uint32_t now = 0;
  for (uint32_t n = 0; n < job.frames; ++n) {
    const uint32_t at = first + toMs(n / job.fps);
    if (at > now) {
      if (slow) {
        if (!slow->advance(browser, at - now, streamed)) stop = unsettled();
      } else {
        plat::jumpVirtualClock(at - now);
        stop = settleWorld(browser, embed, watch, true, job.stallSeconds);
      }
      if (stop) break;
      now = at;
    }
    if (job.turntableSeconds > 0) {
      // The orbit's turn for this picture, as kwm-view's mouse sets it.
      turnView(embed,
               -2.0f * std::numbers::pi_v<float> * static_cast<float>(n) / static_cast<float>(job.frames));
      stop = settleWorld(browser, embed, watch, true, job.stallSeconds);
      if (stop) break;
    }
    Picture picture;
    if (!capture(embed, job.transparent, picture, job.background)) {
      err << "kwm-render: the page has no picture of the embed\n";
      return kExitModuleFailed;
    }
    const bool numbered = job.frames > 1 && !isAnimation(job.encoding.format);
    const std::string path = numbered ? framePath(job.output, n) : job.output;
    if (int code = keep(picture, job.encoding, path, pictures, err); code != kExitOk) return code;
    pictures.lastMs = now;
    if (job.verbose) {
      err << "kwm-render: picture " << n << " at " << now / 1000.0 << " s"
          << (path == "-" ? std::string(" for stdout") : " into " + path) << '\n';
    }
    if (job.showProgress && job.frames > 1) drawProgress(err, pictures.count, job.frames);
    if (n + 1 == job.frames) pictures.last = std::move(picture);
  }
  if (job.showProgress && (job.frames > 1 || streamed)) err << '\n';
  return kExitOk;
}

// Compares the last picture with the reference: kExitOk when it is within the
// threshold, kExitDiffers (with the map of the difference written) when not.
int checkReference(const RenderJob& job, const Picture& picture, std::ostream& err) {
  Picture reference;
  std::string why;
  if (!readImage(job.reference, reference, why)) {
    err << "kwm-render: cannot read the reference " << job.reference << ": " << why << '\n';
    return kExitMissingInput;
  }
  if (reference.width != picture.width || reference.height != picture.height) {
    err << "kwm-render: the picture (" << picture.width << "x" << picture.height << ") and the reference "
        << job.reference << " (" << reference.width << "x" << reference.height << ") differ in size\n";
    return kExitDiffers;
  }
  const Difference difference = compare(picture, reference);
  std::ostringstream figures;
  figures << "root mean square difference " << difference.rms << " (threshold " << job.refThreshold << "), "
          << difference.pixelsDiffering << " of " << uint64_t(picture.width) * picture.height
          << " pixels differ, by up to " << difference.largest;
  if (difference.rms <= job.refThreshold) {
    if (job.verbose) err << "kwm-render: matches " << job.reference << ": " << figures.str() << '\n';
    return kExitOk;
  }
  const bool mapped = !job.refDiff.empty() && writePng(difference.map, false, job.refDiff, err) == kExitOk;
  err << "kwm-render: the picture differs from " << job.reference << ": " << figures.str()
      << (mapped ? "; the difference is in " + job.refDiff : std::string()) << '\n';
  return kExitDiffers;
}

// The run's figures as one JSON object.
std::string escapeJson(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", u);
      out += code;
    } else {
      out += c;
    }
  }
  return out;
}

// One --mouse input as the window part receives it: a move, or the left
// button going down or up (a click is both), with the button's state in
// wParam and the view coordinates in lParam.
void giveMouse(browser::Embed& embed, const RenderJob::MouseInput& input) {
  using Kind = RenderJob::MouseInput::Kind;
  const plat::LPARAM at =
      plat::MAKELPARAM(static_cast<plat::WORD>(input.x & 0xFFFF), static_cast<plat::WORD>(input.y & 0xFFFF));
  switch (input.kind) {
    case Kind::move:
      embed.sendEvent(plat::WM_MOUSEMOVE, 0, at);
      return;
    case Kind::down:
      embed.sendEvent(plat::WM_LBUTTONDOWN, plat::MK_LBUTTON, at);
      return;
    case Kind::up:
      embed.sendEvent(plat::WM_LBUTTONUP, 0, at);
      return;
    case Kind::click:
      embed.sendEvent(plat::WM_LBUTTONDOWN, plat::MK_LBUTTON, at);
      embed.sendEvent(plat::WM_LBUTTONUP, 0, at);
      return;
  }
}

// The page script: start() has returned (on the script thread, while this
// thread answered its calls) before anything else happens.
int runScript(const RenderJob& job, browser::Page& page, std::ostream& err) {
  std::string why;
  if (!page.runScript(job.script, true, &why)) {
    err << "kwm-render: cannot run the script " << job.script << ": " << why << '\n';
    return kExitScriptFailed;
  }
  // A script may take as long as it likes; only one that never returns is cut
  // off, after a generous real-time limit.
  if (!page.waitForScript(std::chrono::minutes(5))) {
    err << "kwm-render: the script " << job.script << " did not return from start()\n";
    return kExitScriptFailed;
  }
  if (page.scriptState() == browser::ScriptState::failed) {
    err << "kwm-render: the script " << job.script << " failed: " << page.scriptError() << '\n';
    return kExitScriptFailed;
  }
  return kExitOk;
}

int runInBrowser(const RenderJob& job, std::ostream& out, std::ostream& err) {
  browser::BrowserOptions options;
  if (job.chunkBytes != 0) options.fileChunkSize = job.chunkBytes;
  options.stallSeconds = job.stallSeconds;
  if (!job.script.empty()) {
    options.java.vmLibrary = browser::defaultJavaVmLibrary();
    options.java.classPath = {job.scriptPackage.empty()
                                  ? (fs::path(job.modulePath).parent_path() / "kwm22.jar").string()
                                  : job.scriptPackage};
  }
  browser::Browser browser(options);
  if (job.prepare) job.prepare(browser);
  if (!browser.loadModule(job.modulePath)) {
    err << "kwm-render: cannot load the module " << job.modulePath << ": " << browser.error() << '\n';
    printTrace(browser, job.printTrace, out);
    return kExitModuleFailed;
  }
  const plat::DWORD startMs = plat::timeGetTime();
  EmbedWatch watch(browser);

  const bool pictures = !job.output.empty();
  browser::PageOptions pageOptions;
  pageOptions.width = job.width + 2 * kMargin;
  pageOptions.height = job.height + 2 * kMargin;
  pageOptions.allowWindowless = !job.windowed;
  browser::EmbedSpec spec;
  spec.x = kMargin;
  spec.y = kMargin;
  spec.width = job.width;
  spec.height = job.height;
  std::string pageUrl = "about:blank";
  std::unique_ptr<SlowStream> slow;
  std::string bytes;
  if (isStdin(job.world)) {
    // The page is the current directory, so a world on stdin finds the
    // files it names beside the place it was run from.
    readStdin(bytes);
    const fs::path here = fs::current_path() / "stdin.kwm";
    pageUrl = here.string();
    spec.params.emplace_back("src", browser::fileUrl(here));
    if (job.streamRate > 0) {
      spec.params.emplace_back("DownloadSize", std::to_string(bytes.size()));
      slow = std::make_unique<SlowStream>(
          bytes, job.streamRate, job.chunkBytes != 0 ? job.chunkBytes : options.fileChunkSize, kSettleLimit);
      browser.serveScripted(browser::fileUrl(here), slow->source());
    } else {
      browser.serveScripted(
          browser::fileUrl(here),
          browser::ScriptedSource::answer(browser::kKwmMimeType, bytes,
                                          job.chunkBytes != 0 ? job.chunkBytes : options.fileChunkSize));
    }
  } else if (isUrl(job.world)) {
    pageUrl = job.world;
    spec.params.emplace_back("src", job.world);
    // There is no file to check: what the module was given tells.
    spec.keepWorldBytes = true;
  } else if (!job.world.empty()) {
    // The page is the world's own file, so the world may read its neighbours.
    std::error_code error;
    fs::path world = fs::absolute(job.world, error).lexically_normal();
    pageUrl = world.string();
    spec.params.emplace_back("src", browser::fileUrl(world));
    if (pictures || job.streamRate > 0) {
      if (!readWorld(world, bytes)) {
        err << "kwm-render: cannot read " << job.world << '\n';
        browser.unloadModule();
        return kExitMissingInput;
      }
    }
    if (job.streamRate > 0) {
      // The size goes in first, so that a later --param may change it.
      spec.params.emplace_back("DownloadSize", std::to_string(bytes.size()));
      slow = std::make_unique<SlowStream>(
          bytes, job.streamRate, job.chunkBytes != 0 ? job.chunkBytes : options.fileChunkSize, kSettleLimit);
      browser.serveScripted(browser::fileUrl(world), slow->source());
      paceStreamedAnimations(browser, *slow, world, bytes);
    }
  }
  spec.params.insert(spec.params.end(), job.params.begin(), job.params.end());
  if (pictures) {
    spec.params.emplace_back("Transparent", job.transparent || job.background ? "true" : "false");
    // Last, so that it holds: the world the module shows comes back at NPP_Destroy.
    spec.params.emplace_back("SaveState", "true");
  }
  for (const auto& [name, value] : {std::pair{"CameraPosition", &job.cameraPosition},
                                    {"CameraTarget", &job.cameraTarget},
                                    {"CameraUp", &job.cameraUp},
                                    {"CameraFov", &job.cameraFov}})
    if (!value->empty()) spec.params.emplace_back(name, *value);
  if (job.antialias) spec.params.emplace_back("Antialiased", "true");
  if (!job.dither) spec.params.emplace_back("Dithered", "false");
  if (job.renderer == "software") spec.params.emplace_back("RendererFeatures", "0x1");
  if (job.renderer == "device") spec.params.emplace_back("RendererFeatures", "0x4");

  browser::Page* page = browser.openPage(pageUrl, pageOptions);
  browser::Embed* embed = page->createEmbed(spec);
  if (!embed) {
    err << "kwm-render: the module refused the embed\n";
    browser.unloadModule();
    printTrace(browser, job.printTrace, out);
    return kExitModuleFailed;
  }
  watch.watch(*embed);
  embed->setWindow();
  embed->startWorldStream();
  if (job.verbose) {
    err << "kwm-render: streaming " << worldName(job.world);
    if (!bytes.empty()) err << " (" << bytes.size() << " bytes)";
    if (job.streamRate > 0) err << " at " << job.streamRate << " bytes/s";
    err << " to a " << job.width << "x" << job.height << " embed of " << job.modulePath << '\n';
  }
  // The module renders on its own update thread, in real time: before the
  // clock moves, it settles with what it has. Streamed at once, that is the
  // whole world and every download it asked for, so the first picture shows
  // the started world (or the error display of one that failed); streamed at
  // a rate, it is the progress world at the stream's start.
  int code = kExitOk;
  std::optional<Stop> stop;
  if (slow) {
    if (!slow->feed(browser)) stop = unsettled();
  } else {
    stop = settleWorld(browser, *embed, watch, !job.world.empty(), job.stallSeconds);
  }
  if (!stop && !job.script.empty()) {
    if (int scriptCode = runScript(job, *page, err); scriptCode != kExitOk) {
      page->destroyEmbed(embed);
      browser.unloadModule();
      printTrace(browser, job.printTrace, out);
      return scriptCode;
    }
    // What the script changed is drawn before the clock moves.
    stop = settleWorld(browser, *embed, watch, false, job.stallSeconds);
  }
  for (const RenderJob::MouseInput& input : job.mouse) {
    if (stop) break;
    giveMouse(*embed, input);
    stop = settleWorld(browser, *embed, watch, false, job.stallSeconds);
  }
  Pictures taken;
  if (stop) {
    // No picture of a world that is not there.
  } else if (pictures) {
    code = takePictures(job, browser, *embed, watch, slow.get(), taken, stop, err);
  } else if (slow) {
    if (!slow->advance(browser, job.durationMs)) stop = unsettled();
  } else {
    browser.runFor(job.durationMs);
  }
  const bool streamsDone = embed->openStreams() == 0;
  const int ordinal = embed->ordinal();
  const uint64_t frames = watch.frames();
  const uint64_t paints = watch.paints();
  const auto& world = watch.worldStream();
  const uint64_t streamTaken = world ? world->bytesTaken : 0;
  const uint64_t streamLength = world && world->opened ? world->info.length : 0;
  const std::vector<browser::StreamRecord> records = embed->streamRecords();
  const char* drewWith = embed->rendererIsDevice() ? "device" : "software";
  page->destroyEmbed(embed);
  if (!job.quiet) tellDownloadFaults(records, err);

  if (!pictures && stop) {
    err << "kwm-render: " << worldName(job.world) << " failed to load: " << stop->why << '\n';
    code = kExitWorldFailed;
  }
  if (pictures && code == kExitOk) {
    const uint64_t delivered = slow ? slow->sent() : bytes.size();
    Verdict verdict = judge(browser.savedDataFor(page->url(), ordinal), streamsDone,
                            isUrl(job.world) ? nullptr : &bytes, delivered, worldRecord(records));
    // A world that never settled or whose stream stalled failed.
    if (stop) verdict = Verdict{WorldState::failed, stop->why};
    if (verdict.state == WorldState::loading && isUrl(job.world) && !job.quiet)
      err << "kwm-render: " << job.world << " was still arriving when the last picture was taken ("
          << streamTaken << (streamLength ? " of " + std::to_string(streamLength) : std::string())
          << " bytes)\n";
    if (verdict.state == WorldState::failed) {
      err << "kwm-render: " << worldName(job.world) << " failed to load: " << verdict.why << '\n';
      if (!job.allowError) {
        discard(taken);
        code = kExitWorldFailed;
      }
    }
    if (int written = release(taken, err); written != kExitOk) code = written;
    if (job.verbose && code == kExitOk) {
      err << "kwm-render: " << taken.count << " picture" << (taken.count == 1 ? "" : "s") << " as "
          << formatName(job.encoding.format) << ", world " << stateName(verdict.state) << '\n';
    }
    if (code == kExitOk && !job.reference.empty() && taken.count > 0)
      code = checkReference(job, taken.last, err);
    const double virtualSeconds = (plat::timeGetTime() - startMs) / 1000.0;
    if (job.printStats) {
      std::ostream& to = job.output == "-" ? err : out;
      to << "pictures " << taken.count << ", frames " << frames << ", paints " << paints << ", stream "
         << streamTaken << " of " << streamLength << " bytes, last picture at " << taken.lastMs / 1000.0
         << (slow ? " s from the stream's start" : " s of world time") << ", virtual time " << virtualSeconds
         << " s, size " << job.width << "x" << job.height << ", world " << stateName(verdict.state)
         << ", renderer " << drewWith << '\n';
    }
    if (!job.statsJson.empty()) {
      std::ostringstream json;
      json << "{\"world\": \"" << escapeJson(isStdin(job.world) ? "-" : job.world) << "\", \"output\": \""
           << escapeJson(job.output) << "\", \"format\": \"" << formatName(job.encoding.format)
           << "\", \"pictures\": " << taken.count << ", \"frames\": " << frames << ", \"paints\": " << paints
           << ", \"stream_bytes\": " << streamTaken << ", \"stream_length\": " << streamLength
           << ", \"last_picture_seconds\": " << taken.lastMs / 1000.0
           << ", \"from_stream_start\": " << (slow ? "true" : "false")
           << ", \"virtual_seconds\": " << virtualSeconds << ", \"width\": " << job.width
           << ", \"height\": " << job.height << ", \"world_state\": \"" << stateName(verdict.state)
           << "\", \"renderer\": \"" << drewWith << "\", \"exit_code\": " << code << "}\n";
      if (job.statsJson == "-") {
        (job.output == "-" ? err : out) << json.str();
      } else {
        std::ofstream file(job.statsJson, std::ios::trunc);
        if (!(file << json.str()) || !file.flush()) {
          err << "kwm-render: cannot write " << job.statsJson << '\n';
          if (code == kExitOk) code = kExitWriteFailed;
        }
      }
    }
  }
  browser.unloadModule();
  printTrace(browser, job.printTrace, out);
  return code;
}

}  // namespace

int runJob(const RenderJob& job, std::ostream& out, std::ostream& err) {
  if (!job.world.empty() && !isUrl(job.world) && !isStdin(job.world)) {
    std::error_code error;
    if (!fs::is_regular_file(job.world, error)) {
      err << "kwm-render: no world file " << job.world << '\n';
      return kExitMissingInput;
    }
  }
  if (!job.script.empty()) {
    std::error_code error;
    if (!fs::is_regular_file(job.script, error)) {
      err << "kwm-render: no script file " << job.script << '\n';
      return kExitMissingInput;
    }
  }
  if (!job.output.empty() && job.world.empty()) {
    err << "kwm-render: a picture needs a WORLD\n";
    return kExitBadArguments;
  }
  if (!job.output.empty() && job.windowed) {
    err << "kwm-render: pictures come from a windowless embed; drop --windowed\n";
    return kExitBadArguments;
  }
  // Virtual time: a run takes as long as its work, and two runs agree.
  plat::useVirtualClock(true);
  const int depth = plat::getScreenDepth();
  plat::setScreenDepth(job.screenDepth);
  int code = runInBrowser(job, out, err);
  plat::setScreenDepth(depth);
  plat::useVirtualClock(false);
  return code;
}

std::string defaultModulePath() {
  std::error_code error;
  fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (error) return "libkwm22.so";
  return (executable.parent_path().parent_path() / "lib" / "libkwm22.so").string();
}

}  // namespace kwm::render
