// kwm-render --script: the script runs before the clock moves, so a script and
// a world give one picture; its output stays off stdout; failures exit 70.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "render_test_util.h"

using namespace kwm::render_test;

namespace {

// kwm-render runs the VM; in an address-sanitizer build it needs the VM's
// options (java_vm_sanitizer_options.cpp).
const std::string kRender =
    std::string(KWM_SANITIZE) == "address"
        ? std::string("ASAN_OPTIONS=detect_leaks=0:handle_segv=0:allow_user_segv_handler=1 ") +
              KWM_RENDER_PATH
        : std::string(KWM_RENDER_PATH);
const std::string kShowcase = std::string(KWM_EXAMPLES_DIR) + "/showcase.kwm";
const std::string kScripts = KWM_BRIDGE_SCRIPTS;

std::string render(const std::string& options) {
  return kRender + " --size 160x120 --time 0.5 " + options + " -o - " + kShowcase;
}

TEST(RenderScript, ScriptedSettingsGiveTheSamePictureAsTheirOptions) {
  // ShowPlugin turns antialiasing on (and transparency, which the showcase's
  // own background covers): the picture is that of --antialias, every time.
  const Outcome scripted = capture(render("--script " + kScripts + "/ShowPlugin.java"));
  ASSERT_EQ(scripted.code, 0) << scripted.err;
  EXPECT_NE(scripted.err.find("world found, version 2.2 build 5011, view 160 x 120"), std::string::npos)
      << scripted.err;
  EXPECT_NE(scripted.err.find("antialiased true, transparent true"), std::string::npos) << scripted.err;
  // The script printed to System.out, and stdout is still exactly the PNG.
  const Outcome flag = capture(render("--antialias"));
  ASSERT_EQ(flag.code, 0) << flag.err;
  EXPECT_EQ(scripted.out, flag.out);
  const Outcome plain = capture(render(""));
  EXPECT_NE(scripted.out, plain.out);
  EXPECT_EQ(capture(render("--script " + kScripts + "/ShowPlugin.java")).out, scripted.out);
}

// Where the pixels that keep(x, y, r, g, b) lie: their count and mean column.
struct Blob {
  int count = 0;
  double meanX = 0;
  int minX = 1 << 30, maxX = -1;
};
template <class Keep>
Blob blobOf(const Png& png, Keep keep) {
  Blob blob;
  double sum = 0;
  for (int y = 0; y < png.height; ++y)
    for (int x = 0; x < png.width; ++x) {
      const uint8_t* px = png.at(x, y);
      if (!keep(x, y, int{px[0]}, int{px[1]}, int{px[2]})) continue;
      ++blob.count;
      sum += x;
      blob.minX = std::min(blob.minX, x);
      blob.maxX = std::max(blob.maxX, x);
    }
  if (blob.count) blob.meanX = sum / blob.count;
  return blob;
}

// The pebble's red, right of the video board (whose stripes have a red too).
bool pebbleRed(const Png& png, int x, int r, int g, int b) {
  return x > png.width * 2 / 5 && r > 80 && r > 2.2 * g && r > 2.2 * b;
}

TEST(RenderScript, MovedAndTurnedTransformsShowInThePicture) {
  const Outcome plain = capture(render(""));
  const Outcome moved = capture(render("--script " + kScripts + "/MoveTransforms.java"));
  ASSERT_EQ(moved.code, 0) << moved.err;
  EXPECT_NE(moved.err.find("pebble at 1.6, 1.4, 3.5; board turned to 85 degrees"), std::string::npos)
      << moved.err;
  Png before, after;
  ASSERT_TRUE(readPngBytes(plain.out, before));
  ASSERT_TRUE(readPngBytes(moved.out, after));
  const Blob was =
      blobOf(before, [&](int x, int, int r, int g, int b) { return pebbleRed(before, x, r, g, b); });
  const Blob is =
      blobOf(after, [&](int x, int, int r, int g, int b) { return pebbleRed(after, x, r, g, b); });
  ASSERT_GT(was.count, 50);
  // To the right and nearer: further right in the picture, and larger.
  EXPECT_GT(is.meanX, was.meanX + before.width * 0.15) << was.meanX << " -> " << is.meanX;
  EXPECT_GT(is.count, was.count * 2) << was.count << " -> " << is.count;
  // The board's saturated stripes at the lower left: edge on, hardly any.
  const auto stripes = [](const Png& png) {
    return blobOf(png, [&](int x, int y, int r, int g, int b) {
      return x < png.width * 2 / 5 && y > png.height / 2 && std::max({r, g, b}) - std::min({r, g, b}) > 120;
    });
  };
  EXPECT_LT(stripes(after).count * 4, stripes(before).count)
      << stripes(before).count << " -> " << stripes(after).count;
  // The same script gives the same picture.
  EXPECT_EQ(capture(render("--script " + kScripts + "/MoveTransforms.java")).out, moved.out);
}

TEST(RenderScript, AnotherCameraDrawsAnotherPicture) {
  const Outcome plain = capture(render(""));
  const Outcome switched = capture(render("--script " + kScripts + "/SwitchCamera.java"));
  ASSERT_EQ(switched.code, 0) << switched.err;
  EXPECT_NE(switched.err.find("drawn through ScreenCamera"), std::string::npos) << switched.err;
  Png before, after;
  ASSERT_TRUE(readPngBytes(plain.out, before));
  ASSERT_TRUE(readPngBytes(switched.out, after));
  // From above the floor fills the picture: the sky's top rows are gone.
  const auto skyBlue = [](int r, int g, int b) { return b > r + 30 && b > g && b > 150; };
  Png top = before;
  top.rgba.resize(static_cast<size_t>(before.width) * 10 * 4);
  Png topAfter = after;
  topAfter.rgba.resize(top.rgba.size());
  EXPECT_GT(top.count(skyBlue), before.width * 5);
  EXPECT_LT(topAfter.count(skyBlue), before.width / 2);
  EXPECT_NE(switched.out, plain.out);
}

TEST(RenderScript, APickThroughThePebbleFindsItsSurface) {
  const Outcome picked = capture(render("--script " + kScripts + "/PickPebble.java"));
  ASSERT_EQ(picked.code, 0) << picked.err;
  EXPECT_NE(picked.err.find("picked Pebble at pixel"), std::string::npos) << picked.err;
  EXPECT_NE(picked.err.find("picked Floor below it"), std::string::npos) << picked.err;
  // Picking changes nothing in the picture.
  EXPECT_EQ(picked.out, capture(render("")).out);
}

// A box left of a wall, both standing on their origins (boxes span
// -0.5..0.5 in x and y), seen from the front.
const char* const kCollisionWorld = R"({
  "world": {"scene": "Root", "camera": "Cam"},
  "objects": [
    {"class": "material", "name": "Blue", "diffuse": "#2040E0", "ambient": "#2040E0"},
    {"class": "material", "name": "Grey", "diffuse": "#A0A0A0", "ambient": "#A0A0A0"},
    {"class": "box", "name": "Mover", "material": "Blue"},
    {"class": "transform", "name": "MoverPosition", "position": [-3, 0, -0.5], "children": ["Mover"]},
    {"class": "box", "name": "Wall", "material": "Grey"},
    {"class": "transform", "name": "WallShape", "position": [2, 0, -0.5], "scale": [0.5, 3, 1],
     "children": ["Wall"]},
    {"class": "camera", "name": "Cam"},
    {"class": "transform", "name": "CamPos", "position": [0, 0, 8], "children": ["Cam"]},
    {"class": "light", "name": "Sun", "flags": 1, "color": "#FFFFFF", "brightness": 1},
    {"class": "transform", "name": "SunPos", "position": [2, 3, 4], "children": ["Sun"]},
    {"class": "ambientLight", "name": "Fill", "color": "#404040"},
    {"class": "transform", "name": "Root", "children": ["CamPos", "SunPos", "Fill", "MoverPosition", "WallShape"]}
  ]
})";

