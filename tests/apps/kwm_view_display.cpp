// kwm-view on a real X display (Xvfb through xvfb-run): its screenshots of a
// still world against kwm-render's picture, what a transparent embed shows,
// a resize, the saved state of a reopened page and its exit codes.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The page around the embed (kwm-view's kMargin) and its default checker.
constexpr int kMargin = 16;
constexpr int kChecker = 16;
constexpr uint8_t kCheckerLight = 255;
constexpr uint8_t kCheckerDark = 204;

int run(const std::string& command, std::string* output = nullptr) {
  const std::string log = output ? " >" + (fs::temp_directory_path() / ("kwm-view-out-" + std::to_string(getpid())))
                                             .string() + " 2>&1"
                                 : " >/dev/null 2>&1";
  int status = std::system((command + log).c_str());
  if (output) {
    std::ifstream in(fs::temp_directory_path() / ("kwm-view-out-" + std::to_string(getpid())));
    std::ostringstream text;
    text << in.rdbuf();
    *output = text.str();
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool haveXvfb() { return run("command -v xvfb-run") == 0; }

struct Png {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  const uint8_t* at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

bool readPng(const fs::path& path, Png& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGBA;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) != 0;
}

// The box of the example in front of a wall that fills the whole view, and
// nothing animated: every frame is the same in every mode.
constexpr const char* kStillWorld = R"({
  "world": {"scene": "Root", "camera": "Cam", "maxFrameRate": 25},
  "objects": [
    {"class": "material", "name": "Orange", "diffuse": "#FF8020", "ambient": "#FF8020"},
    {"class": "material", "name": "Slate", "diffuse": "#405070", "ambient": "#405070"},
    {"class": "box", "name": "Crate", "material": "Orange"},
    {"class": "box", "name": "Wall", "material": "Slate"},
    {"class": "transform", "name": "CratePos", "orientationAxis": [1, 1, 0], "orientationAngle": 0.6,
     "children": ["Crate"]},
    {"class": "transform", "name": "WallPos", "position": [0, 0, -4], "scale": [40, 40, 0.1],
     "children": ["Wall"]},
    {"class": "camera", "name": "Cam"},
    {"class": "transform", "name": "CamPos", "position": [0, 0, 5], "children": ["Cam"]},
    {"class": "light", "name": "Sun", "flags": 1, "color": "#FFFFFF", "brightness": 1},
    {"class": "transform", "name": "SunPos", "position": [2, 3, 4], "children": ["Sun"]},
    {"class": "ambientLight", "name": "Fill", "color": "#303030"},
    {"class": "transform", "name": "Root", "children": ["CamPos", "SunPos", "Fill", "WallPos", "CratePos"]}
  ]
})";

class KwmViewDisplay : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() / ("kwm-view-display-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    std::ofstream(dir_ / "still.json") << kStillWorld;
    ASSERT_EQ(run(std::string(KWM_PACK_PATH) + " " + (dir_ / "still.json").string() + " -o " +
                  (dir_ / "still.kwm").string()),
              0);
    ASSERT_EQ(run(std::string(KWM_PACK_PATH) + " " + KWM_EXAMPLE_HELLO + " -o " + (dir_ / "hello.kwm").string()), 0);
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }
  void SetUp() override {
    if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed: kwm-view needs an X display";
  }
  // kwm-view on a display of its own.
  static std::string view(const std::string& world, const std::string& arguments) {
    return "xvfb-run -a " + std::string(KWM_VIEW_PATH) + " " + (dir_ / world).string() + " " + arguments;
  }
  static inline fs::path dir_;
};

// The embed's rectangle of a screenshot against kwm-render's picture. The two
// are the same module drawing the same frame of a world that does not move,
// so they must agree exactly; the viewer's window goes through SDL and the X
// server at 24 bits, which keep 8 bits a channel.
TEST_F(KwmViewDisplay, AStillWorldLooksAsTheHeadlessRendererDrawsIt) {
  const fs::path reference = dir_ / "reference.png";
  ASSERT_EQ(run(std::string(KWM_RENDER_PATH) + " " + (dir_ / "still.kwm").string() + " --size 160x120 -o " +
                reference.string()),
            0);
  Png expected;
  ASSERT_TRUE(readPng(reference, expected));
  for (const char* mode : {"", "--windowless"}) {
    SCOPED_TRACE(*mode ? mode : "windowed");
    const fs::path shot = dir_ / "still-shot.png";
    fs::remove(shot);
    ASSERT_EQ(run(view("still.kwm", std::string(mode) + " --size 160x120 --screenshot-after 0.3 " + shot.string())), 0);
    Png actual;
    ASSERT_TRUE(readPng(shot, actual));
    ASSERT_EQ(actual.width, 160 + 2 * kMargin);
    ASSERT_EQ(actual.height, 120 + 2 * kMargin);
    int differing = 0;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 160; ++x)
        for (int k = 0; k < 3; ++k) differing += actual.at(x + kMargin, y + kMargin)[k] != expected.at(x, y)[k];
    if (differing) {
      const fs::path kept =
          fs::temp_directory_path() / ("kwm-view-still-" + std::string(*mode ? "windowless" : "windowed") + ".png");
      fs::copy_file(shot, kept, fs::copy_options::overwrite_existing);
      ADD_FAILURE() << differing << " channels differ from " << reference << "; the screenshot is kept at " << kept;
    }
    EXPECT_EQ(actual.at(0, 0)[0], kCheckerLight) << "the page's checker around the embed";
    EXPECT_EQ(actual.at(kChecker, 0)[0], kCheckerDark);
  }
}

