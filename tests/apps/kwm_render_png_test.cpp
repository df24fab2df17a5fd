// kwm-render as a headless renderer: a world packed by kwm-pack from the
// example description, rendered to PNG, and the exit codes of its failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "render_test_util.h"

namespace fs = std::filesystem;

namespace {

using namespace kwm::render_test;

class RenderPng : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() / ("kwm-render-png-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    world_ = dir_ / "hello.kwm";
    ASSERT_EQ(run(std::string(KWM_PACK_PATH) + " " + KWM_EXAMPLE_HELLO + " -o " + world_.string()), 0);
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }
  static std::string render(const std::string& arguments) {
    return std::string(KWM_RENDER_PATH) + " " + world_.string() + " " + arguments;
  }
  static inline fs::path dir_;
  static inline fs::path world_;
};

// The example's lit orange box sits in the middle of the picture at world
// time 2 (its animation carries it from the left to the right in 4 s); the
// corners show the white page behind a world without a background.
TEST_F(RenderPng, TheExampleShowsItsLitBox) {
  const fs::path out = dir_ / "hello.png";
  ASSERT_EQ(run(render("--size 160x120 --time 2 -o " + out.string())), 0);
  Png png;
  ASSERT_TRUE(readPng(out, png));
  EXPECT_EQ(png.width, 160);
  EXPECT_EQ(png.height, 120);
  EXPECT_FALSE(png.alpha);
  const uint8_t* centre = png.at(80, 60);
  EXPECT_GT(centre[0], 150) << "red";
  EXPECT_GT(centre[1], 40) << "green";
  EXPECT_LT(centre[1], 160) << "green";
  EXPECT_LT(centre[2], 80) << "blue";
  for (auto [x, y] : {std::pair{0, 0}, {159, 0}, {0, 119}, {159, 119}}) {
    const uint8_t* corner = png.at(x, y);
    EXPECT_EQ(corner[0] + corner[1] + corner[2], 3 * 255) << x << "," << y;
  }
}

TEST_F(RenderPng, TimeMovesTheBoxAndASequenceNumbersItsFrames) {
  const std::string pattern = (dir_ / "seq{n}.png").string();
  ASSERT_EQ(run(render("--size 80x60 --frames 3 --fps 1 -o " + pattern)), 0);
  Png first, last;
  ASSERT_TRUE(readPng(dir_ / "seq0.png", first));
  ASSERT_TRUE(readPng(dir_ / "seq2.png", last));
  EXPECT_TRUE(fs::exists(dir_ / "seq1.png"));
  // At 0 s the box is on the left, at 2 s in the middle.
  EXPECT_EQ(first.at(40, 30)[2], 255) << "white page in the middle";
  EXPECT_LT(last.at(40, 30)[2], 80) << "the orange box in the middle";

  // The progress bar is for a terminal: a file or a pipe gets none.
  const fs::path log = dir_ / "seq.log";
  ASSERT_EQ(std::system((render("--size 8x6 --frames 3 -o " + pattern) + " 2>" + log.string()).c_str()), 0);
  EXPECT_EQ(fs::file_size(log), 0u);
}

TEST_F(RenderPng, ATransparentPictureHasAlphaOutsideTheScene) {
  const fs::path out = dir_ / "clear.png";
  ASSERT_EQ(run(render("--size 80x60 --time 2 --transparent -o " + out.string())), 0);
  Png png;
  ASSERT_TRUE(readPng(out, png));
  EXPECT_TRUE(png.alpha);
  EXPECT_EQ(png.at(0, 0)[3], 0);
  EXPECT_EQ(png.at(40, 30)[3], 255);
}

