// kwm-render and a world stream that does not arrive whole: cut short or
// stalled, the run fails with a message saying so, exit 65, and no picture,
// instead of writing the progress world as the picture.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "browser/browser.h"
#include "browser/stream_source.h"
#include "render_job.h"
#include "render_test_util.h"

namespace fs = std::filesystem;

namespace {

using namespace kwm;
using namespace kwm::render_test;

TEST(RenderStreamEnd, AWorldStreamCutShortOrStalledFailsTheRun) {
  const fs::path dir = fs::temp_directory_path() / ("kwm-render-stream-end-" + std::to_string(getpid()));
  fs::create_directories(dir);
  ASSERT_EQ(run(std::string(KWM_PACK_PATH) + " " + KWM_EXAMPLE_HELLO + " -o " + (dir / "hello.kwm").string()),
            0);
  const std::string world = readFile(dir / "hello.kwm");
  const std::string url = "http://example.invalid/hello.kwm";
  struct Case {
    const char* name;
    bool ends;  // false: the source sends its first bytes and then nothing
    const char* says;
  };
  const Case cases[] = {
      {"cut", true, "failed to load: its stream broke off: after 100 of "},
      {"stalled", false, "failed to load: the world stream (100 of "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto source =
        std::make_shared<browser::ScriptedSource>(browser::kKwmMimeType, static_cast<uint32_t>(world.size()));
    source->push(std::string_view(world).substr(0, 100));
    if (c.ends) source->finish(NPRES_NETWORK_ERR);
    render::RenderJob job;
    job.modulePath = render::defaultModulePath();
    job.world = url;
    job.output = (dir / "picture.png").string();
    job.width = 32;
    job.height = 24;
    job.printStats = true;
    job.stallSeconds = 1;
    job.prepare = [&](browser::Browser& browser) { browser.serveScripted(url, source); };
    std::ostringstream out, err;
    EXPECT_EQ(render::runJob(job, out, err), render::kExitWorldFailed);
    EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
    EXPECT_NE(out.str().find("world failed"), std::string::npos) << out.str();
    EXPECT_FALSE(fs::exists(job.output));
    if (!c.ends) {
      EXPECT_NE(err.str().find("stalled: nothing arrived for 1 s"), std::string::npos) << err.str();
    }
  }
  fs::remove_all(dir);
}

}  // namespace
