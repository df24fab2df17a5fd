// Scripts that change the showcase's generated images, rendered by kwm-render
// as a user runs them: each changes the picture where its image is shown.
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

}  // namespace