TEST(RenderScript, ABoxMovedIntoAWallStopsAtTheContact) {
  const fs::path dir = fs::temp_directory_path() / ("kwm-collision-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path world = dir / "collision.kwm";
  ASSERT_TRUE(pack(kCollisionWorld, world));
  const std::string base = kRender + " --size 160x120 ";
  const Outcome plain = capture(base + "-o - " + world.string());
  const Outcome moved = capture(base + "--script " + kScripts + "/CollideBox.java -o - " + world.string());
  fs::remove_all(dir);
  ASSERT_EQ(moved.code, 0) << moved.err;
  EXPECT_NE(moved.err.find("moved for 0.425 of the way to x = 1.250, hit Wall"), std::string::npos)
      << moved.err;
  EXPECT_NE(moved.err.find("the box stays at the wall"), std::string::npos) << moved.err;
  Png before, after;
  ASSERT_TRUE(readPngBytes(plain.out, before));
  ASSERT_TRUE(readPngBytes(moved.out, after));
  const auto blue = [](int, int, int r, int g, int b) { return b > 120 && b > r + 60 && b > g + 60; };
  // The wall's lit front, not the white page around it.
  const auto grey = [](int, int, int r, int g, int b) {
    return r > 120 && r < 230 && std::abs(r - g) < 12 && std::abs(g - b) < 12;
  };
  const Blob boxBefore = blobOf(before, blue), box = blobOf(after, blue), wall = blobOf(after, grey);
  ASSERT_GT(box.count, 100);
  ASSERT_GT(wall.count, 100);
  // Far left before; after, its right edge meets the wall's left edge.
  EXPECT_LT(boxBefore.maxX, wall.minX - 20);
  EXPECT_LE(std::abs(box.maxX + 1 - wall.minX), 2) << box.maxX << " " << wall.minX;
}

TEST(RenderScript, FailingScriptsExit70WithTheirMessage) {
  struct Case {
    const char* script;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {"Throws.java", 70, "failed: java.lang.IllegalStateException: thrown by the script"},
      {"Broken.java", 70, "does not compile"},
      {"NoSuchScript.java", 66, "no script file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const Outcome outcome = capture(render(std::string("--script ") + kScripts + "/" + c.script));
    EXPECT_EQ(outcome.code, c.code);
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
    EXPECT_TRUE(outcome.out.empty());
  }
}

// The showcase as authored with the given text edits to its description,
// packed into a folder of its own beside copies of the pictures, the tree and
// the video it names (copies: a page reads no file that lies outside its
// folder, and a link's target does); empty when an edit finds nothing to
// change or kwm-pack fails.
fs::path authoredVariant(const std::string& name,
                         const std::vector<std::pair<std::string, std::string>>& edits) {
  std::string text = readFile(KWM_SHOWCASE_JSON);
  for (const auto& [from, to] : edits) {
    const size_t at = text.find(from);
    if (at == std::string::npos) return {};
    text.replace(at, from.size(), to);
  }
  const fs::path dir = fs::temp_directory_path() / ("kwm-bridge-" + name + "-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const char* file : {"tiles.png", "sky.png", "stripes.png", "sign.png", "tag.png", "marble.jpg",
                           "wood.jpg", "screen.mpg", "tree.kwm"})
    fs::copy_file(fs::path(KWM_EXAMPLES_DIR) / file, dir / file);
  if (!pack(text, dir / "showcase.kwm")) return {};
  return dir;
}

TEST(RenderScript, ScriptedMaterialAndAnimationChangesDrawAsAuthoredOnes) {
  // What a script changes once the world has started is drawn exactly as the
  // same change made in the world's description: recolouring a material,
  // swapping its texture, stopping one animation and starting another over
  // with a new window.
  struct Case {
    const char* script;
    std::vector<std::pair<std::string, std::string>> edits;
  };
  const Case cases[] = {
      {"RecolourBlock",
       {{R"("name": "FarMaterial", "diffuse": "#8040C0", "ambient": "#8040C0")",
         R"("name": "FarMaterial", "diffuse": "#FF8000", "ambient": "#FF8000")"}}},
      {"SwapFloorTexture",
       {{R"("name": "FloorMaterial", "diffuse": "#FFFFFF", "ambient": "#FFFFFF", "colorMap": "Tiles")",
         R"("name": "FloorMaterial", "diffuse": "#FFFFFF", "ambient": "#FFFFFF", "colorMap": "Marble")"}}},
      {"StopAndStartAnimations",
       {{R"("name": "Bob", "autoStart": true)", R"("name": "Bob", "autoStart": false)"},
        {R"("name": "Circle", "autoStart": true, "loops": 0, "animEndTime": 5)",
         R"("name": "Circle", "autoStart": true, "loops": 0, "animStartTime": 2.5, "animEndTime": 5)"}}},
  };
  const Outcome plain = capture(render(""));
  ASSERT_EQ(plain.code, 0) << plain.err;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const Outcome scripted = capture(render("--script " + kScripts + "/" + c.script + ".java"));
    ASSERT_EQ(scripted.code, 0) << scripted.err;
    EXPECT_NE(scripted.err.find(std::string(c.script) + ": "), std::string::npos) << scripted.err;
    const fs::path dir = authoredVariant(c.script, c.edits);
    ASSERT_FALSE(dir.empty());
    const Outcome authored =
        capture(kRender + " --size 160x120 --time 0.5 -o - " + (dir / "showcase.kwm").string());
    ASSERT_EQ(authored.code, 0) << authored.err;
    EXPECT_NE(scripted.out, plain.out) << "the script changed nothing in the picture";
    EXPECT_TRUE(scripted.out == authored.out) << "the scripted picture is not the authored one";
    if (!HasFailure()) fs::remove_all(dir);
  }
}

TEST(RenderScript, AnUpdateHearsItsFramesAnimationEventsFirstAndItsChangesShowInThatFrame) {
  // Flash.java turns the ambient light red in the frame whose update follows
  // a "flash" event of the same update, dark in any other. The world's
  // animation starts at 0.3 s with that event at its start: the update at
  // 0.5 s raises animationStart and animationEvent, then update.
  const fs::path dir = fs::temp_directory_path() / ("kwm-render-flash-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string world = std::string(KWM_BRIDGE_WORLDS) + "/events.kwm";
  const Outcome scripted =
      capture(kRender + " --size 160x120 --time 0.5 --frames 2 --fps 10 --script " + kScripts +
              "/Flash.java -o " + (dir / "frame{n}.png").string() + " " + world);
  ASSERT_EQ(scripted.code, 0) << scripted.err;
  const size_t start = scripted.err.find("Flash: animationStart Flash");
  const size_t event = scripted.err.find("Flash: animationEvent Flash flash");
  const size_t update = scripted.err.find("Flash: update 0.5 red");
  ASSERT_NE(start, std::string::npos) << scripted.err;
  EXPECT_LT(start, event) << scripted.err;
  EXPECT_LT(event, update) << scripted.err;
  EXPECT_NE(scripted.err.find("Flash: update 0.6 dark"), std::string::npos) << scripted.err;
  ASSERT_EQ(run(kRender + " --size 160x120 --time 0.5 -o " + (dir / "plain.png").string() + " " + world), 0);

  Png flashed, next, plain;
  ASSERT_TRUE(readPng(dir / "frame0.png", flashed));
  ASSERT_TRUE(readPng(dir / "frame1.png", next));
  ASSERT_TRUE(readPng(dir / "plain.png", plain));
  const auto reddish = [](int r, int g, int b) { return r > g + 60 && r > b + 60; };
  // The box's unlit faces show the red ambient light in the event's own frame.
  EXPECT_GT(flashed.count(reddish), 100);
  EXPECT_EQ(plain.count(reddish), 0);
  // The next frame heard no event: dark again, as without the script.
  EXPECT_EQ(next.rgba, plain.rgba);
  fs::remove_all(dir);
}

// The example pages on their world, as kwm-render plays them: each picture
// is of one moment, the script's changes drawn before it.
class ExamplePages : public ::testing::Test {
 protected:
  // The picture at `time` with the page (none: the world alone).
  Png picture(const std::string& page, float time, Outcome* said = nullptr) {
    const std::string script = page.empty() ? "" : " --script " + std::string(KWM_EXAMPLE_PAGES) + "/" + page;
    const Outcome outcome = capture(kRender + " --size 320x240 --time " + std::to_string(time) + script +
                                    " -o - " + KWM_EXAMPLES_DIR + "/playground.kwm");
    EXPECT_EQ(outcome.code, 0) << outcome.err;
    Png png;
    EXPECT_TRUE(readPngBytes(outcome.out, png)) << outcome.err;
    if (said) *said = outcome;
    return png;
  }
  static int differing(const Png& a, const Png& b) {
    if (a.rgba.size() != b.rgba.size()) return a.width * a.height + b.width * b.height + 1;
    int n = 0;
    for (size_t i = 0; i < a.rgba.size() && i < b.rgba.size(); i += 4)
      n += a.rgba[i] != b.rgba[i] || a.rgba[i + 1] != b.rgba[i + 1] || a.rgba[i + 2] != b.rgba[i + 2];
    return n;
  }
  // The rows of the picture where a and b differ, top and bottom; -1, -1 for none.
  static std::pair<int, int> differingRows(const Png& a, const Png& b) {
    int top = -1, bottom = -1;
    if (a.width != b.width || a.height != b.height) return {0, a.height + b.height};
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x)
        if (std::memcmp(a.at(x, y), b.at(x, y), 3) != 0) {
          if (top < 0) top = y;
          bottom = y;
        }
    return {top, bottom};
  }
};

TEST_F(ExamplePages, SpinOnUpdateTurnsTheBoxFromTheUpdatesTime) {
  const Png start = picture("SpinOnUpdate.java", 0);
  const Png eighth = picture("SpinOnUpdate.java", 0.5f);
  const Png round = picture("SpinOnUpdate.java", 4);
  // An eighth of a turn later the green box shows two faces; a whole turn
  // later it is as it started.
  EXPECT_GT(differing(start, eighth), 20);
  EXPECT_EQ(differing(start, round), 0);
  // Nothing but the box moves: the change is in the box's rows, up in the air.
  const auto [top, bottom] = differingRows(start, eighth);
  EXPECT_GT(top, 40);
  EXPECT_LT(bottom, 120);
  // Without the page the box keeps the world's own tilt.
  EXPECT_GT(differing(picture("", 0.5f), eighth), 20);
}

TEST_F(ExamplePages, AnimationEventsStartsHopAndShowsItsEventsInOrder) {
  // Frames every 0.1 s from the start: the late listener's worldStart
  // starts Hop, and each event comes with the first frame past its time (an
  // event exactly at a frame's time comes with the next frame).
  const fs::path dir = fs::temp_directory_path() / ("kwm-render-hop-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const Outcome said = capture(kRender + " --size 160x120 --frames 26 --fps 10 --script " +
                               KWM_EXAMPLE_PAGES + "/AnimationEvents.java -o " + (dir / "f{n}.png").string() +
                               " " + KWM_EXAMPLES_DIR + "/playground.kwm");
  ASSERT_EQ(said.code, 0) << said.err;
  std::vector<std::string> events;
  std::istringstream text(said.err);
  for (std::string line; std::getline(text, line);)
    if (line.rfind("AnimationEvents: ", 0) == 0) events.push_back(line.substr(17));
  EXPECT_EQ(events, (std::vector<std::string>{"Hop started at 0.0", "Hop: up at 0.3", "Hop: top at 0.6",
                                              "Hop: down at 0.8", "Hop loops at 1.0", "Hop: up at 1.3",
                                              "Hop: top at 1.6", "Hop: down at 1.8", "Hop stopped at 2.0"}))
      << said.err;
  // The ball is up at the top of its hop, and back down once Hop stopped.
  Png top, stopped;
  ASSERT_TRUE(readPng(dir / "f6.png", top));
  ASSERT_TRUE(readPng(dir / "f25.png", stopped));
  EXPECT_GT(differing(top, stopped), 100);
  fs::remove_all(dir);
}

TEST_F(ExamplePages, FrameRateHudWritesTheRateIntoTheCornerLabel) {
  // The label's text image reads "kwm22" in the world; the page rewrites it
  // at every update, so only the label's rows change (at 320 x 240 the label
  // stands between rows 75 and 88, above the ball).
  Outcome said;
  const Png hud = picture("FrameRateHud.java", 1, &said);
  EXPECT_EQ(said.err.find("FrameRateHud: the world has no"), std::string::npos) << said.err;
  const Png plain = picture("", 1);
  EXPECT_GT(differing(plain, hud), 20);
  const auto [top, bottom] = differingRows(plain, hud);
  EXPECT_GT(top, 65) << "rows " << top << " to " << bottom;
  EXPECT_LT(bottom, 95) << "rows " << top << " to " << bottom;
}

TEST_F(ExamplePages, ThePagesThatWaitForTheMouseChangeNothingWithoutIt) {
  const Png plain = picture("", 0.5f);
  for (const char* page : {"PickHighlight.java", "DragWithCollision.java"}) {
    SCOPED_TRACE(page);
    EXPECT_EQ(differing(plain, picture(page, 0.5f)), 0);
  }
}

}  // namespace
