/*
 * Streams several byte buffers one after another, as the virtual clock earns them. Advancing moves
 * the clock in short steps and settles the module before feeding it, so timers that came due run
 * ahead of the new bytes. Feeding turns the total elapsed time into one byte budget, which the
 * lanes use up in order. A failed settle ends the call at once, leaving the steps not yet taken
 * undone.
 */
#include "slow_stream.h"

#include <algorithm>
#include <string_view>

#include "browser/page.h"
#include "platform/timer.h"

namespace kwm::render {

// A chunk of 0 becomes 1, since feed would otherwise loop without sending anything.
SlowStream::SlowStream(std::string bytes, uint32_t rate, size_t chunk, std::chrono::milliseconds settleLimit)
    : rate_(rate), chunk_(std::max<size_t>(chunk, 1)), settleLimit_(settleLimit) {
  auto source =
      std::make_shared<browser::ScriptedSource>(browser::kKwmMimeType, static_cast<uint32_t>(bytes.size()));
  lanes_.push_back({std::move(bytes), std::move(source)});
}

std::shared_ptr<browser::ScriptedSource> SlowStream::addFollowingFile(std::string bytes) {
  auto source = std::make_shared<browser::ScriptedSource>("application/octet-stream",
                                                          static_cast<uint32_t>(bytes.size()));
  lanes_.push_back({std::move(bytes), source});
  return source;
}

bool SlowStream::advance(browser::Browser& browser, uint32_t ms,
                         const std::function<void(size_t)>& progress) {
  while (ms > 0) {
    if (allFinished()) {
      // Nothing more to hand over: the clock goes straight on, as for a world
      // streamed at once.
      plat::jumpVirtualClock(ms);
      // Time still counts while the line is idle, so a file added later finds that budget already
      // due.
      elapsedMs_ += ms;
      return browser.settle(settleLimit_);
    }
    const uint32_t step = std::min(ms, kStepMs);
    plat::jumpVirtualClock(step);
    elapsedMs_ += step;
    ms -= step;
    const size_t before = sent();
    if (!browser.settle(settleLimit_) || !feed(browser)) return false;
    if (progress && sent() != before) progress(sent());
  }
  return true;
}

bool SlowStream::feed(browser::Browser& browser) {
  // Computed from the total time, so fractions are not lost between steps: at 150 bytes per
  // second, 10 ms gives 1 byte and 20 ms gives 3.
  uint64_t due = uint64_t{rate_} * elapsedMs_ / 1000;
  for (Lane& lane : lanes_) {
    if (lane.finished) {
      due -= std::min<uint64_t>(due, lane.bytes.size());
      continue;
    }
    const size_t laneDue = static_cast<size_t>(std::min<uint64_t>(lane.bytes.size(), due));
    while (lane.sent < laneDue) {
      const size_t count = std::min(chunk_, laneDue - lane.sent);
      lane.source->push(std::string_view(lane.bytes).substr(lane.sent, count));
      lane.sent += count;
      if (!browser.settle(settleLimit_)) return false;
    }
    // An unfinished lane holds back those behind it; an empty one passes here and finishes with
    // nothing due.
    if (lane.sent < lane.bytes.size()) return true;
    // The world's end starts the world or shows the error display; a
    // following file's ends its download.
    lane.source->finish();
    lane.finished = true;
    if (!browser.settle(settleLimit_)) return false;
    due -= std::min<uint64_t>(due, lane.bytes.size());
  }
  return true;
}

}  // namespace kwm::render
