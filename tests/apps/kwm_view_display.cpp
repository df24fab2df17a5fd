// kwm-view on a real X display (an Xvfb of the suite's own, x_display.h): its
// screenshots of a still world against kwm-render's picture, what a
// transparent embed shows, a resize, the saved state of a reopened page, its
// exit codes, and worlds from a server that misbehaves.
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

#include "fault_answers.h"
#include "x_display.h"

namespace fs = std::filesystem;

namespace {

// The page around the embed (kwm-view's kMargin) and its default checker.
constexpr int kMargin = 16;
constexpr int kChecker = 16;
constexpr uint8_t kCheckerLight = 255;
constexpr uint8_t kCheckerDark = 204;

int run(const std::string& command, std::string* output = nullptr) {
  const std::string log =
      output ? " >" + (fs::temp_directory_path() / ("kwm-view-out-" + std::to_string(getpid()))).string() +
                   " 2>&1"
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

// Skips a test that needs the viewer on a display when there is no Xvfb
// (scripts/setup.sh installs it); fails one whose server did not start.
#define KWM_NEED_DISPLAY()                                                                          \
  do {                                                                                              \
    if (!hasXvfb_) GTEST_SKIP() << "Xvfb is not installed: kwm-view needs an X display of its own"; \
    ASSERT_TRUE(display_.running()) << displayProblem_;                                             \
  } while (0)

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
    {"class": "transform", "name": "CratePos", "orientationAxis": [1, 1, 0], "orientationAngle": 34.38,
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

// The example's box standing still, with nothing behind it: the world draws
// the box and leaves the rest of its view empty.
constexpr const char* kBoxWorld = R"({
  "world": {"scene": "Root", "camera": "Cam", "maxFrameRate": 25},
  "objects": [
    {"class": "material", "name": "Orange", "diffuse": "#FF8020", "ambient": "#FF8020"},
    {"class": "box", "name": "Crate", "material": "Orange"},
    {"class": "transform", "name": "CratePos", "orientationAxis": [1, 1, 0], "orientationAngle": 34.38,
     "children": ["Crate"]},
    {"class": "camera", "name": "Cam"},
    {"class": "transform", "name": "CamPos", "position": [0, 0, 5], "children": ["Cam"]},
    {"class": "light", "name": "Sun", "flags": 1, "color": "#FFFFFF", "brightness": 1},
    {"class": "transform", "name": "SunPos", "position": [2, 3, 4], "children": ["Sun"]},
    {"class": "ambientLight", "name": "Fill", "color": "#303030"},
    {"class": "transform", "name": "Root", "children": ["CamPos", "SunPos", "Fill", "CratePos"]}
  ]
})";

class KwmViewDisplay : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() / ("kwm-view-display-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    for (auto [name, json] : {std::pair{"still", kStillWorld}, {"box", kBoxWorld}}) {
      std::ofstream(dir_ / (std::string(name) + ".json")) << json;
      ASSERT_EQ(run(std::string(KWM_PACK_PATH) + " " + (dir_ / (std::string(name) + ".json")).string() +
                    " -o " + (dir_ / (std::string(name) + ".kwm")).string()),
                0);
    }
    ASSERT_EQ(
        run(std::string(KWM_PACK_PATH) + " " + KWM_EXAMPLE_HELLO + " -o " + (dir_ / "hello.kwm").string()),
        0);
    // One server for the suite's runs, started once and stopped with it: a
    // server per run (as xvfb-run gives) is a start-up and a clean-up that a
    // busy machine can trip up, and that clean-up could leave its server behind.
    hasXvfb_ = run("command -v Xvfb") == 0;
    if (hasXvfb_ && !display_.start(&displayProblem_)) ADD_FAILURE() << displayProblem_;
  }
  static void TearDownTestSuite() {
    display_.stop();
    fs::remove_all(dir_);
  }
  // A program on the suite's display, 24 bits deep as the comparisons want.
  // The viewer ends by itself once what it waits for has happened (or its
  // wait limit passed); the bound only turns a hang into a failure (124).
  static std::string onDisplay(const std::string& command) {
    return "env " + display_.environment() + " timeout 60 " + command;
  }
  // Screenshots of the whole window (the page around the embed too), unless
  // page is false: the embed's rectangle, the viewer's default.
  static std::string view(const std::string& world, const std::string& arguments, bool page = true) {
    return onDisplay(std::string(KWM_VIEW_PATH) + " " + (dir_ / world).string() + " " + arguments +
                     (page ? " --screenshot-page" : ""));
  }
  static inline fs::path dir_;
  static inline kwm::display_test::XDisplay display_;
  static inline bool hasXvfb_ = false;
  static inline std::string displayProblem_;
};