// The example has no background: where its box is not, a transparent embed
// shows the page's checker, in both modes; an opaque windowed one paints its
// whole window.
TEST_F(KwmViewDisplay, ATransparentEmbedShowsThePageThrough) {
  struct Case {
    const char* options;
    bool showsPage;
  };
  for (Case c : {Case{"--transparent", true}, {"--transparent --windowless", true}, {"", false}}) {
    SCOPED_TRACE(c.options);
    const fs::path shot = dir_ / "clear-shot.png";
    ASSERT_EQ(run(view("hello.kwm", std::string(c.options) + " --size 160x120 --screenshot-after 0.3 " + shot.string())),
              0);
    Png png;
    ASSERT_TRUE(readPng(shot, png));
    // Corners of the embed, on squares of both colours of the checker.
    for (auto [x, y] : {std::pair{kMargin, kMargin}, {kMargin + kChecker, kMargin}, {kMargin + 159, kMargin + 119}}) {
      const uint8_t checker = ((x / kChecker + y / kChecker) & 1) ? kCheckerDark : kCheckerLight;
      const uint8_t* p = png.at(x, y);
      if (c.showsPage) {
        EXPECT_EQ(p[0], checker) << x << "," << y;
        EXPECT_EQ(p[2], checker) << x << "," << y;
      } else {
        EXPECT_NE(p[0], checker) << x << "," << y;
      }
    }
    // The box is drawn in the middle in every case: orange.
    const uint8_t* middle = png.at(kMargin + 80, kMargin + 60);
    EXPECT_GT(middle[0], 150);
    EXPECT_LT(middle[2], 80);
  }
}

TEST_F(KwmViewDisplay, AResizedWindowGivesTheEmbedItsNewSize) {
  for (const char* mode : {"", "--windowless"}) {
    SCOPED_TRACE(*mode ? mode : "windowed");
    const fs::path shot = dir_ / "resized.png";
    ASSERT_EQ(run(view("still.kwm", std::string(mode) + " --size 160x120 --resize-after 0 232x172 " +
                                        "--screenshot-after 0.5 " + shot.string())),
              0);
    Png png;
    ASSERT_TRUE(readPng(shot, png));
    ASSERT_EQ(png.width, 232);
    ASSERT_EQ(png.height, 172);
    // The wall now reaches the new bottom-right corner of the embed, and the
    // page's margin follows it.
    const uint8_t* corner = png.at(232 - kMargin - 1, 172 - kMargin - 1);
    EXPECT_LT(corner[0], 150) << "slate, not the checker";
    EXPECT_GT(corner[2], corner[0]);
    const uint8_t* margin = png.at(232 - 1, 172 - 1);
    EXPECT_GE(margin[0], kCheckerDark);
  }
}

TEST_F(KwmViewDisplay, AReopenedPageGetsWhatTheEmbedSaved) {
  struct Case {
    const char* param;
    bool saves;
  };
  for (Case c : {Case{"--param SaveState=true", true}, {"", false}}) {
    SCOPED_TRACE(c.param);
    std::string output;
    ASSERT_EQ(run(view("hello.kwm", std::string(c.param) + " --size 80x60 --reopen-after 0.3 --screenshot-after 0.3 " +
                                        (dir_ / "reopened.png").string()),
                  &output),
              0)
        << output;
    const std::string prefix = "kwm-view: reopening the page with ";
    const size_t at = output.find(prefix);
    ASSERT_NE(at, std::string::npos) << output;
    const long bytes = std::strtol(output.c_str() + at + prefix.size(), nullptr, 10);
    if (c.saves) {
      EXPECT_GT(bytes, 0);
    } else {
      EXPECT_EQ(bytes, 0);
    }
  }
}

TEST_F(KwmViewDisplay, FailuresHaveTheirExitCodes) {
  const std::string viewer = KWM_VIEW_PATH;
  std::ofstream(dir_ / "not-a-world.kwm") << "hello";
  struct Case {
    std::string command;
    int code;
  };
  const std::vector<Case> cases = {
      {viewer + " " + (dir_ / "missing.kwm").string(), 66},
      {viewer + " " + (dir_ / "not-a-world.kwm").string(), 65},
      {viewer + " " + (dir_ / "still.kwm").string() + " --size 4x4", 2},
      {viewer + " " + (dir_ / "still.kwm").string() + " --page-colour white", 2},
      {viewer + " " + (dir_ / "still.kwm").string() + " --screenshot-after soon x.png", 2},
      {viewer + " " + (dir_ / "still.kwm").string() + " --module " + (dir_ / "none.so").string(), 1},
      {viewer, 2},
      // No display at all.
      {"env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 " + viewer + " " + (dir_ / "still.kwm").string(), 69},
      {view("still.kwm", "--screenshot-after 0 " + (dir_ / "no-dir" / "x.png").string()), 73},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.command), c.code) << c.command;
}

}  // namespace
