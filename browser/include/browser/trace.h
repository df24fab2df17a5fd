// What passed between the stand-in and the module, one line per call.
//
// Every plug-in function the stand-in calls and every browser function it
// receives becomes a line such as
//     NPP_Write(#1, stream 2, offset 0, 4096) = 4096
// A line is written when the call starts and completed with its result when it
// returns, so calls the module makes from inside a plug-in function follow the
// line of that function, indented one step per level. Lines the stand-in adds
// about its own decisions start with "# ".
//
// The trace is for people. It listens to the stand-in's events (observer.h)
// like any other observer; code that needs a figure or an outcome listens to
// those events itself and never reads these lines.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "browser/observer.h"

namespace kwm::browser {

class Trace : public BrowserObserver {
 public:
  // Starts a line at the calling thread's nesting depth and enters one level
  // deeper; returns its index for end().
  size_t begin(std::string text);
  // Completes a line from begin() and leaves its level.
  void end(size_t index, std::string_view result);
  // A complete line at the current depth.
  void note(std::string text);

  std::vector<std::string> lines() const;
  // Lines whose text (without the indentation) starts with prefix.
  size_t count(std::string_view prefix) const;
  // The lines that start with prefix, without their indentation.
  std::vector<std::string> matching(std::string_view prefix) const;
  void clear();

  // Rewrites every line as it is stored (null: none). The lines' wording is
  // not an interface: a test changes it to show that nothing reads it.
  void setRewrite(std::function<std::string(std::string)> rewrite);

  void streamRefused(Embed& embed, const StreamInfo& stream, const std::string& why) override;

 private:
  std::string rewritten(std::string text) const;

  mutable std::mutex mutex_;
  std::function<std::string(std::string)> rewrite_;
  std::vector<std::string> lines_;
};

}  // namespace kwm::browser
