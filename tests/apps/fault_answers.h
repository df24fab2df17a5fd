// The faults a world's server can show, for the tools' tests: each answer the
// loopback server gives for a world, with what the tool must end with.
#pragma once

#include <string>
#include <vector>

#include "../support/local_http_server.h"

namespace kwm::fault_test {

struct FaultCase {
  std::string path;
  LocalHttpServer::Answer answer;
  int code;             // the tool's exit code
  std::string message;  // part of its stderr; empty: nothing about the world
};

// The stall limit the tools are given in these cases, in seconds.
inline constexpr int kStallLimit = 1;

// world: a good world file's bytes (a few hundred bytes).
inline std::vector<FaultCase> faultCases(const std::string& world) {
  using A = LocalHttpServer::Answer;
  const std::string type = "application/vnd.talvora.kwm22";
  const long long size = static_cast<long long>(world.size());
  return {
      {"/ok.kwm", A{200, type, world}, 0, ""},
      // 60-byte pieces 20 ms apart: slow, but far from a second without a byte.
      {"/slow.kwm", A{200, type, world, -1, -1, false, 60, 20}, 0, ""},
      {"/404.kwm", A{404, "text/html", "<html>missing</html>"}, 65,
       "the server answered HTTP 404 (20 of 20 bytes, text/html) instead of the world"},
      {"/picture.kwm", A{200, "image/png", "\x89PNG\r\n\x1a\n and so on"}, 65,
       "its stream is image/png (18 bytes), not a kwm22 world: the file does not start with the header"},
      // A Content-Length below the file's size: the stream ends where it says.
      {"/cut.kwm", A{200, type, world, 120}, 65, "the file ends at byte 120"},
      // A Content-Length above what is sent, then the connection closes.
      {"/closed.kwm", A{200, type, world, -1, size / 2}, 65,
       ("the connection closed after " + std::to_string(size / 2) + " of " + std::to_string(size) +
        " bytes")},
      // No length: the close is the body's end, and the decoder finds it short.
      {"/half.kwm", A{200, type, world, -2, size / 2}, 65,
       ("the file ends at byte " + std::to_string(size / 2))},
      {"/stalled.kwm", A{200, type, world, -1, 100, true}, 65,
       ("the transfer stalled: nothing arrived for 1 s (after 100 of " + std::to_string(size) + " bytes)")},
  };
}

}  // namespace kwm::fault_test
