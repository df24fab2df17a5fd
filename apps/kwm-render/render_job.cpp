#include "render_job.h"

#include <png.h>

#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <iostream>
#include <string>
#include <system_error>

#include "browser/browser.h"
#include "browser/stream_source.h"
#include "platform/gdi.h"
#include "platform/window.h"
#include "platform/timer.h"
#include "stream_faults.h"
#include "embed_watch.h"
#include "world_check.h"

namespace kwm::render {
namespace fs = std::filesystem;
namespace {

// The embed sits away from the page's corner: the module skips windowless
// painting while its window is at 0,0.
constexpr int kMargin = 8;
// Real time allowed for the module's first paint request (below).
constexpr std::chrono::seconds kFirstFrameWait{5};

// A world time in whole milliseconds, the platform clock's unit.
uint32_t toMs(double seconds) { return static_cast<uint32_t>(std::llround(seconds * 1000.0)); }

// Real time in which a frame counts as settled when no repaint request comes.
constexpr std::chrono::milliseconds kQuiet{150};

// Pumps on the frozen clock until the module stops asking for paints: every
// update then in flight has rendered and been painted, so the page shows the
// frame of the clock's present time. The module's update thread runs in real
// time, hence the real-time quiet period; virtual time does not move here.
void settle(browser::Browser& browser, const EmbedWatch& watch) {
  for (int rounds = 0; rounds < 200; ++rounds) {
    const uint64_t before = watch.frames();
    if (!browser.runUntil([&] { return watch.frames() > before; }, kQuiet)) break;
  }
  browser.pump();
}

bool isUrl(const std::string& world) { return world.find("://") != std::string::npos; }

// The embed's rectangle of the page surface as RGBA, opaque.
bool copyRect(browser::Page& page, const browser::EmbedSpec& spec, Picture& picture) {
  plat::SurfaceView view{};
  if (!page.surface() || !plat::getSurfaceView(page.surface(), &view)) return false;
  if (spec.x + spec.width > view.width || spec.y + spec.height > view.height) return false;
  picture.width = spec.width;
  picture.height = spec.height;
  picture.rgba.resize(static_cast<size_t>(spec.width) * spec.height * 4);
  uint8_t* to = picture.rgba.data();
  for (int y = 0; y < spec.height; ++y) {
    const uint8_t* row = view.pixels + static_cast<ptrdiff_t>(spec.y + y) * view.stride + spec.x * 4;
    for (int x = 0; x < spec.width; ++x, row += 4, to += 4) {
      to[0] = row[2];
      to[1] = row[1];
      to[2] = row[0];
      to[3] = 255;
    }
  }
  return true;
}

// Fills the embed's rectangle of the page with a colour and has the module
// paint over it. A transparent embed composes its queued frame over whatever
// the page shows at each paint, so two paints with nothing rendered between
// them draw the same frame over two backgrounds.
void paintOver(browser::Embed& embed, plat::COLORREF colour) {
  const browser::EmbedSpec& spec = embed.spec();
  plat::HDC dc = embed.page().surface();
  plat::RECT area{spec.x, spec.y, spec.x + spec.width, spec.y + spec.height};
  plat::HBRUSH brush = plat::CreateSolidBrush(colour);
  plat::FillRect(dc, &area, brush);
  plat::DeleteObject(brush);
  embed.sendEvent(plat::WM_PAINT, reinterpret_cast<plat::WPARAM>(dc), reinterpret_cast<plat::LPARAM>(&area));
}

// A transparent picture from the same frame painted over black and over white.
void unmixAlpha(const Picture& overBlack, const Picture& overWhite, Picture& picture) {
  picture.width = overBlack.width;
  picture.height = overBlack.height;
  picture.rgba.resize(overBlack.rgba.size());
  for (size_t i = 0; i + 3 < overBlack.rgba.size(); i += 4) {
    // Over black a pixel is a*c, over white a*c + (1-a)*255: the difference of
    // the two is what the page lets through. The three channels say the same
    // up to the module's rounding; their mean is taken.
    int through = 0;
    for (size_t k = 0; k < 3; ++k)
      through += std::clamp(int{overWhite.rgba[i + k]} - int{overBlack.rgba[i + k]}, 0, 255);
    const int alpha = 255 - (through + 1) / 3;
    picture.rgba[i + 3] = static_cast<uint8_t>(alpha);
    for (size_t k = 0; k < 3; ++k) {
      const int colour = alpha == 0 ? 0 : (overBlack.rgba[i + k] * 255 + alpha / 2) / alpha;
      picture.rgba[i + k] = static_cast<uint8_t>(std::min(colour, 255));
    }
  }
}

// The picture the embed shows now. With alpha it is unmixed from the same
// frame painted over black and over white.
bool capture(browser::Embed& embed, bool alpha, Picture& picture) {
  if (!alpha) return copyRect(embed.page(), embed.spec(), picture);
  Picture overBlack, overWhite;
  paintOver(embed, plat::RGB(0, 0, 0));
  if (!copyRect(embed.page(), embed.spec(), overBlack)) return false;
  paintOver(embed, plat::RGB(255, 255, 255));
  if (!copyRect(embed.page(), embed.spec(), overWhite)) return false;
  unmixAlpha(overBlack, overWhite, picture);
  return true;
}

void printTrace(const browser::Browser& browser, bool wanted, std::ostream& out) {
  if (!wanted) return;
  for (const std::string& line : browser.trace().lines()) out << line << '\n';
}

// A world file delivered at a rate in virtual time: the clock is moved in
// steps, and each step passes on the bytes due by its end.
//
// The module's update thread runs in real time while the clock stands still,
// and an update asked for while one is running waits for the world's frame
// timer, in virtual time. So that what a picture shows does not depend on how
// fast that thread happened to be, nothing is handed over while an update is
// running: after a step that fired a timer (the frame timer asks for an
// update), and after each chunk while the progress bar follows the bytes
// (each chunk asks for one), the stream waits until the embed has painted
// again, which it does once that update has rendered.
class SlowStream {
 public:
  // framesFollowBytes: the embed has a download size, so each chunk moves the
  // progress bar and asks for an update.
  SlowStream(std::string bytes, uint32_t rate, size_t chunk, bool framesFollowBytes)
      : bytes_(std::move(bytes)),
        rate_(rate),
        chunk_(std::max<size_t>(chunk, 1)),
        framesFollowBytes_(framesFollowBytes),
        source_(std::make_shared<browser::ScriptedSource>("application/vnd.talvora.kwm22",
                                                          static_cast<uint32_t>(bytes_.size()))) {}