// The embed's rectangle of a screenshot against kwm-render's picture. The two
// are the same module drawing the same frame of a world that does not move,
// so they must agree exactly; the viewer's window goes through SDL and the X
// server at 24 bits, which keep 8 bits a channel.
TEST_F(KwmViewDisplay, AStillWorldLooksAsTheHeadlessRendererDrawsIt) {
  KWM_NEED_DISPLAY();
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
    ASSERT_EQ(
        run(view("still.kwm", std::string(mode) + " --size 160x120 --screenshot-after 1 " + shot.string())),
        0);
    Png actual;
    ASSERT_TRUE(readPng(shot, actual));
    ASSERT_EQ(actual.width, 160 + 2 * kMargin);
    ASSERT_EQ(actual.height, 120 + 2 * kMargin);
    int differing = 0;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 160; ++x)
        for (int k = 0; k < 3; ++k)
          differing += actual.at(x + kMargin, y + kMargin)[k] != expected.at(x, y)[k];
    if (differing) {
      const fs::path kept = fs::temp_directory_path() /
                            ("kwm-view-still-" + std::string(*mode ? "windowless" : "windowed") + ".png");
      fs::copy_file(shot, kept, fs::copy_options::overwrite_existing);
      ADD_FAILURE() << differing << " channels differ from " << reference << "; the screenshot is kept at "
                    << kept;
    }
    EXPECT_EQ(actual.at(0, 0)[0], kCheckerLight) << "the page's checker around the embed";
    EXPECT_EQ(actual.at(kChecker, 0)[0], kCheckerDark);
  }
}

// By default a screenshot is the embed's picture alone, without the page:
// exactly kwm-render's picture of a world that does not move.
TEST_F(KwmViewDisplay, AScreenshotIsTheEmbedsRectangle) {
  KWM_NEED_DISPLAY();
  const fs::path reference = dir_ / "reference-embed.png", shot = dir_ / "embed-shot.png";
  ASSERT_EQ(run(std::string(KWM_RENDER_PATH) + " " + (dir_ / "still.kwm").string() + " --size 96x64 -o " +
                reference.string()),
            0);
  ASSERT_EQ(run(view("still.kwm", "--size 96x64 --screenshot-after 0.2 " + shot.string(), false)), 0);
  Png expected, actual;
  ASSERT_TRUE(readPng(reference, expected));
  ASSERT_TRUE(readPng(shot, actual));
  ASSERT_EQ(actual.width, 96);
  ASSERT_EQ(actual.height, 64);
  EXPECT_TRUE(actual.rgba == expected.rgba);
}

