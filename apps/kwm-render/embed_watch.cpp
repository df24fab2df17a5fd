/*
 * Follows one embed through the browser's observer events and keeps running counts and the state
 * of its world stream. The object is registered for its whole life, but until watch() names an
 * embed each handler drops what it hears.
 */
#include "embed_watch.h"

#include "platform/window.h"

namespace kwm::render {

EmbedWatch::EmbedWatch(browser::Browser& browser) : browser_(browser) { browser_.addObserver(this); }

EmbedWatch::~EmbedWatch() { browser_.removeObserver(this); }

void EmbedWatch::streamRequested(browser::Embed& embed, const browser::StreamInfo& stream) {
  // mine() also counts the event, so it is asked before any test of the stream.
  if (!mine(embed)) return;
  // The first request that does not come from the module becomes the world; isWorld() then matches
  // later events by its id.
  if (!stream.fromModule && !world_) world_ = WorldStream{stream, false, 0, std::nullopt, 0};
}

void EmbedWatch::streamOpened(browser::Embed& embed, const browser::StreamInfo& stream) {
  if (!mine(embed) || !isWorld(stream)) return;
  world_->info = stream;
  world_->opened = true;
}

void EmbedWatch::bytesTaken(browser::Embed& embed, const browser::StreamInfo& stream, uint32_t taken) {
  if (mine(embed) && isWorld(stream)) world_->bytesTaken += taken;
}

void EmbedWatch::streamEnded(browser::Embed& embed, const browser::StreamInfo& stream,
                             const browser::StreamEnd& end) {
  if (!mine(embed) || !isWorld(stream)) return;
  world_->end = end;
  world_->framesAtEnd = frames_;
}

void EmbedWatch::repaintRequested(browser::Embed& embed) {
  if (mine(embed)) ++frames_;
}

void EmbedWatch::moduleCalled(browser::Embed& embed, const browser::ModuleCallResult& call) {
  if (mine(embed) && call.call == browser::ModuleCall::HandleEvent && call.message == plat::WM_PAINT)
    ++paints_;
}

}  // namespace kwm::render
