// kwm-render and worlds that do not load, and the progress world shown while
// a world arrives: the messages and exit codes of failed worlds, the error
// display kept with --allow-error, and the progress world's embed parameters
// as the pictures show them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "render_test_util.h"

namespace fs = std::filesystem;

namespace {

using namespace kwm::render_test;

class RenderLoad : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() / ("kwm-render-load-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    const fs::path packed = dir_ / "hello.kwm";
    const fs::path plain = dir_ / "plain.kwm";
    ASSERT_EQ(run(std::string(KWM_PACK_PATH) + " " + KWM_EXAMPLE_HELLO + " -o " + packed.string()), 0);
    ASSERT_EQ(
        run(std::string(KWM_PACK_PATH) + " " + KWM_EXAMPLE_HELLO + " --uncompressed -o " + plain.string()),
        0);
    world_ = readFile(packed);
    plain_ = readFile(plain);
    ASSERT_GT(world_.size(), 200u);
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }

  static fs::path write(const std::string& name, const std::string& bytes) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  static std::string render(const fs::path& world, const std::string& arguments) {
    return std::string(KWM_RENDER_PATH) + " " + world.string() + " " + arguments;
  }

  static inline fs::path dir_;
  // The example world, compressed and plain.
  static inline std::string world_;
  static inline std::string plain_;
};

// Each broken file exits 65 with a message naming the file, what failed and
// where, and leaves none of the sequence's pictures behind.
TEST_F(RenderLoad, AWorldThatFailsToLoadExits65AndLeavesNoPicture) {
  struct Case {
    const char* name;
    std::function<std::string()> bytes;
    const char* says;
  };
  const Case cases[] = {
      {"cut", [] { return world_.substr(0, 150); }, "the file ends at byte 150"},
      {"empty", [] { return std::string(); }, "the file ends at byte 0, inside its header"},
      {"text", [] { return std::string("hello"); },
       "does not start with the header \"KWM22\" and 0x1A (byte 0"},
      {"checksum",
       [] {
         std::string bytes = world_;
         bytes.back() = static_cast<char>(bytes.back() ^ 0x55);
         return bytes;
       },
       "the compressed body is corrupt (zlib: incorrect data check)"},
      {"tag",
       [] {
         std::string bytes = plain_;
         bytes[8] = 15;
         return bytes;
       },
       "record 1 has tag 15, which no object class has (body byte 1), at file byte 8"},
      {"payload",
       [] {
         // The first record (a material) retagged as a user-defined node: its
         // diffuse colour (top byte 0xFF) reads as a negative property count.
         // A payload that is only short loads with defaults; this one is
         // malformed.
         std::string bytes = plain_;
         bytes[8] = 61;
         return bytes;
       },
       "record 1 (tag 61 user-defined property node, \"Orange\", from body byte 0) has a payload its class "
       "cannot read"},
      {"trailing", [] { return plain_ + '\0'; }, "data follows the end record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path world = write(std::string(c.name) + ".kwm", c.bytes());
    const std::string pattern = (dir_ / (std::string(c.name) + "{n}.png")).string();
    const Outcome result = capture(render(world, "--size 40x30 --frames 2 -o " + pattern));
    EXPECT_EQ(result.code, 65) << result.err;
    EXPECT_NE(result.err.find(world.string() + " failed to load: "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(dir_ / (std::string(c.name) + "0.png")));
    EXPECT_FALSE(fs::exists(dir_ / (std::string(c.name) + "1.png")));
  }
  // Nothing reaches stdout either.
  const Outcome result = capture(render(dir_ / "cut.kwm", "--size 40x30 -o -"));
  EXPECT_EQ(result.code, 65);
  EXPECT_TRUE(result.out.empty());
}

// The error sign of the progress world's error display is red.
bool errorColoured(int r, int g, int b) { return r > g + 40 && r > b + 40; }

// A stream corrupt from byte 60 on, at 100 bytes a second: at 0.5 s the bar
// shows the bytes so far; once the decoder meets the fault the bar is gone and
// the error sign shows, for good. Without --allow-error the same run is a
// failure that keeps no picture.
TEST_F(RenderLoad, ACorruptStreamShowsTheErrorDisplay) {
  std::string bytes = world_;
  bytes[60] = static_cast<char>(bytes[60] ^ 0xFF);
  const fs::path world = write("corrupt.kwm", bytes);
  const std::string pattern = (dir_ / "corrupt{n}.png").string();
  const std::string arguments =
      "--size 160x120 --stream-rate 100 --time 0.5 --frames 2 --fps 0.5 -o " + pattern;
  const Outcome kept = capture(render(world, arguments + " --allow-error"));
  ASSERT_EQ(kept.code, 0) << kept.err;
  EXPECT_NE(kept.err.find("failed to load"), std::string::npos) << "still said: " << kept.err;
  Png before, after;
  ASSERT_TRUE(readPng(dir_ / "corrupt0.png", before));
  ASSERT_TRUE(readPng(dir_ / "corrupt1.png", after));
  EXPECT_GT(before.count(barColoured), 0);
  EXPECT_EQ(before.count(errorColoured), 0);
  EXPECT_EQ(after.count(barColoured), 0);
  EXPECT_GT(after.count(errorColoured), 0);

  EXPECT_EQ(run(render(world, arguments)), 65);
  EXPECT_FALSE(fs::exists(dir_ / "corrupt0.png"));
  EXPECT_FALSE(fs::exists(dir_ / "corrupt1.png"));
}

// The built-in progress world under the embed parameters that colour or hide
// its parts, 1.5 s into a slow stream (the bar then covers half its length):
// "ProgressBackground" colours its backdrop only when given as # and six hex
// digits, "NONE" hides the backdrop (the page shows), and the world has no
// part that "ProgressForeground" colours.
TEST_F(RenderLoad, TheProgressWorldFollowsItsEmbedParameters) {
  const fs::path world = write("progress.kwm", world_);
  struct Case {
    const char* param;
    int corner[3];  // the backdrop, at the picture's corner
  };
  const int dark[3] = {32, 48, 72};
  const Case cases[] = {
      {"", {dark[0], dark[1], dark[2]}},
      {"ProgressBackground=#00FF00", {0, 255, 0}},
      {"ProgressBackground=#00FF0", {dark[0], dark[1], dark[2]}},
      {"ProgressBackground=#00FF000", {dark[0], dark[1], dark[2]}},
      {"ProgressBackground=NONE", {255, 255, 255}},
      {"ProgressForeground=#FF0000", {dark[0], dark[1], dark[2]}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.param);
    const fs::path out = dir_ / ("progress" + std::to_string(n++) + ".png");
    std::string arguments = "--size 160x120 --stream-rate 100 --time 1.5 -o " + out.string();
    if (*c.param) arguments += std::string(" --param ") + c.param;
    ASSERT_EQ(run(render(world, arguments)), 0);
    Png png;
    ASSERT_TRUE(readPng(out, png));
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(png.at(0, 0)[k], c.corner[k], 2) << "channel " << k;
    // The bar (its plasma's greens) is there whatever its background, which
    // is never green below full strength; nothing turned red.
    EXPECT_GT(png.count([](int r, int g, int b) { return g > r + 8 && g > b + 8 && g < 240; }), 50);
    EXPECT_EQ(png.count(errorColoured), 0);
  }
}

}  // namespace
