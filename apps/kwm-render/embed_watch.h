// What kwm-render hears of its one embed through the stand-in's observer: the
// frames the module rendered (its repaint requests), the paints it was given,
// and its streams, the world stream first of all. Every figure of --stats and
// every condition a picture waits for is read here, never from the trace.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "browser/browser.h"
#include "browser/observer.h"

namespace kwm::render {

class EmbedWatch : public browser::BrowserObserver {
 public:
  // Listens to browser's events for the embed created next (watch()).
  explicit EmbedWatch(browser::Browser& browser);
  ~EmbedWatch() override;
  EmbedWatch(const EmbedWatch&) = delete;
  EmbedWatch& operator=(const EmbedWatch&) = delete;

  // From here on only this embed's events count.
  void watch(const browser::Embed& embed) { embed_ = &embed; }

  // Repaint requests (NPN_InvalidateRect and NPN_InvalidateRegion): the module
  // sends one after each frame it rendered.
  uint64_t frames() const { return frames_; }
  // WM_PAINT events the module handled (NPP_HandleEvent), those of the loop's
  // paints and any the job sent itself.
  uint64_t paints() const { return paints_; }

  struct WorldStream {
    browser::StreamInfo info;
    bool opened = false;  // the source answered
    uint64_t bytesTaken = 0;
    std::optional<browser::StreamEnd> end;
    // frames() when it ended.
    uint64_t framesAtEnd = 0;
  };
  // The embed's world stream ("src"); nothing before it was requested.
  const std::optional<WorldStream>& worldStream() const { return world_; }
  // Events heard for the embed so far, of every kind: it moves whenever
  // anything happened.
  uint64_t events() const { return events_; }

  void streamRequested(browser::Embed& embed, const browser::StreamInfo& stream) override;
  void streamOpened(browser::Embed& embed, const browser::StreamInfo& stream) override;
  void bytesTaken(browser::Embed& embed, const browser::StreamInfo& stream, uint32_t taken) override;
  void streamEnded(browser::Embed& embed, const browser::StreamInfo& stream,
                   const browser::StreamEnd& end) override;
  void repaintRequested(browser::Embed& embed) override;
  void moduleCalled(browser::Embed& embed, const browser::ModuleCallResult& call) override;

 private:
  // Whether the event is for the watched embed (and counts it).
  bool mine(const browser::Embed& embed) {
    if (embed_ != &embed) return false;
    ++events_;
    return true;
  }
  bool isWorld(const browser::StreamInfo& stream) const { return world_ && world_->info.id == stream.id; }

  browser::Browser& browser_;
  const browser::Embed* embed_ = nullptr;
  uint64_t events_ = 0;
  uint64_t frames_ = 0;
  uint64_t paints_ = 0;
  std::optional<WorldStream> world_;
};

}  // namespace kwm::render
