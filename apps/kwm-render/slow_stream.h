// A world file delivered at a rate in virtual time, so that the progress world
// and its bar show until the world starts.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "browser/browser.h"
#include "browser/stream_source.h"

namespace kwm::render {

// The clock is moved in steps, and each step passes on the bytes due by its
// end. After each step, and after each chunk it hands over, the stream lets the
// module settle (Browser::settle: every update it asked for has rendered and
// been painted) before anything else happens, so what a picture shows does not
// depend on how fast the module's update thread happened to be.
class SlowStream {
 public:
  // settleLimit: the real time the module may take to settle after a step.
  SlowStream(std::string bytes, uint32_t rate, size_t chunk, std::chrono::milliseconds settleLimit);

  const std::shared_ptr<browser::ScriptedSource>& source() const { return source_; }
  size_t sent() const { return sent_; }
  size_t size() const { return bytes_.size(); }
  bool finished() const { return finished_; }

  // Moves the clock on by ms, handing over what falls due. False when the
  // module did not settle within the limit.
  // progress, when given, hears the bytes sent after each step.
  bool advance(browser::Browser& browser, uint32_t ms, const std::function<void(size_t)>& progress = {});
  // Hands over the bytes due by now (none at the start, unless the file is
  // empty), a chunk at a time, and ends the stream after the last. False as
  // for advance.
  bool feed(browser::Browser& browser);

 private:
  static constexpr uint32_t kStepMs = 10;

  std::string bytes_;
  uint32_t rate_;
  size_t chunk_;
  std::chrono::milliseconds settleLimit_;
  std::shared_ptr<browser::ScriptedSource> source_;
  uint64_t elapsedMs_ = 0;
  size_t sent_ = 0;
  bool finished_ = false;
};

}  // namespace kwm::render