  const std::shared_ptr<browser::ScriptedSource>& source() const { return source_; }
  size_t sent() const { return sent_; }
  // The embed whose paints tell that an update has been shown.
  void attach(browser::Embed& embed) { embed_ = &embed; }

  void advance(browser::Browser& browser, uint32_t ms) {
    while (ms > 0) {
      if (finished_) {
        // Nothing more to hand over: the clock goes straight on, as for a
        // world streamed at once.
        plat::advanceVirtualClock(ms);
        elapsedMs_ += ms;
        browser.pump();
        return;
      }
      const uint32_t step = std::min(ms, kStepMs);
      const uint64_t painted = paints();
      const uint64_t fired = plat::timerCallbacksRun();
      plat::advanceVirtualClock(step);
      elapsedMs_ += step;
      ms -= step;
      browser.pump();
      if (plat::timerCallbacksRun() != fired) awaitPaint(browser, painted);
      feed(browser);
    }
  }

  // Hands over the bytes due by now (none at the start, unless the file is
  // empty), a chunk at a time, and ends the stream after the last.
  void feed(browser::Browser& browser) {
    if (finished_) return;
    const size_t due = static_cast<size_t>(std::min<uint64_t>(bytes_.size(), uint64_t{rate_} * elapsedMs_ / 1000));
    while (sent_ < due) {
      const size_t count = std::min(chunk_, due - sent_);
      const uint64_t painted = paints();
      source_->push(std::string_view(bytes_).substr(sent_, count));
      sent_ += count;
      browser.pump();
      if (framesFollowBytes_) awaitPaint(browser, painted);
    }
    if (sent_ == bytes_.size()) {
      // The end starts the world or shows the error display: a frame either way.
      const uint64_t painted = paints();
      source_->finish();
      finished_ = true;
      browser.pump();
      awaitPaint(browser, painted);
    }
  }