// The viewer's orbit under synthetic mouse input (xdotool through the X
// server, as a user's hand would): a left drag turns the view, R brings the
// camera's own view back, and with the orbit off (O) the drag is the
// world's and the view stays. Each S waits for the view of the input before
// it, and input after it waits for the picture, so the pictures follow the
// input's order; the box world is still, so equal views are equal pictures.
TEST_F(KwmViewDisplay, DraggingTurnsTheViewAndResetBringsItBack) {
  KWM_NEED_DISPLAY();
  if (run("command -v xdotool") != 0) GTEST_SKIP() << "xdotool is not installed (scripts/setup.sh)";
  const fs::path shots = dir_ / "orbit-shots";
  fs::remove_all(shots);
  fs::create_directories(shots);
  const std::string drag =
      "mousemove --window $w 60 60 mousedown 1 mousemove --window $w 90 62 "
      "mousemove --window $w 140 70 mouseup 1";
  const std::string script = "set -e; " + std::string(KWM_VIEW_PATH) + " " + (dir_ / "box.kwm").string() +
                             " --size 160x120 --screenshot-dir " + shots.string() +
                             " & viewer=$!; w=$(xdotool search --sync --name kwm-view | head -1); "
                             "xdotool key --window $w s " +
                             drag +
                             " key --window $w s key --window $w r key --window $w s "
                             "key --window $w o " +
                             drag + " key --window $w s key --window $w q; wait $viewer";
  std::string said;
  ASSERT_EQ(run("env " + display_.environment() + " timeout 60 sh -c '" + script + "'", &said), 0) << said;
  Png before, turned, reset, off;
  ASSERT_TRUE(readPng(shots / "kwm-view-1.png", before)) << said;
  ASSERT_TRUE(readPng(shots / "kwm-view-2.png", turned));
  ASSERT_TRUE(readPng(shots / "kwm-view-3.png", reset));
  ASSERT_TRUE(readPng(shots / "kwm-view-4.png", off));
  ASSERT_EQ(before.width, 160);
  size_t differing = 0;
  for (size_t i = 0; i < before.rgba.size(); ++i) differing += before.rgba[i] != turned.rgba[i];
  EXPECT_GT(differing, 300u) << "the turned view shows the box from elsewhere";
  EXPECT_TRUE(reset.rgba == before.rgba) << "R: the camera's own view again";
  EXPECT_TRUE(off.rgba == before.rgba) << "with the orbit off the drag leaves the view";
  EXPECT_NE(said.find("the mouse goes to the world"), std::string::npos) << said;
}

// Without a display the viewer says so and ends at once, instead of playing
// its world to a driver that shows nothing.
TEST_F(KwmViewDisplay, WithoutADisplayItEndsAtOnce) {
  std::string said;
  EXPECT_EQ(run("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 20 " +
                    std::string(KWM_VIEW_PATH) + " " + (dir_ / "still.kwm").string(),
                &said),
            69);
  EXPECT_NE(said.find("no display to open a window on"), std::string::npos) << said;
}

// A transparent embed lets the page through wherever the world draws nothing,
// in both modes: its rectangle is kwm-render's picture with true alpha laid
// over the page's checker. So does an opaque windowless one, over the page it
// took from its drawing surface at its first paint; an opaque windowed one
// draws its world on black.
TEST_F(KwmViewDisplay, ATransparentEmbedShowsThePageThrough) {
  KWM_NEED_DISPLAY();
  const fs::path reference = dir_ / "box-alpha.png";
  ASSERT_EQ(run(std::string(KWM_RENDER_PATH) + " " + (dir_ / "box.kwm").string() +
                " --size 160x120 --transparent -o " + reference.string()),
            0);
  Png layer;
  ASSERT_TRUE(readPng(reference, layer));
  struct Case {
    const char* options;
    bool showsPage;
  };
  for (Case c : {Case{"--transparent", true},
                 {"--transparent --windowless", true},
                 {"--windowless", true},
                 {"", false}}) {
    SCOPED_TRACE(*c.options ? c.options : "windowed");
    const fs::path shot = dir_ / "box-shot.png";
    fs::remove(shot);
    ASSERT_EQ(run(view("box.kwm",
                       std::string(c.options) + " --size 160x120 --screenshot-after 1 " + shot.string())),
              0);
    Png png;
    ASSERT_TRUE(readPng(shot, png));
    ASSERT_EQ(png.width, 160 + 2 * kMargin);
    int pagePixels = 0, worldPixels = 0, differing = 0;
    for (int y = 0; y < 120; ++y) {
      for (int x = 0; x < 160; ++x) {
        const uint8_t* drawn = layer.at(x, y);
        const uint8_t* shown = png.at(x + kMargin, y + kMargin);
        // A pixel is either the world's or the page's.
        ASSERT_TRUE(drawn[3] == 0 || drawn[3] == 255) << x << "," << y;
        const bool world = drawn[3] == 255 || !c.showsPage;
        (world ? worldPixels : pagePixels) += 1;
        if (world && drawn[3] == 255) {
          for (int k = 0; k < 3; ++k) differing += shown[k] != drawn[k];
        } else if (world) {
          // Opaque: the world's black background, never the checker.
          differing += shown[0] != 0 || shown[1] != 0 || shown[2] != 0;
        } else {
          const int px = x + kMargin, py = y + kMargin;
          const uint8_t checker = ((px / kChecker + py / kChecker) & 1) ? kCheckerDark : kCheckerLight;
          for (int k = 0; k < 3; ++k) differing += shown[k] != checker;
        }
      }
    }
    EXPECT_EQ(differing, 0) << "channels differ from " << reference << " over the page";
    EXPECT_GT(worldPixels, 200) << "the box is in the picture";
    if (c.showsPage) {
      EXPECT_GT(pagePixels, 10000);
    }
    // The box in the middle of the view: orange.
    const uint8_t* middle = png.at(kMargin + 80, kMargin + 60);
    EXPECT_GT(middle[0], 150);
    EXPECT_LT(middle[2], 80);
  }
}

