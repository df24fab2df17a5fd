#include "render_job.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>

#include "browser/browser.h"
#include "platform/timer.h"

namespace kwm::render {
namespace fs = std::filesystem;
namespace {

// The embed sits away from the page's corner: the module skips windowless
// painting while its window is at 0,0.
constexpr int kMargin = 8;
// Real time allowed for the module's first paint request (below).
constexpr std::chrono::seconds kFirstFrameWait{5};

// Whether a line starting with `paint` follows the first line starting with
// `after` (indentation aside).
bool paintedAfter(const browser::Trace& trace, const std::string& after, const std::string& paint) {
  bool seen = false;
  for (const std::string& line : trace.lines()) {
    const size_t text = line.find_first_not_of(' ');
    if (text == std::string::npos) continue;
    if (!seen) {
      seen = line.compare(text, after.size(), after) == 0;
    } else if (line.compare(text, paint.size(), paint) == 0) {
      return true;
    }
  }
  return false;
}

void printTrace(const browser::Browser& browser, bool wanted, std::ostream& out) {
  if (!wanted) return;
  for (const std::string& line : browser.trace().lines()) out << line << '\n';
}

int runInBrowser(const RenderJob& job, std::ostream& out, std::ostream& err) {
  browser::BrowserOptions options;
  if (job.chunkBytes != 0) options.fileChunkSize = job.chunkBytes;
  browser::Browser browser(options);
  if (!browser.loadModule(job.modulePath)) {
    err << "kwm-render: cannot load the module " << job.modulePath << ": " << browser.error() << '\n';
    printTrace(browser, job.printTrace, out);
    return kExitModuleFailed;
  }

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
  if (!job.world.empty()) {
    // The page is the world's own file, so the world may read its neighbours.
    std::error_code error;
    fs::path world = fs::absolute(job.world, error).lexically_normal();
    pageUrl = world.string();
    spec.params.emplace_back("src", browser::fileUrl(world));
  }
  spec.params.insert(spec.params.end(), job.params.begin(), job.params.end());

  browser::Page* page = browser.openPage(pageUrl, pageOptions);
  browser::Embed* embed = page->createEmbed(spec);
  int code = kExitOk;
  if (!embed) {
    err << "kwm-render: the module refused the embed\n";
    code = kExitModuleFailed;
  } else {
    embed->setWindow();
    embed->startWorldStream();
    // The module renders its first frame on its own update thread, in real
    // time; virtual time would otherwise run out before that frame is asked
    // to be painted. A windowed embed's paint requests do not pass the
    // browser, so only a windowless one can be waited for.
    if (embed->windowless()) {
      const std::string request = "NPN_InvalidateRect(#" + std::to_string(embed->id()) + ",";
      browser.runUntil([&] { return browser.trace().count(request) > 0; }, kFirstFrameWait);
      // The same for the world's own first frame, which follows the end of
      // its stream (when it has no downloads to wait for).
      if (!job.world.empty()) {
        const std::string streamEnd = "NPP_DestroyStream(#" + std::to_string(embed->id()) + ",";
        browser.runUntil([&] { return paintedAfter(browser.trace(), streamEnd, request); }, kFirstFrameWait);
      }
    }
    browser.runFor(job.durationMs);
    page->destroyEmbed(embed);
  }
  browser.unloadModule();
  printTrace(browser, job.printTrace, out);
  return code;
}

}  // namespace

int runJob(const RenderJob& job, std::ostream& out, std::ostream& err) {
  // Virtual time: a run takes as long as its work, and two runs agree.
  plat::useVirtualClock(true);
  int code = runInBrowser(job, out, err);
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
