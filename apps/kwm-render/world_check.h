// What kwm-render can tell about a world file without the module.
//
// The module tells its browser nothing when it gives up on a world stream: it
// takes every byte, never ends the stream itself, and shows its error display
// (the headless renderer learns the outcome from the world the module hands
// back at NPP_Destroy, render_job.cpp). To say *what* failed and *where*, the
// renderer feeds the same bytes to the loader's own stream decoder, the one
// the module runs, in a world of its own that is never shown: the header, the
// zlib body, the record framing and every record's payload are judged by the
// same code, and the decoder's classified error is put into words with the
// record it was reading and the file byte at which it refused the stream.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kwm::render {

struct WorldCheck {
  // The decoder read the whole file: header, body, end record, nothing after.
  bool whole = false;
  // What is wrong, for a message; empty when whole.
  std::string fault;
  // The file byte whose arrival made the decoder refuse the stream (it saw
  // every byte before it); the file's size when the file ended short.
  uint64_t faultOffset = 0;
  // Names of the records read (up to the fault), as UTF-8.
  std::set<std::string> names;
  // The URLs of the streamed animations read, as the file gives them, in
  // file order.
  std::vector<std::string> animationUrls;
};

WorldCheck checkWorld(std::string_view bytes);

// The names of a container's records (as UTF-8), read off the record framing
// alone: payloads are passed over, nothing is decoded into objects, and a
// compressed body is inflated a piece at a time. Enough to tell which world
// a saved state holds, at a small part of checkWorld's time and memory.
// Stops at the end record, at a malformed header or body (the names so far).
std::set<std::string> recordNames(std::string_view bytes);

}  // namespace kwm::render