// The example's box slides to the right for its first four seconds, on the
// real clock: a later screenshot finds it further right.
TEST_F(KwmViewDisplay, AnAnimatedWorldMovesOnTheRealClock) {
  KWM_NEED_DISPLAY();
  double centre[2] = {};
  const double seconds[2] = {0.5, 2.5};
  for (int i = 0; i < 2; ++i) {
    const fs::path shot = dir_ / "moving.png";
    fs::remove(shot);
    ASSERT_EQ(run(view("hello.kwm", "--size 160x120 --screenshot-after " + std::to_string(seconds[i]) + " " +
                                        shot.string())),
              0);
    Png png;
    ASSERT_TRUE(readPng(shot, png));
    long sum = 0, count = 0;
    for (int y = 0; y < png.height; ++y)
      for (int x = 0; x < png.width; ++x) {
        const uint8_t* p = png.at(x, y);
        if (p[0] > 150 && p[2] < 80) sum += x, ++count;
      }
    ASSERT_GT(count, 100) << "the orange box after " << seconds[i] << " s";
    centre[i] = static_cast<double>(sum) / count;
  }
  // 1.5 world units in 2 s: far more than the box's jitter between two runs.
  EXPECT_GT(centre[1] - centre[0], 15) << centre[0] << " then " << centre[1];
}

