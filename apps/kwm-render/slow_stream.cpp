#include "slow_stream.h"

#include <algorithm>
#include <string_view>

#include "browser/page.h"
#include "platform/timer.h"

namespace kwm::render {

SlowStream::SlowStream(std::string bytes, uint32_t rate, size_t chunk, std::chrono::milliseconds settleLimit)
    : bytes_(std::move(bytes)),
      rate_(rate),
      chunk_(std::max<size_t>(chunk, 1)),
      settleLimit_(settleLimit),
      source_(std::make_shared<browser::ScriptedSource>(browser::kKwmMimeType,
                                                        static_cast<uint32_t>(bytes_.size()))) {}

bool SlowStream::advance(browser::Browser& browser, uint32_t ms,
                         const std::function<void(size_t)>& progress) {
  while (ms > 0) {
    if (finished_) {
      // Nothing more to hand over: the clock goes straight on, as for a world
      // streamed at once.
      plat::jumpVirtualClock(ms);
      elapsedMs_ += ms;
      return browser.settle(settleLimit_);
    }
    const uint32_t step = std::min(ms, kStepMs);
    plat::jumpVirtualClock(step);
    elapsedMs_ += step;
    ms -= step;
    const size_t before = sent_;
    if (!browser.settle(settleLimit_) || !feed(browser)) return false;
    if (progress && sent_ != before) progress(sent_);
  }
  return true;
}

bool SlowStream::feed(browser::Browser& browser) {
  if (finished_) return true;
  const size_t due =
      static_cast<size_t>(std::min<uint64_t>(bytes_.size(), uint64_t{rate_} * elapsedMs_ / 1000));
  while (sent_ < due) {
    const size_t count = std::min(chunk_, due - sent_);
    source_->push(std::string_view(bytes_).substr(sent_, count));
    sent_ += count;
    if (!browser.settle(settleLimit_)) return false;
  }
  if (sent_ == bytes_.size()) {
    // The end starts the world or shows the error display.
    source_->finish();
    finished_ = true;
    if (!browser.settle(settleLimit_)) return false;
  }
  return true;
}

}  // namespace kwm::render
