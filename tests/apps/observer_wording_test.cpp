// kwm-render's --stats and messages come from the stand-in's typed events, and
// kwm-view's stream messages from its typed stream records: with every trace
// line reworded, they say exactly the same.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>

#include "browser/browser.h"
#include "browser/origin.h"
#include "render_job.h"
#include "render_test_util.h"
#include "stream_faults.h"

namespace fs = std::filesystem;

namespace {

using namespace kwm;
using namespace kwm::render_test;

// Every line backwards, with a marker: nothing of the old wording is left
// where a reader of the text would look for it.
void reword(browser::Browser& browser) {
  browser.trace().setRewrite([](std::string text) {
    std::reverse(text.begin(), text.end());
    return "~" + text;
  });
}

class ObserverWording : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() / ("kwm-observer-wording-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    ASSERT_EQ(
        run(std::string(KWM_PACK_PATH) + " " + KWM_EXAMPLE_HELLO + " -o " + (dir_ / "hello.kwm").string()),
        0);
    const std::string world = readFile(dir_ / "hello.kwm");
    std::ofstream(dir_ / "cut.kwm", std::ios::binary) << world.substr(0, 150);
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }
  static inline fs::path dir_;
};

struct JobResult {
  int code;
  std::string out;
  std::string err;
  std::string picture;
};

JobResult runOnce(render::RenderJob job, bool reworded) {
  if (reworded) job.prepare = reword;
  std::ostringstream out, err;
  JobResult result;
  result.code = render::runJob(job, out, err);
  result.out = out.str();
  result.err = err.str();
  std::error_code ignored;
  if (!job.output.empty() && fs::exists(job.output, ignored)) result.picture = readFile(job.output);
  fs::remove(job.output, ignored);
  return result;
}

// --stats less its frame and paint counts. How many repaints the module asks
// for around the swap to the world depends on when its update thread runs, so
// two runs of one job may differ by one there (seen once in a full CI run:
// frames 2, paints 3 against 3 and 4); every other figure must match.
std::string withoutFrameCounts(std::string stats) {
  const size_t from = stats.find("frames ");
  const size_t to = stats.find(", stream", from);
  if (from != std::string::npos && to != std::string::npos)
    stats.replace(from, to - from, "frames -, paints -");
  return stats;
}

TEST_F(ObserverWording, RenderStatsAndMessagesDoNotReadTheTrace) {
  struct Case {
    const char* name;
    const char* world;
    uint32_t streamRate;
    bool transparent;
    const char* says;
  };
  const Case cases[] = {
      {"started", "hello.kwm", 0, false, "world started"},
      {"slow stream", "hello.kwm", 2000, true, "s from the stream's start"},
      {"failed", "cut.kwm", 0, false, "failed to load"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    render::RenderJob job;
    job.modulePath = render::defaultModulePath();
    job.world = (dir_ / c.world).string();
    job.output = (dir_ / "picture.png").string();
    job.width = 64;
    job.height = 48;
    job.printStats = true;
    job.streamRate = c.streamRate;
    job.transparent = c.transparent;
    const JobResult plain = runOnce(job, false);
    const JobResult reworded = runOnce(job, true);
    EXPECT_EQ(plain.code, reworded.code);
    EXPECT_EQ(withoutFrameCounts(plain.out), withoutFrameCounts(reworded.out));
    EXPECT_EQ(plain.err, reworded.err);
    EXPECT_EQ(plain.picture, reworded.picture);
    EXPECT_NE((plain.out + plain.err).find(c.says), std::string::npos) << plain.out << plain.err;
    EXPECT_NE(plain.out.find("stream "), std::string::npos) << plain.out;
  }
}

// kwm-view says what became of the world stream from the stand-in's stream
// records (stream_faults.h): a refused stream and one cut short give the same
// words with the trace reworded.
TEST_F(ObserverWording, ViewerStreamMessagesDoNotReadTheTrace) {
  const std::string world = readFile(dir_ / "hello.kwm");
  auto fault = [&](bool reworded, bool refused) {
    browser::Browser browser;
    if (reworded) reword(browser);
    EXPECT_TRUE(browser.loadModule(render::defaultModulePath())) << browser.error();
    // A page that is no file reads no local file: its world stream is refused.
    const std::string src = refused ? browser::fileUrl(dir_ / "hello.kwm") : "http://example.invalid/w.kwm";
    if (!refused) {
      auto source = std::make_shared<browser::ScriptedSource>(browser::kKwmMimeType,
                                                              static_cast<uint32_t>(world.size()));
      source->push(std::string_view(world).substr(0, 100));
      source->finish(NPRES_NETWORK_ERR);
      browser.serveScripted(src, source);
    }
    browser::Page* page = browser.openPage("about:blank");
    browser::EmbedSpec spec;
    spec.params = {{"src", src}};
    spec.keepWorldBytes = true;
    browser::Embed* embed = page->embed(spec);
    EXPECT_NE(embed, nullptr);
    if (!embed) return std::string();
    EXPECT_TRUE(browser.runUntil([&] { return embed->openStreams() == 0; }));
    EXPECT_EQ(embed->streamRecords().size(), 1u);
    std::string said =
        embed->streamRecords().empty() ? "" : render::worldStreamFault(embed->streamRecords()[0]);
    browser.unloadModule();
    return said;
  };
  const std::string refused = fault(false, true);
  EXPECT_NE(refused.find("refused: "), std::string::npos) << refused;
  EXPECT_EQ(fault(true, true), refused);
  const std::string cut = fault(false, false);
  EXPECT_NE(cut.find("broke off"), std::string::npos) << cut;
  EXPECT_EQ(fault(true, false), cut);
}

}  // namespace