TEST_F(KwmViewDisplay, AResizedWindowGivesTheEmbedItsNewSize) {
  KWM_NEED_DISPLAY();
  for (const char* mode : {"", "--windowless"}) {
    SCOPED_TRACE(*mode ? mode : "windowed");
    const fs::path shot = dir_ / "resized.png";
    ASSERT_EQ(run(view("still.kwm", std::string(mode) + " --size 160x120 --resize-after 0 232x172 " +
                                        "--screenshot-after 1 " + shot.string())),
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
  KWM_NEED_DISPLAY();
  struct Case {
    const char* param;
    bool saves;
  };
  for (Case c : {Case{"--param SaveState=true", true}, {"", false}}) {
    SCOPED_TRACE(c.param);
    std::string output;
    ASSERT_EQ(run(view("hello.kwm", std::string(c.param) +
                                        " --size 80x60 --reopen-after 0.3 --screenshot-after 0.3 " +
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
    // The second visit shows the world, rebuilt from what was saved or from
    // the stream: the orange box, not the progress world.
    Png png;
    ASSERT_TRUE(readPng(dir_ / "reopened.png", png));
    int orange = 0;
    for (int y = kMargin; y < kMargin + 60; ++y)
      for (int x = kMargin; x < kMargin + 80; ++x) orange += png.at(x, y)[0] > 150 && png.at(x, y)[2] < 80;
    EXPECT_GT(orange, 10);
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
      {"env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 " + viewer + " " +
           (dir_ / "still.kwm").string(),
       69},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.command), c.code) << c.command;
  KWM_NEED_DISPLAY();
  EXPECT_EQ(run(view("still.kwm", "--screenshot-after 0 " + (dir_ / "no-dir" / "x.png").string())), 73);
  // A world by URL that is not there: the embed shows its error display, the
  // user is told, and the world failed to load, as kwm-render says too.
  std::string output;
  const fs::path shot = dir_ / "no-world.png";
  EXPECT_EQ(run(onDisplay(viewer + " file://" + (dir_ / "missing.kwm").string() +
                          " --size 80x60 --screenshot-after 0 " + shot.string()),
                &output),
            65);
  EXPECT_NE(output.find("missing.kwm failed to load: it could not be opened: there is no such file"),
            std::string::npos)
      << output;
  EXPECT_TRUE(fs::exists(shot));
}

// Worlds from a server that misbehaves: each run ends within the stall limit
// with the true message and code, its screenshot written (the error display
// where the world failed).
TEST_F(KwmViewDisplay, EachFaultOfTheServerEndsWithWhatHappened) {
  KWM_NEED_DISPLAY();
  LocalHttpServer server;
  const std::string world = [] {
    std::ifstream in(dir_ / "still.kwm", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }();
  const fs::path shot = dir_ / "net.png";
  for (const auto& c : kwm::fault_test::faultCases(world)) {
    SCOPED_TRACE(c.path);
    server.answer(c.path, c.answer);
    fs::remove(shot);
    std::string output;
    EXPECT_EQ(run(onDisplay(std::string(KWM_VIEW_PATH) + " " + server.url(c.path) +
                            " --size 80x60 --stall-limit " + std::to_string(kwm::fault_test::kStallLimit) +
                            " --screenshot-after 0 " + shot.string()),
                  &output),
              c.code)
        << output;
    EXPECT_TRUE(fs::exists(shot));
    if (c.message.empty()) {
      // Nothing of the viewer's (a sanitizer's own report may follow).
      EXPECT_EQ(output.find("kwm-view:"), std::string::npos) << output;
    } else {
      EXPECT_NE(output.find("kwm-view: " + server.url(c.path) + " failed to load: "), std::string::npos)
          << output;
      EXPECT_NE(output.find(c.message), std::string::npos) << output;
    }
  }
  // An image that fails to download is named; the world shows without it.
  const fs::path textured = dir_ / "textured.json";
  std::ofstream(textured) << R"({
    "world": {"scene": "Root", "camera": "Cam"},
    "objects": [
      {"class": "imageUrl", "name": "Missing", "url": "missing.png", "important": true},
      {"class": "material", "name": "Skin", "diffuse": "#FF8020", "colorMap": "Missing"},
      {"class": "box", "name": "Crate", "material": "Skin"},
      {"class": "camera", "name": "Cam"},
      {"class": "transform", "name": "CamPos", "position": [0, 0, 5], "children": ["Cam"]},
      {"class": "transform", "name": "Root", "children": ["CamPos", "Crate"]}
    ]
  })";
  ASSERT_EQ(
      run(std::string(KWM_PACK_PATH) + " " + textured.string() + " -o " + (dir_ / "textured.kwm").string()),
      0);
  server.answer("/textured.kwm", {200, "application/vnd.talvora.kwm22", [] {
                                    std::ifstream in(dir_ / "textured.kwm", std::ios::binary);
                                    std::ostringstream bytes;
                                    bytes << in.rdbuf();
                                    return bytes.str();
                                  }()});
  {
    std::string output;
    EXPECT_EQ(run(onDisplay(std::string(KWM_VIEW_PATH) + " " + server.url("/textured.kwm") +
                            " --size 80x60 --screenshot-after 0 " + shot.string()),
                  &output),
              0);
    const std::string named = "kwm-view: " + server.url("/missing.png") +
                              " did not arrive: the server answered HTTP 404 (20 of 20 bytes, text/html)\n";
    EXPECT_EQ(output.substr(0, named.size()), named);
    EXPECT_EQ(output.find("kwm-view:", named.size()), std::string::npos)
        << "the world itself loaded: " << output;
  }
  // A server that stalls, with no stall limit: the screenshot's wait limit
  // ends the run and says what it was waiting for.
  server.answer("/silent.kwm", {200, "application/vnd.talvora.kwm22", world, -1, 0, true});
  std::string output;
  EXPECT_EQ(
      run(onDisplay(std::string(KWM_VIEW_PATH) + " " + server.url("/silent.kwm") +
                    " --size 80x60 --stall-limit 0 --wait-limit 1 --screenshot-after 0 " + shot.string()),
          &output),
      65);
  EXPECT_NE(
      output.find("the screenshot's wait limit (1 s) was reached while waiting for 1 stream still arriving"),
      std::string::npos)
      << output;
}

}  // namespace
