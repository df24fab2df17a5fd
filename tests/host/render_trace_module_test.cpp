// kwm-render's job with a small world written by the loader's writer: the
// trace shows the world stream flowing in chunks and the world starting.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "browser/origin.h"
#include "render_job.h"
#include "world_fixtures.h"

namespace fs = std::filesystem;

namespace {

// Runs a render job on a temporary world file and checks the trace it prints. The output is cut
// into lines without their indentation, which are then matched by prefix: the writes are counted,
// and the end of the stream serves as the starting point for finding the first frame.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line.substr(line.find_first_not_of(' ')));
  return lines;
}

// Gives the index of the first match at or after `from`, or lines.size() when there is none, so
// callers test for a smaller value.
size_t firstLine(const std::vector<std::string>& lines, const std::string& prefix, size_t from = 0) {
  for (size_t i = from; i < lines.size(); ++i) {
    if (lines[i].rfind(prefix, 0) == 0) return i;
  }
  return lines.size();
}

TEST(RenderTrace, ShowsTheWorldStreamFlowingAndTheWorldStarting) {
  const std::vector<uint8_t> compressed = kwm::host::testing::fixtureWorld(kwm::loader::Compression::deflate);
  // The process id keeps test processes running at the same time from sharing a file.
  fs::path world = fs::temp_directory_path() / ("kwm-stream-trace-" + std::to_string(getpid()) + ".kwm");
  // Saved, it carries the base of the file's URL.
  const std::vector<uint8_t> plain = kwm::host::testing::fixtureWorld(
      kwm::loader::Compression::none, {}, "StreamedRoot", kwm::browser::worldPage(world.string()).src);
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // job reads it.
  std::ofstream(world, std::ios::binary)
      .write(reinterpret_cast<const char*>(compressed.data()),
             static_cast<std::streamsize>(compressed.size()));

  kwm::render::RenderJob job;
  job.modulePath = KWM_MODULE_PATH;
  job.world = world.string();
  job.chunkBytes = 64;
  job.printTrace = true;
  job.params = {{"SaveState", "true"}};
  std::ostringstream out, err;
  const int code = kwm::render::runJob(job, out, err);
  // Removed before the assertion, which would otherwise leave the file behind on failure.
  fs::remove(world);
  ASSERT_EQ(code, 0) << err.str();

  const std::vector<std::string> lines = linesOf(out.str());
  size_t writes = 0;
  for (const std::string& line : lines) writes += line.rfind("NPP_Write(#1, stream 1, ", 0) == 0 ? 1 : 0;
  // Rounds up: 130 bytes in chunks of 64 would take (130 + 63) / 64 = 3 writes, the last of 2
  // bytes.
  EXPECT_EQ(writes, (compressed.size() + 63) / 64) << out.str();
  const size_t end = firstLine(lines, "NPP_DestroyStream(#1, stream 1, NPRES_DONE) = 0");
  ASSERT_LT(end, lines.size()) << out.str();
  // The search starts at the stream's end, so an earlier invalidation does not count.
  EXPECT_LT(firstLine(lines, "NPN_InvalidateRect(#1", end), lines.size())
      << "the started world's first frame";
  // The saved data is expected at the uncompressed world's size, although the stream was
  // compressed.
  EXPECT_LT(firstLine(lines, "# kept " + std::to_string(plain.size()) + " bytes of saved data"), lines.size())
      << out.str();
}

}  // namespace
