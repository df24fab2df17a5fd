// One run of kwm-render: the module hosted by the browser stand-in, one page
// with one embed, a stretch of virtual time, and the trace of what passed.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace kwm::render {

struct RenderJob {
  std::string modulePath;
  // Embed parameters in page order, after "src" when a world is given.
  std::vector<std::pair<std::string, std::string>> params;
  bool windowed = false;
  // The world file streamed to the embed; none when empty.
  std::string world;
  uint32_t durationMs = 500;
  // Bytes of a local file per NPP_Write; 0 keeps the stand-in's own size.
  uint32_t chunkBytes = 0;
  int width = 320;
  int height = 240;
  bool printTrace = false;
};

enum ExitCode : int {
  kExitOk = 0,
  kExitModuleFailed = 1,
  kExitBadArguments = 2,
};

// Runs the job: the trace goes to out, failures to err.
int runJob(const RenderJob& job, std::ostream& out, std::ostream& err);

// libkwm22.so in the lib directory beside the executable's bin directory.
std::string defaultModulePath();

}  // namespace kwm::render
