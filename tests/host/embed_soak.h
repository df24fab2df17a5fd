// Embed create/destroy cycles of a world through the browser stand-in and the
// real module, shared by the leak test (embed_soak_module_test.cpp) and the
// memory benchmark (bench/soak_bench.cpp).
//
// A cycle opens a page whose URL is the world's own file (so the world may read
// its neighbours), embeds the world, runs until every embed's streams have
// ended and it has painted since, checks that nothing is left open and closes
// the page. Time is the platform's virtual clock, so no cycle waits for a
// frame timer in real time.
#pragma once

#include <malloc.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "browser/browser.h"
#include "platform/timer.h"

namespace kwm::soak {

enum class SoakMode {
  plain,              // one embed, loaded to the end
  replacedMidStream,  // a second world stream replaces the first half-way
  eightAtOnce,        // eight embeds on one page
};

inline const char* modeName(SoakMode mode) {
  switch (mode) {
    case SoakMode::plain:
      return "plain";
    case SoakMode::replacedMidStream:
      return "replaced-mid-stream";
    case SoakMode::eightAtOnce:
      return "eight-at-once";
  }
  return "?";
}

// The process's resident set in bytes (0 when /proc cannot say).
inline size_t residentBytes() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0;
  size_t resident = 0;
  if (!(statm >> pages >> resident)) return 0;
  return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// Bytes the process's allocator counts as in use, over every arena and the
// blocks it maps on its own. Unlike the resident set, this does not move when
// the allocator keeps freed pages or a new thread touches a cached stack, so a
// leak shows in it at once; it does count the small blocks each thread keeps
// cached, and strings that grow a digit as ids pass a power of ten, so it may
// creep by a few bytes a cycle without anything being lost.
inline size_t heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

class EmbedSoak {
 public:
  // Chunks of 1 KiB, so that a world stream is many writes and a replacement
  // can come half-way through it.
  static constexpr size_t kChunkBytes = 1024;
  static constexpr int kEmbedsAtOnce = 8;

  EmbedSoak(const std::string& modulePath, const std::filesystem::path& world)
      : world_(std::filesystem::absolute(world).lexically_normal()) {
    plat::useVirtualClock(true);
    browser::BrowserOptions options;
    options.fileChunkSize = kChunkBytes;
    browser_ = std::make_unique<browser::Browser>(options);
    if (!browser_->loadModule(modulePath)) {
      error_ = "cannot load the module: " + browser_->error();
      return;
    }
    std::error_code error;
    const auto size = std::filesystem::file_size(world_, error);
    if (error || size == 0) {
      error_ = "no world file " + world_.string();
      return;
    }
    worldChunks_ = (static_cast<size_t>(size) + kChunkBytes - 1) / kChunkBytes;
    ready_ = true;
  }
  ~EmbedSoak() {
    if (browser_) browser_->unloadModule();
    browser_.reset();
    plat::useVirtualClock(false);
  }
  EmbedSoak(const EmbedSoak&) = delete;
  EmbedSoak& operator=(const EmbedSoak&) = delete;

  bool ready() const { return ready_; }
  const std::string& error() const { return error_; }
  browser::Browser& browser() { return *browser_; }

  // One cycle; false with why() when an embed was refused, did not finish
  // loading, or left a stream or a browser allocation behind.
  bool cycle(SoakMode mode) {
    browser::Browser& b = *browser_;
    b.trace().clear();
    browser::Page* page = b.openPage(world_.string());
    const int embeds = mode == SoakMode::eightAtOnce ? kEmbedsAtOnce : 1;
    std::vector<browser::Embed*> shown;
    for (int i = 0; i < embeds; ++i) {
      browser::EmbedSpec spec;
      spec.x = 8 + (i % 4) * 80;
      spec.y = 8 + (i / 4) * 60;
      spec.width = 72;
      spec.height = 52;
      spec.params = {{"src", browser::fileUrl(world_)}};
      browser::Embed* embed = page->embed(spec);
      if (!embed) return fail(page, "the module refused embed " + std::to_string(i));
      shown.push_back(embed);
    }
    if (mode == SoakMode::replacedMidStream) {
      // Half the world's chunks written, then the embed's src again: the
      // second stream replaces the world the first one was loading.
      // Stream numbers run on over the browser's life: the embed's first
      // stream is the world's.
      const std::string embed = "#" + std::to_string(shown[0]->id()) + ", ";
      const std::string open = "NPP_NewStream(" + embed;
      if (!b.runUntil([&] { return b.trace().count(open) > 0; }, kWait))
        return fail(page, "the world stream did not open");
      const std::vector<std::string> opened = b.trace().matching(open);
      const size_t at = opened.empty() ? std::string::npos : opened.front().find("stream ");
      if (at == std::string::npos) return fail(page, "the world stream did not open");
      const std::string stream = opened.front().substr(at, opened.front().find(' ', at + 7) - at);
      const std::string write = "NPP_Write(" + embed + stream + ",";
      const size_t half = (worldChunks_ + 1) / 2;
      if (!b.runUntil([&] { return b.trace().count(write) >= half; }, kWait))
        return fail(page, "the first world stream did not reach its middle");
      if (b.trace().count("NPP_DestroyStream(" + embed + stream + ",") != 0)
        return fail(page, "the first world stream ended before its replacement");
      if (!shown[0]->startWorldStream()) return fail(page, "the replacing stream did not open");
    }
    auto loaded = [&] {
      for (browser::Embed* embed : shown)
        if (embed->openStreams() != 0 || embed->paints() <= embed->paintsAtStreamsEnd()) return false;
      return true;
    };
    if (!b.runUntil(loaded, kWait)) return fail(page, "an embed did not finish loading and paint");
    // Each embed's world streams (the requested ones carry notify data).
    for (browser::Embed* embed : shown) {
      size_t worldStreams = 0;
      for (const std::string& line :
           b.trace().matching("NPP_NewStream(#" + std::to_string(embed->id()) + ", "))
        if (line.find(", notify)") == std::string::npos) ++worldStreams;
      const size_t expected = mode == SoakMode::replacedMidStream ? 2 : 1;
      if (worldStreams != expected)
        return fail(page,
                    std::to_string(worldStreams) + " world streams instead of " + std::to_string(expected));
    }
    // Every request the module made was answered.
    const size_t requests = b.trace().count("NPN_GetURLNotify(");
    const size_t answers = b.trace().count("NPP_URLNotify(");
    if (requests != answers)
      return fail(page, std::to_string(requests) + " requests but " + std::to_string(answers) + " answers");
    b.closePage(page);
    if (b.liveAllocations() != 0)
      return fail(nullptr,
                  std::to_string(b.liveAllocations()) + " browser allocations left after the page closed");
    return true;
  }

  const std::string& why() const { return why_; }

 private:
  // Long enough for any machine; a cycle that needs it has hung.
  static constexpr std::chrono::seconds kWait{60};

  bool fail(browser::Page* page, std::string why) {
    why_ = std::move(why);
    if (page) browser_->closePage(page);
    return false;
  }

  std::filesystem::path world_;
  std::unique_ptr<browser::Browser> browser_;
  size_t worldChunks_ = 0;
  bool ready_ = false;
  std::string error_;
  std::string why_;
};

}  // namespace kwm::soak