 private:
  static constexpr uint32_t kStepMs = 10;
  // Real time allowed for an update to be shown; only a step whose timer was
  // not the frame timer, or a chunk that asks for no update, waits this long.
  static constexpr std::chrono::milliseconds kPaintWait{1000};

  uint64_t paints() const { return embed_ ? embed_->paints() : 0; }
  void awaitPaint(browser::Browser& browser, uint64_t painted) {
    if (!embed_) return;
    browser.runUntil([&] { return embed_->paints() > painted; }, kPaintWait);
  }

  std::string bytes_;
  uint32_t rate_;
  size_t chunk_;
  bool framesFollowBytes_;
  std::shared_ptr<browser::ScriptedSource> source_;
  browser::Embed* embed_ = nullptr;
  uint64_t elapsedMs_ = 0;
  size_t sent_ = 0;
  bool finished_ = false;
};

// The download size the module ends up with: the last of the embed's
// "DownloadSize" parameters (names without case) that is a decimal number.
uint64_t effectiveDownloadSize(const std::vector<std::pair<std::string, std::string>>& params) {
  uint64_t size = 0;
  for (const auto& [name, value] : params) {
    if (name.size() != 12 || !std::equal(name.begin(), name.end(), "downloadsize", [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == b;
        }))
      continue;
    uint64_t parsed = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
    if (error == std::errc() && end == value.data() + value.size() && !value.empty()) size = parsed;
  }
  return size;
}

// A bar of 40 cells and the count, drawn over itself with a carriage return.
void drawProgress(std::ostream& err, uint32_t done, uint32_t total) {
  constexpr uint32_t kCells = 40;
  const uint32_t filled = static_cast<uint32_t>(uint64_t{done} * kCells / total);
  err << "\r[" << std::string(filled, '#') << std::string(kCells - filled, '.') << "] " << done << '/' << total
      << std::flush;
}

bool encode(const Picture& picture, bool alpha, std::ostream& stream);

// The pictures taken so far. Files are written as they come and removed again
// when the world turns out to have failed; pictures for stdout are held until
// then.
struct Pictures {
  std::vector<std::string> files;
  std::string held;
  uint32_t count = 0;
  // World time of the last picture, in ms.
  uint32_t lastMs = 0;
};

int keep(const Picture& picture, bool alpha, const std::string& path, Pictures& pictures, std::ostream& err) {
  if (path == "-") {
    std::ostringstream png;
    if (!encode(picture, alpha, png)) {
      err << "kwm-render: cannot encode the picture\n";
      return kExitWriteFailed;
    }
    pictures.held += png.str();
  } else {
    const bool existed = std::find(pictures.files.begin(), pictures.files.end(), path) != pictures.files.end();
    if (int code = writePng(picture, alpha, path, err); code != kExitOk) return code;
    if (!existed) pictures.files.push_back(path);
  }
  ++pictures.count;
  return kExitOk;
}

// The pictures of a started world: the clock, frozen since the world's start
// (time 0), is moved straight to each picture's time, which fires the frame
// timer of a running animation, and the update it asks for reads exactly that
// time.
int takePictures(const RenderJob& job, browser::Browser& browser, browser::Embed& embed, const EmbedWatch& watch,
                 SlowStream* slow, Pictures& pictures, std::ostream& err) {
  settle(browser, watch);
  const uint32_t first = job.timeSeconds < 0 ? 0 : toMs(job.timeSeconds);
  uint32_t now = 0;
  for (uint32_t n = 0; n < job.frames; ++n) {
    const uint32_t at = first + toMs(n / job.fps);
    if (at > now) {
      if (slow) {
        slow->advance(browser, at - now);
      } else {
        plat::advanceVirtualClock(at - now);
      }
      now = at;
      settle(browser, watch);
    }
    Picture picture;
    if (!capture(embed, job.transparent, picture)) {
      err << "kwm-render: the page has no picture of the embed\n";
      return kExitModuleFailed;
    }
    const std::string path = job.frames > 1 ? framePath(job.output, n) : job.output;
    if (int code = keep(picture, job.transparent, path, pictures, err); code != kExitOk) return code;
    pictures.lastMs = now;
    if (job.showProgress) drawProgress(err, pictures.count, job.frames);
  }
  if (job.showProgress) err << '\n';
  return kExitOk;
}

// Names the module looks up in its built-in progress world (and only there).
bool hasProgressWorldNames(const std::set<std::string>& names) {
  return names.count("ProgressBarTransform") && names.count("ErrorTransform") && names.count("AutoAnimation");
}

enum class WorldState { started, loading, failed };

const char* stateName(WorldState state) {
  switch (state) {
    case WorldState::started:
      return "started";
    case WorldState::loading:
      return "loading";
    case WorldState::failed:
      return "failed";
  }
  return "";
}

// What the browser side knows of the world after the run. The module tells
// its browser nothing when it gives up on a world stream: it takes every byte
// and shows its error display instead of the world. What it does hand back is
// the world it shows, as the saved data of NPP_Destroy (the embed is given
// "SaveState"), once that world has started; before then it hands back
// nothing. When, after the whole world file and every download arrived, there
// is no saved data (or it is the progress world, from a module that still
// saves it), the world failed to load. The loader's decoder, run here on the
// file (world_check.h), says what failed and where.
struct Verdict {
  WorldState state = WorldState::started;
  std::string why;
};

// file: the world file's bytes, null for a world fetched by URL. delivered:
// the bytes of it handed to the module. stream: the world stream's record once
// it has ended (null before), which says what a world by URL brought.
Verdict judge(const std::vector<uint8_t>& saved, bool streamsDone, const std::string* file, uint64_t delivered,
              const browser::StreamRecord* stream) {
  Verdict verdict;
  std::optional<WorldCheck> check;
  if (file) check = checkWorld(*file);
  const bool faultArrived = check && !check->whole && check->faultOffset < delivered;
  if (!saved.empty()) {
    const WorldCheck shown =
        checkWorld(std::string_view(reinterpret_cast<const char*>(saved.data()), saved.size()));
    if (!hasProgressWorldNames(shown.names)) return verdict;
    // A world of one's own that carries those names cannot be told from the
    // progress world this way; the check of its file still can be.
    const bool ownNames = check && hasProgressWorldNames(check->names);
    if (ownNames && !faultArrived) return verdict;
  }
  if (!streamsDone && !faultArrived) {
    verdict.state = WorldState::loading;
    return verdict;
  }
  verdict.state = WorldState::failed;
  if (check && !check->whole) {
    verdict.why = check->fault;
  } else if (check) {
    verdict.why = "the module did not start the world after the whole file (" + std::to_string(delivered) +
                  " bytes) arrived, though the loader's decoder reads all of it";
  } else if (const std::string fault = stream ? worldStreamFault(*stream) : std::string(); !fault.empty()) {
    verdict.why = fault;
  } else {
    verdict.why = "the module did not start the world after its whole stream arrived";
  }
  return verdict;
}

// The world stream's record among an embed's finished streams, or null.
const browser::StreamRecord* worldRecord(const std::vector<browser::StreamRecord>& records) {
  for (const browser::StreamRecord& record : records)
    if (!record.requested) return &record;
  return nullptr;
}

// The world stream failed before it opened (no file, no connection): no frame
// of the world's will follow.
bool worldNeverOpened(const browser::Embed& embed) {
  const browser::StreamRecord* world = worldRecord(embed.streamRecords());
  return world && !world->opened;
}

// Names on err every download of the module's that did not bring its file;
// the run goes on as it would (a world draws without a missing image).
void tellDownloadFaults(const std::vector<browser::StreamRecord>& records, std::ostream& err) {
  for (const browser::StreamRecord& record : records) {
    if (const std::string fault = downloadFault(record); !fault.empty())
      err << "kwm-render: " << record.url << " did not arrive: " << fault << '\n';
  }
}

// The bytes of a local world file; false when it cannot be read.
bool readWorld(const fs::path& path, std::string& bytes) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  if (error) return false;
  bytes.assign(static_cast<size_t>(size), '\0');
  std::ifstream in(path, std::ios::binary);
  return static_cast<bool>(in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())));
}

