// kwm-render as a user runs it: arguments, exit codes and the printed trace.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Outcome {
  int code;
  std::string output;  // stdout and stderr
};

// `environment`: assignments put before the command ("NAME=value ").
Outcome runRender(const std::string& arguments, const std::string& environment = "") {
  std::string command = environment + std::string(KWM_RENDER_PATH) + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  Outcome result{-1, {}};
  if (!pipe) return result;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
  int status = pclose(pipe);
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

bool has(const Outcome& outcome, const std::string& text) {
  return outcome.output.find(text) != std::string::npos;
}

TEST(KwmRender, ExitCodesFollowTheArguments) {
  struct Case {
    std::string arguments;
    int code;
    std::string says;
  };
  const Case cases[] = {
      {"--help", 0, "--windowed"},
      {"--version", 0, "kwm-render 0.1.0"},
      {"--no-such-option", 2, ""},
      {"--param NoEquals", 2, "NAME=VALUE"},
      {"--param =value", 2, "NAME=VALUE"},
      {"/no/such/world.kwm -o x.png", 66, "no world file"},
      {"--duration -5", 2, ""},
      {"--trace --module /no/such/module.so", 1, "cannot load the module"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    Outcome result = runRender(c.arguments);
    EXPECT_EQ(result.code, c.code) << result.output;
    EXPECT_TRUE(has(result, c.says)) << result.output;
  }
}

TEST(KwmRender, TracesAnEmbedFromStartToShutdown) {
  Outcome result = runRender("--trace --param DisableZeroZeroHack=true");
  ASSERT_EQ(result.code, 0) << result.output;
  for (const char* line : {"NP_GetEntryPoints() = 0", "NP_Initialize(browser version 0.11) = 0",
                           "NPP_New(#1, \"application/vnd.talvora.kwm22\", NP_EMBED, "
                           "[DisableZeroZeroHack=\"true\"], no saved data) = 0",
                           "NPP_SetWindow(#1, ", "NPP_Destroy(#1) = 0", "NP_Shutdown() = 0"}) {
    EXPECT_TRUE(has(result, line)) << line << "\n" << result.output;
  }
  EXPECT_FALSE(has(result, "NPP_NewStream")) << "no world, no stream";
}

TEST(KwmRender, StreamsTheWorldFileToAWindowedEmbed) {
  fs::path world = fs::temp_directory_path() / ("kwm-render-test-" + std::to_string(getpid()) + ".kwm");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the program opens it.
  std::ofstream(world, std::ios::binary) << std::string(1000, 'x');
  Outcome result = runRender("--trace --windowed " + world.string());
  // Removed ahead of the assertions, because a failing ASSERT_EQ returns at once and would leave
  // the file behind.
  fs::remove(world);
  ASSERT_EQ(result.code, 0) << result.output;
  EXPECT_TRUE(has(result, "NPP_SetWindow(#1, window 640x480 at 8,8)")) << result.output;
  EXPECT_TRUE(has(result, "NPP_NewStream(#1, \"application/vnd.talvora.kwm22\", stream 1")) << result.output;
  EXPECT_TRUE(has(result, "NPP_Write(#1, stream 1, offset 0, 1000) = 1000")) << result.output;
  EXPECT_TRUE(has(result, "NPP_DestroyStream(#1, stream 1, NPRES_DONE) = 0")) << result.output;
}

}  // namespace

namespace {

// A model given as the world is imported first, into a folder of its own
// that the run removes; one the importer refuses ends as a world that fails.
TEST(KwmRender, OpensAModelDirectly) {
  const fs::path dir = fs::temp_directory_path() / ("kwm-render-model-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "tri.obj") << "v -1 -1 0\nv 1 -1 0\nv 0 1 0\nf 1 2 3\n";
  std::ofstream(dir / "huge.off") << "OFF\n2000000000 1 0\n0 0 0\n";
  // The run's temporary folders go to a place of this test's own, so that
  // other tests importing at the same time do not count.
  const fs::path temporary = dir / "tmp";
  fs::create_directories(temporary);
  Outcome result = runRender(
      (dir / "tri.obj").string() + " -o " + (dir / "tri.png").string() + " --size 64x48 --view front",
      "TMPDIR=" + temporary.string() + " ");
  EXPECT_EQ(result.code, 0) << result.output;
  EXPECT_TRUE(fs::exists(dir / "tri.png"));
  EXPECT_TRUE(fs::is_empty(temporary)) << "the model's folder is left behind";
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // (The sanitizers' builds leave the import's memory unbounded.)
  result = runRender((dir / "huge.off").string() + " -o " + (dir / "huge.png").string());
  EXPECT_EQ(result.code, 65) << result.output;
  EXPECT_TRUE(has(result, "the import needed more memory than its bound")) << result.output;
  EXPECT_FALSE(fs::exists(dir / "huge.png"));
#endif
  result = runRender("--list-formats");
  EXPECT_EQ(result.code, 0);
  EXPECT_TRUE(has(result, "\nglb\n")) << result.output;
  fs::remove_all(dir);
}

}  // namespace

namespace {

std::string bytesOf(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// --turntable turns the view once round the scene over SECONDS x --fps
// pictures, starting from the world camera's own view.
TEST(KwmRender, TurntableTurnsTheViewOnceRound) {
  const fs::path dir = fs::temp_directory_path() / ("kwm-render-turn-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "box.obj")
      << "v -1 -1 -1\nv 1 -1 -1\nv -1 1 -1\nv 1 1 -1\nv -1 -1 1\nv 1 -1 1\n"
      << "v -1 1 1\nv 1 1 1\nf 1 3 4 2\nf 5 6 8 7\nf 1 2 6 5\nf 3 7 8 4\nf 1 5 7 3\n"
      << "f 2 4 8 6\n";
  const std::string model = (dir / "box.obj").string();
  Outcome result =
      runRender(model + " -o " + (dir / "t{n}.png").string() + " --size 64x48 --turntable 1 --fps 4");
  ASSERT_EQ(result.code, 0) << result.output;
  for (int n = 0; n < 4; ++n) EXPECT_TRUE(fs::exists(dir / ("t" + std::to_string(n) + ".png"))) << n;
  EXPECT_FALSE(fs::exists(dir / "t4.png"));
  result = runRender(model + " -o " + (dir / "plain.png").string() + " --size 64x48");
  ASSERT_EQ(result.code, 0) << result.output;
  EXPECT_EQ(bytesOf(dir / "t0.png"), bytesOf(dir / "plain.png"));
  EXPECT_NE(bytesOf(dir / "t1.png"), bytesOf(dir / "t0.png"));
  for (const char* clash : {" --frames 3", " --camera-position 0,0,5"}) {
    result = runRender(model + " -o " + (dir / "x{n}.png").string() + " --turntable 1" + clash);
    EXPECT_EQ(result.code, 2) << clash << ": " << result.output;
  }
  fs::remove_all(dir);
}

}  // namespace

namespace {

// A world stream that has failed shows its error display once: the rest of
// its bytes, however finely chunked, draw nothing more (each 1-byte chunk
// drew a frame: a 36 KB hostile stream took 18 s).
TEST(KwmRender, BytesAfterAFailedWorldDrawNothing) {
  const fs::path dir = fs::temp_directory_path() / ("kwm-render-failed-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::string junk(3000, 'x');
  std::ofstream(dir / "junk.kwm", std::ios::binary) << junk;
  const Outcome result = runRender((dir / "junk.kwm").string() + " -o " + (dir / "junk.png").string() +
                                   " --size 64x48 --chunk 1 --allow-error --stats");
  EXPECT_EQ(result.code, 0) << result.output;
  const size_t at = result.output.find("frames ");
  ASSERT_NE(at, std::string::npos) << result.output;
  EXPECT_LT(std::stol(result.output.substr(at + 7)), 10) << result.output;
  fs::remove_all(dir);
}

}  // namespace
