// Scripts that change the showcase's generated images, a test's and the
// example pages (examples/scripts/), rendered by kwm-render as a user runs
// them: each changes the picture where its image is shown, and only as it says.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "render_test_util.h"

using namespace kwm::render_test;

namespace {

// In an address-sanitizer build the VM kwm-render starts needs its options
// (java_vm_sanitizer_options.cpp).
const std::string kRender =
    std::string(KWM_SANITIZE) == "address"
        ? std::string("ASAN_OPTIONS=detect_leaks=0:handle_segv=0:allow_user_segv_handler=1 ") +
              KWM_RENDER_PATH
        : std::string(KWM_RENDER_PATH);
const std::string kShowcase = std::string(KWM_EXAMPLES_DIR) + "/showcase.kwm";

struct Rendered {
  Outcome outcome;
  Png picture;
};

// kwm-render at 320 x 240 with the script (a path; none when empty) and the
// options given.
Rendered render(const std::string& script, const std::string& options) {
  Rendered run;
  std::string command = kRender + " --size 320x240 " + options;
  if (!script.empty()) command += " --script " + script;
  run.outcome = capture(command + " -o - " + kShowcase);
  EXPECT_EQ(run.outcome.code, 0) << run.outcome.err;
  EXPECT_TRUE(readPngBytes(run.outcome.out, run.picture)) << command;
  return run;
}

struct Box {
  int x0, y0, x1, y1;
  int pixels() const { return (x1 - x0) * (y1 - y0); }
};

// Pixels of the box whose colour differs between the two pictures by more
// than the dithering and filtering of one frame would (a sum of 60 over the
// three channels).
int changedIn(const Png& a, const Png& b, const Box& box) {
  if (a.width != b.width || a.height != b.height) return -1;
  int n = 0;
  for (int y = box.y0; y < box.y1; ++y)
    for (int x = box.x0; x < box.x1; ++x) {
      const uint8_t* p = a.at(x, y);
      const uint8_t* q = b.at(x, y);
      n += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 60;
    }
  return n;
}

// Pixels of the box for which keep(pixel) holds.
template <class F>
int countIn(const Png& png, const Box& box, F keep) {
  int n = 0;
  for (int y = box.y0; y < box.y1; ++y)
    for (int x = box.x0; x < box.x1; ++x) n += keep(png.at(x, y));
  return n;
}

bool says(const Rendered& run, const std::string& text) {
  return run.outcome.err.find(text) != std::string::npos;
}

TEST(ImagePictures, ScriptedImagesShowInThePicture) {
  const Rendered plain = render("", "--time 0.5");
  const Rendered dressed = render(std::string(KWM_BRIDGE_SCRIPTS) + "/DressImages.java", "--time 0.5");
  EXPECT_TRUE(says(dressed, "dressed: Scripted sign/line two, lava type 0, screen 160 x 120"))
      << dressed.outcome.err;
  // The greeting at the top left is drawn in red now (the pebble, also red,
  // is right of this box).
  constexpr Box kGreeting{0, 20, 125, 70};
  const auto red = [](const uint8_t* p) { return p[0] > 170 && p[1] < 90 && p[2] < 90; };
  EXPECT_LT(countIn(plain.picture, kGreeting, red), 10);
  EXPECT_GT(countIn(dressed.picture, kGreeting, red), 300);
  // The screen on its post, empty before, shows the capture: most of its
  // pixels have changed.
  constexpr Box kScreen{38, 86, 72, 110};
  EXPECT_GT(changedIn(plain.picture, dressed.picture, kScreen), kScreen.pixels() / 2);
}

// --- The example page scripts (examples/scripts/) ---

const std::string kPages = KWM_EXAMPLE_PAGES;

TEST(ImagePages, TheSignCountsTheUpdates) {
  // A view that stays where it is, so that the sky behind the sign holds
  // still (the plain pictures at the two times agree there) and only the
  // sign's text changes from one time to the next.
  const std::string view = " --camera-position 0,3,12 --camera-target 0,2.5,0";
  constexpr Box kCounter{40, 50, 140, 100};
  const Rendered plainEarly = render("", "--time 0.5" + view);
  const Rendered plain = render("", "--time 1" + view);
  const Rendered early = render(kPages + "/CounterSign.java", "--time 0.5" + view);
  const Rendered later = render(kPages + "/CounterSign.java", "--time 1" + view);
  EXPECT_TRUE(says(early, "CounterSign: counting")) << early.outcome.err;
  ASSERT_EQ(changedIn(plainEarly.picture, plain.picture, kCounter), 0);
  // The greeting became the counter (1758 pixels changed when this was
  // written), and the counter has moved on by 1 s (227).
  EXPECT_GT(changedIn(plain.picture, later.picture, kCounter), 800);
  EXPECT_GT(changedIn(early.picture, later.picture, kCounter), 100);
}

TEST(ImagePages, ThePlasmaFollowsTheMouse) {
  // A view close to the lava panel, with the mouse at two corners.
  const std::string view = "--time 0.5 --camera-position 3.5,1.6,1.8 --camera-target 6.4,1.6,-1.6 ";
  const Rendered topLeft = render(kPages + "/PlasmaMouse.java", view + "--mouse move@0,0");
  const Rendered bottomRight = render(kPages + "/PlasmaMouse.java", view + "--mouse move@319,239");
  EXPECT_TRUE(says(topLeft, "PlasmaMouse: distortion 0.00, type 0")) << topLeft.outcome.err;
  EXPECT_TRUE(says(bottomRight, "PlasmaMouse: distortion 2.50, type 4")) << bottomRight.outcome.err;
  constexpr Box kLava{90, 66, 230, 130};
  EXPECT_GT(changedIn(topLeft.picture, bottomRight.picture, kLava), kLava.pixels() / 2);
  // Outside the panel (the sky above it) nothing changes.
  EXPECT_EQ(changedIn(topLeft.picture, bottomRight.picture, Box{160, 0, 320, 40}), 0);
}

TEST(ImagePages, AClickOnTheScreenPausesTheVideoAndASecondPlaysItOn) {
  // The screen is at the front left; (200, 30) is sky.
  const std::string page = kPages + "/VideoClick.java";
  const Rendered paused = render(page, "--time 1.5 --mouse click@70,170");
  const Rendered elsewhere = render(page, "--time 1.5 --mouse click@200,30");
  const Rendered twice = render(page, "--time 1.5 --mouse click@70,170 --mouse click@70,170");
  EXPECT_TRUE(says(paused, "VideoClick: state 2 at 0 ms")) << paused.outcome.err;
  EXPECT_FALSE(says(elsewhere, "VideoClick: state")) << elsewhere.outcome.err;
  EXPECT_TRUE(says(twice, "VideoClick: state 3 at 0 ms")) << twice.outcome.err;
  // Paused, the screen still shows the first picture at 1.5 s; playing, a
  // later one.
  constexpr Box kScreen{40, 150, 100, 190};
  EXPECT_GT(changedIn(paused.picture, elsewhere.picture, kScreen), kScreen.pixels() / 2);
  // Paused and played on at once, the video is where it would have been.
  EXPECT_EQ(twice.outcome.out, elsewhere.outcome.out);
}

TEST(ImagePages, TheSignBecomesAMirrorOfWhatIsBehindTheView) {
  const Rendered plain = render("", "--time 0.5");
  const Rendered mirror = render(kPages + "/RearMirror.java", "--time 0.5");
  EXPECT_TRUE(says(mirror, "RearMirror: looking back")) << mirror.outcome.err;
  constexpr Box kSign{130, 50, 160, 72};
  EXPECT_GT(changedIn(plain.picture, mirror.picture, kSign), kSign.pixels() / 2);
  // The rest of the view is the showcase's own.
  EXPECT_EQ(changedIn(plain.picture, mirror.picture, Box{0, 120, 320, 240}), 0);
}

}  // namespace