int runInBrowser(const RenderJob& job, std::ostream& out, std::ostream& err) {
  browser::BrowserOptions options;
  if (job.chunkBytes != 0) options.fileChunkSize = job.chunkBytes;
  options.stallSeconds = job.stallSeconds;
  browser::Browser browser(options);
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
  if (isUrl(job.world)) {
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
      spec.params.emplace_back("DownloadSize", std::to_string(bytes.size()));
      // The size goes in now, so that it is known; the bar's frames follow
      // the bytes unless a later parameter sets the size to 0.
      std::vector<std::pair<std::string, std::string>> all = spec.params;
      all.insert(all.end(), job.params.begin(), job.params.end());
      slow = std::make_unique<SlowStream>(bytes, job.streamRate,
                                          job.chunkBytes != 0 ? job.chunkBytes : options.fileChunkSize,
                                          effectiveDownloadSize(all) != 0);
      browser.serveScripted(browser::fileUrl(world), slow->source());
    }
  }
  spec.params.insert(spec.params.end(), job.params.begin(), job.params.end());
  if (pictures) {
    spec.params.emplace_back("Transparent", job.transparent ? "true" : "false");
    // Last, so that it holds: the world the module shows comes back at NPP_Destroy.
    spec.params.emplace_back("SaveState", "true");
  }
  if (job.antialias) spec.params.emplace_back("Antialiased", "true");
  if (!job.dither) spec.params.emplace_back("Dithered", "false");

  browser::Page* page = browser.openPage(pageUrl, pageOptions);
  browser::Embed* embed = page->createEmbed(spec);
  if (embed) watch.watch(*embed);
  int code = kExitOk;
  if (!embed) {
    err << "kwm-render: the module refused the embed\n";
    code = kExitModuleFailed;
  } else {
    embed->setWindow();
    embed->startWorldStream();
    if (slow) {
      slow->attach(*embed);
      slow->feed(browser);
      browser.pump();
    }
    // The module renders its first frame on its own update thread, in real
    // time; virtual time would otherwise run out before that frame is asked
    // to be painted. A windowed embed's paint requests do not pass the
    // browser, so only a windowless one can be waited for.
    if (embed->windowless()) {
      browser.runUntil([&] { return watch.frames() > 0; }, kFirstFrameWait);
      // The same for the world's own first frame, which follows the end of
      // its stream (when it has no downloads to wait for).
      if (!job.world.empty() && !slow) {
        browser.runUntil(
            [&] {
              const auto& world = watch.worldStream();
              return (world && world->end && watch.frames() > world->framesAtEnd) || worldNeverOpened(*embed);
            },
            kFirstFrameWait);
      }
    }
    Pictures taken;
    if (pictures) {
      code = takePictures(job, browser, *embed, watch, slow.get(), taken, err);
    } else if (slow) {
      slow->advance(browser, job.durationMs);
    } else {
      browser.runFor(job.durationMs);
    }
    const bool streamsDone = embed->openStreams() == 0;
    const int ordinal = embed->ordinal();
    const uint64_t frames = watch.frames();
    const uint64_t paints = watch.paints();
    struct {
      uint64_t taken = 0;
      uint64_t length = 0;
    } stream;
    if (const auto& world = watch.worldStream()) {
      stream.taken = world->bytesTaken;
      stream.length = world->opened ? world->info.length : 0;
    }
    const std::vector<browser::StreamRecord> records = embed->streamRecords();
    page->destroyEmbed(embed);
    tellDownloadFaults(records, err);

    if (pictures && code == kExitOk) {
      const uint64_t delivered = slow ? slow->sent() : bytes.size();
      const Verdict verdict = judge(browser.savedDataFor(page->url(), ordinal), streamsDone,
                                    isUrl(job.world) ? nullptr : &bytes, delivered, worldRecord(records));
      if (verdict.state == WorldState::loading && isUrl(job.world))
        err << "kwm-render: " << job.world << " was still arriving when the last picture was taken (" << stream.taken
            << (stream.length ? " of " + std::to_string(stream.length) : std::string()) << " bytes)\n";
      if (verdict.state == WorldState::failed) {
        err << "kwm-render: " << job.world << " failed to load: " << verdict.why << '\n';
        if (!job.allowError) {
          for (const std::string& file : taken.files) {
            std::error_code ignored;
            fs::remove(file, ignored);
          }
          taken.held.clear();
          code = kExitWorldFailed;
        }
      }
      if (!taken.held.empty() && !(std::cout.write(taken.held.data(), static_cast<std::streamsize>(taken.held.size())) &&
                                   std::cout.flush())) {
        err << "kwm-render: cannot write the picture to stdout\n";
        code = kExitWriteFailed;
      }
      if (job.printStats) {
        std::ostream& to = job.output == "-" ? err : out;
        to << "pictures " << taken.count << ", frames " << frames << ", paints " << paints << ", stream "
           << stream.taken << " of " << stream.length << " bytes, last picture at " << taken.lastMs / 1000.0
           << (slow ? " s from the stream's start" : " s of world time") << ", virtual time "
           << (plat::timeGetTime() - startMs) / 1000.0 << " s, size " << job.width << "x" << job.height
           << ", world " << stateName(verdict.state) << '\n';
      }
    }
  }
  browser.unloadModule();
  printTrace(browser, job.printTrace, out);
  return code;
}

}  // namespace