// Two boxes lit by a white ambient light only, so each shows its ambient
// colour flat: one opaque, one of opacity 0.5. Without a background the page
// shows around them, so a transparent picture has true alpha: 0 around them,
// 255 over the opaque box, half over the other, with the colour unmixed.
TEST_F(RenderPng, TransparentPicturesCarryTrueAlphaAndColour) {
  const fs::path world = dir_ / "alpha.kwm";
  ASSERT_TRUE(pack(R"({
    "world": {"scene": "Root", "camera": "Cam"},
    "objects": [
      {"class": "material", "name": "Solid", "diffuse": "#000000", "ambient": "#2080FF"},
      {"class": "material", "name": "Glass", "diffuse": "#000000", "ambient": "#2080FF", "opacity": 0.5},
      {"class": "box", "name": "SolidBox", "material": "Solid"},
      {"class": "box", "name": "GlassBox", "material": "Glass"},
      {"class": "transform", "name": "SolidPos", "position": [-1.2, 0, 0], "children": ["SolidBox"]},
      {"class": "transform", "name": "GlassPos", "position": [1.2, 0, 0], "children": ["GlassBox"]},
      {"class": "camera", "name": "Cam"},
      {"class": "transform", "name": "CamPos", "position": [0, 0, 5], "children": ["Cam"]},
      {"class": "ambientLight", "name": "Fill", "color": "#FFFFFF"},
      {"class": "transform", "name": "Root", "children": ["CamPos", "Fill", "SolidPos", "GlassPos"]}
    ]})",
                   world));
  const fs::path out = dir_ / "alpha.png";
  ASSERT_EQ(run(std::string(KWM_RENDER_PATH) + " " + world.string() + " --size 160x120 --transparent -o " +
                out.string()),
            0);
  Png png;
  ASSERT_TRUE(readPng(out, png));
  ASSERT_TRUE(png.alpha);
  struct Case {
    int x, y, alpha;
    const char* what;
  };
  for (const Case& c : {Case{0, 0, 0, "the page"}, Case{58, 60, 255, "the opaque box"},
                        Case{102, 60, 128, "the half-transparent box"}}) {
    const uint8_t* p = png.at(c.x, c.y);
    EXPECT_NEAR(p[3], c.alpha, 2) << c.what;
    if (c.alpha == 0) continue;
    EXPECT_NEAR(p[0], 0x20, 3) << c.what;
    EXPECT_NEAR(p[1], 0x80, 3) << c.what;
    EXPECT_NEAR(p[2], 0xFF, 3) << c.what;
  }
}

// -o - writes the PNG, and nothing else, to stdout; statistics go to stderr.
TEST_F(RenderPng, DashWritesThePngToStdout) {
  const Outcome result = capture(render("--size 80x60 --time 2 --stats -o -"));
  ASSERT_EQ(result.code, 0) << result.err;
  Png png;
  ASSERT_TRUE(readPngBytes(result.out, png));
  EXPECT_EQ(png.width, 80);
  EXPECT_EQ(png.height, 60);
  EXPECT_GT(png.at(40, 30)[0], 150) << "the box";
  EXPECT_NE(result.err.find("pictures 1, "), std::string::npos) << result.err;
}

// Whether every channel of every pixel is 255 or has its low bits clear.
bool channelsKeepTopBits(const Png& png, int bits) {
  const int low = (1 << (8 - bits)) - 1;
  for (size_t i = 0; i < png.rgba.size(); i += 4)
    for (size_t k = 0; k < 3; ++k)
      if (png.rgba[i + k] != 255 && (png.rgba[i + k] & low) != 0) return false;
  return true;
}

// Pixels whose blue lies strictly between the box's (below 80) and the white
// page's: only a mix of the two, at the box's edges, has one.
int edgeMixes(const Png& png) {
  int count = 0;
  for (size_t i = 0; i < png.rgba.size(); i += 4) count += png.rgba[i + 2] > 100 && png.rgba[i + 2] < 230;
  return count;
}

