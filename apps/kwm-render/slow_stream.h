// A world file delivered at a rate in virtual time, so that the progress world
// and its bar show until the world starts; and after it, on the same line at
// the same rate, the streamed animation files the world names, so that an
// animation can be seen playing while its keys still arrive.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

  // The world's source.
  const std::shared_ptr<browser::ScriptedSource>& source() const { return lanes_.front().source; }
  // A file that follows the world (and the files added before it) on the
  // line; its source, to be served at the file's URL.
  std::shared_ptr<browser::ScriptedSource> addFollowingFile(std::string bytes);
  // The world's bytes handed over, and whether they all have been.
  size_t sent() const { return lanes_.front().sent; }
  size_t size() const { return lanes_.front().bytes.size(); }
  bool finished() const { return lanes_.front().finished; }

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

  // One file on the line: the world first, then the files that follow it.
  // A file's bytes fall due once every byte before it on the line has.
  struct Lane {
    std::string bytes;
    std::shared_ptr<browser::ScriptedSource> source;
    size_t sent = 0;
    bool finished = false;
  };

  bool allFinished() const { return lanes_.back().finished; }

  uint32_t rate_;
  size_t chunk_;
  std::chrono::milliseconds settleLimit_;
  std::vector<Lane> lanes_;
  uint64_t elapsedMs_ = 0;
};

}  // namespace kwm::render