int runJob(const RenderJob& job, std::ostream& out, std::ostream& err) {
  if (!job.world.empty() && !isUrl(job.world)) {
    std::error_code error;
    if (!fs::is_regular_file(job.world, error)) {
      err << "kwm-render: no world file " << job.world << '\n';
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

std::string framePath(const std::string& pattern, uint32_t n) {
  std::string path = pattern;
  const std::string number = std::to_string(n);
  for (size_t at = path.find("{n}"); at != std::string::npos; at = path.find("{n}", at + number.size()))
    path.replace(at, 3, number);
  return path;
}

namespace {

void pngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* stream = static_cast<std::ostream*>(png_get_io_ptr(png));
  stream->write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(length));
  if (!*stream) png_error(png, "write failed");
}

void pngFlush(png_structp png) { static_cast<std::ostream*>(png_get_io_ptr(png))->flush(); }

[[noreturn]] void pngFail(png_structp png, png_const_charp) { longjmp(png_jmpbuf(png), 1); }

// libpng reports failure by longjmp: nothing here owns anything it would skip.
bool encode(const Picture& picture, bool alpha, std::ostream& stream) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, &pngFail, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  std::vector<png_bytep> rows(static_cast<size_t>(picture.height));
  std::vector<uint8_t> rgb;
  const int channels = alpha ? 4 : 3;
  if (!alpha) {
    rgb.resize(static_cast<size_t>(picture.width) * picture.height * 3);
    for (size_t i = 0, j = 0; i < picture.rgba.size(); i += 4, j += 3) {
      rgb[j] = picture.rgba[i];
      rgb[j + 1] = picture.rgba[i + 1];
      rgb[j + 2] = picture.rgba[i + 2];
    }
  }
  uint8_t* base = alpha ? const_cast<uint8_t*>(picture.rgba.data()) : rgb.data();
  for (int y = 0; y < picture.height; ++y) rows[static_cast<size_t>(y)] = base + static_cast<size_t>(y) * picture.width * channels;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &stream, &pngWrite, &pngFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
               alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

int writePng(const Picture& picture, bool alpha, const std::string& path, std::ostream& err) {
  if (path == "-") {
    if (!encode(picture, alpha, std::cout) || !std::cout.flush()) {
      err << "kwm-render: cannot write the picture to stdout\n";
      return kExitWriteFailed;
    }
    return kExitOk;
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) {
    err << "kwm-render: cannot create " << path << '\n';
    return kExitCannotCreate;
  }
  if (!encode(picture, alpha, file) || !file.flush()) {
    err << "kwm-render: cannot write " << path << '\n';
    return kExitWriteFailed;
  }
  return kExitOk;
}

std::string defaultModulePath() {
  std::error_code error;
  fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (error) return "libkwm22.so";
  return (executable.parent_path().parent_path() / "lib" / "libkwm22.so").string();
}

}  // namespace kwm::render
