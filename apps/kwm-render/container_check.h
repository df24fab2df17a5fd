// What kwm-render can tell about a world file's container without the module.
//
// The module tells its browser nothing when it gives up on a world stream: it
// takes every byte, never ends the stream itself, and shows its error display
// (the headless renderer learns the outcome from the world the module hands
// back at NPP_Destroy, render_job.cpp). To say *what* failed and *where*, the
// renderer reads the same bytes with the container's framing rules: the
// header, the zlib body, every record's tag, name and length, the end record
// and nothing after it. Record contents are not read; a record the module
// refuses for its contents shows up only as the module's verdict.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace kwm::render {

struct ContainerReport {
  // The framing is whole: header, body, end record, nothing after it.
  bool whole = false;
  // What is wrong, for a message; empty when whole.
  std::string fault;
  // The file byte at which the module's decoder meets the fault: exact in a
  // plain body; in a compressed one, how far zlib had read.
  uint64_t faultOffset = 0;
  // Names of the records read, as UTF-8.
  std::set<std::string> names;
};

ContainerReport checkContainer(std::string_view bytes);

}  // namespace kwm::render