// The module quantises (and dithers) its frames for the screen the stand-in
// reports: 3 bits a channel on 8 bits (the palette's cube is chosen from
// those when the frame reaches the screen), 5 on 16; without dithering the
// frame reaches the screen as drawn. Antialiasing mixes the box's edges with
// the page.
TEST_F(RenderPng, ScreenDepthDitheringAndAntialiasingChangeThePicture) {
  struct Case {
    std::string options;
    int topBits;  // the fewest bits a channel keeps everywhere; 8 for none lost
    bool mixedEdges;
  };
  const Case cases[] = {
      {"", 8, false},
      {"--screen-depth 32", 8, false},
      {"--screen-depth 16", 5, false},
      {"--screen-depth 8", 3, false},
      {"--screen-depth 8 --no-dither", 8, false},
      {"--antialias", 8, true},
      {"--antialias --screen-depth 8", 3, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    const fs::path out = dir_ / ("options" + std::to_string(n++) + ".png");
    ASSERT_EQ(run(render("--size 160x120 --time 2 " + c.options + " -o " + out.string())), 0) << c.options;
    Png png;
    ASSERT_TRUE(readPng(out, png));
    EXPECT_GT(png.at(80, 60)[0], 150) << c.options << ": the box is there";
    for (int bits : {3, 5})
      EXPECT_EQ(channelsKeepTopBits(png, bits), bits >= c.topBits) << c.options << ", " << bits << " bits";
    EXPECT_EQ(edgeMixes(png) > 0, c.mixedEdges) << c.options;
  }
}

// At 100 bytes a second the example's world (under 300 bytes) takes about
// 3 s to arrive: until then the progress world shows, its bar (green over
// the dark background) growing with the bytes; afterwards the world's white
// page.
TEST_F(RenderPng, ASlowStreamShowsTheProgressWorldFirst) {
  const std::string pattern = (dir_ / "slow{n}.png").string();
  ASSERT_EQ(run(render("--size 160x120 --stream-rate 100 --frames 4 --fps 1 --time 1 -o " + pattern)), 0);
  Png at1, at2, at4;
  ASSERT_TRUE(readPng(dir_ / "slow0.png", at1));
  ASSERT_TRUE(readPng(dir_ / "slow1.png", at2));
  ASSERT_TRUE(readPng(dir_ / "slow3.png", at4));
  ASSERT_LT(fs::file_size(world_), 500u);
  auto bar = [](const Png& png) {
    int count = 0;
    for (size_t i = 0; i < png.rgba.size(); i += 4)
      count += png.rgba[i + 1] > png.rgba[i] + 8 && png.rgba[i + 1] > png.rgba[i + 2] + 8;
    return count;
  };
  EXPECT_LT(at1.at(0, 0)[2], 200) << "the progress world's background";
  EXPECT_GT(bar(at1), 0);
  EXPECT_GT(bar(at2), bar(at1));
  EXPECT_EQ(at4.at(0, 0)[0] + at4.at(0, 0)[1] + at4.at(0, 0)[2], 3 * 255) << "the world has started";
  EXPECT_EQ(bar(at4), 0);
}

TEST_F(RenderPng, FailuresHaveTheirExitCodes) {
  const fs::path text = dir_ / "not-a-world.kwm";
  std::ofstream(text) << "hello";
  struct Case {
    std::string command;
    int code;
  };
  const Case cases[] = {
      {std::string(KWM_RENDER_PATH) + " " + (dir_ / "missing.kwm").string() + " -o x.png", 66},
      {std::string(KWM_RENDER_PATH) + " " + text.string() + " -o " + (dir_ / "x.png").string(), 65},
      {render("--size 10 -o x.png"), 2},
      {render("--screen-depth 24 -o x.png"), 2},
      {render("--stream-rate 0 -o x.png"), 2},
      {render("--frames 2 -o " + (dir_ / "no-number.png").string()), 2},
      {render("-o " + (dir_ / "no" / "such" / "dir.png").string()), 73},
      {render("-o /dev/full"), 74},
      {"(" + render("-o - >/dev/full") + ")", 74},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.command), c.code) << c.command;
}

}  // namespace
