/*
 * Forwards stream bytes to the owner while its pending generation still matches, testing again on
 * every write, including the empty one.
 */
#include "stream_sink.h"

#include "world_host.h"

namespace kwm::host {

bool StreamSink::passes() const {
  return !discard_ && cancelled_ == 0 && owner_.pendingGeneration() == generation_;
}

void StreamSink::write(const uint8_t* bytes, std::size_t count) {
  if (!passes()) return;
  if (count == 0) {
    owner_.streamEnd();
  } else if (bytes) {
    owner_.streamData(bytes, count);
  }
}

}  // namespace kwm::host
