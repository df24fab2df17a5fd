// Page scripts that change the showcase's picture through the scene node
// natives, checked on kwm-render's output: each change shows where its node
// is, and the same changes undone give the world's own picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "render_test_util.h"

using namespace kwm::render_test;

namespace {

const std::string kRender =
    std::string(KWM_SANITIZE) == "address"
        ? std::string("ASAN_OPTIONS=detect_leaks=0:handle_segv=0:allow_user_segv_handler=1 ") +
              KWM_RENDER_PATH
        : std::string(KWM_RENDER_PATH);

Png render(const std::string& script) {
  const std::string options =
      script.empty() ? "" : "--script " + std::string(KWM_BRIDGE_SCRIPTS) + "/" + script;
  const Outcome outcome = capture(kRender + " --size 160x120 --time 0.5 " + options + " -o - " +
                                  KWM_EXAMPLES_DIR + "/showcase.kwm");
  Png png;
  EXPECT_EQ(outcome.code, 0) << outcome.err;
  EXPECT_TRUE(readPngBytes(outcome.out, png)) << script;
  return png;
}

// The pixels that differ, all of them and those inside a region given in
// fractions of the view.
struct Region {
  float left, top, right, bottom;
};
struct Changes {
  int all = 0;
  int inside = 0;
};
Changes changed(const Png& a, const Png& b, Region region = {0, 0, 1, 1}) {
  Changes c;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      if (std::equal(a.at(x, y), a.at(x, y) + 3, b.at(x, y))) continue;
      ++c.all;
      const float fx = (x + 0.5f) / a.width, fy = (y + 0.5f) / a.height;
      c.inside += fx >= region.left && fx < region.right && fy >= region.top && fy < region.bottom;
    }
  return c;
}

// On a failure: the changed pixels white on black, beside the test's binary,
// to look at.
std::string writeDifference(const Png& a, const Png& b, const std::string& name) {
  std::vector<uint8_t> rgba(a.rgba.size(), 0);
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const bool same = std::equal(&a.rgba[i], &a.rgba[i] + 3, &b.rgba[i]);
    rgba[i] = rgba[i + 1] = rgba[i + 2] = same ? 0 : 255;
    rgba[i + 3] = 255;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(a.width);
  image.height = static_cast<png_uint_32>(a.height);
  image.format = PNG_FORMAT_RGBA;
  const std::string path = (fs::current_path() / (name + "-difference.png")).string();
  png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr);
  return path;
}

int reddish(const Png& png) {
  return png.count([](int r, int g, int b) { return r > g + 60 && r > b + 60; });
}

TEST(NodePictures, EachChangeShowsWhereItsNodeIs) {
  const Png plain = render("");
  ASSERT_EQ(plain.width, 160);

  // The marble ball stands left of the middle; hidden, its pixels and those
  // of its shadow on the floor change, and hardly any other (the scene's
  // capture on the screen panel shows it too).
  const Png withoutBall = render("HideNode.java");
  const Changes hidden = changed(plain, withoutBall, {0.0f, 0.35f, 0.45f, 0.75f});
  EXPECT_GT(hidden.all, 150);
  EXPECT_GE(hidden.inside, hidden.all * 95 / 100) << hidden.inside << " of " << hidden.all;
  if (hidden.all <= 150 || hidden.inside < hidden.all * 95 / 100)
    ADD_FAILURE() << "see " << writeDifference(plain, withoutBall, "hidden");

  // The tent raised from the floor in front of the camera: the lower right.
  const Png withTent = render("MoveVertex.java");
  const Changes tent = changed(plain, withTent, {0.5f, 0.5f, 1.0f, 1.0f});
  EXPECT_GT(tent.all, 150);
  EXPECT_GE(tent.inside, tent.all * 95 / 100) << tent.inside << " of " << tent.all;
  if (tent.all <= 150 || tent.inside < tent.all * 95 / 100)
    ADD_FAILURE() << "see " << writeDifference(plain, withTent, "tent");

  // The red haze covers everything but the background, which it does not fog.
  const Png fogged = render("ChangeFog.java");
  EXPECT_GT(reddish(fogged), reddish(plain) + plain.width * plain.height / 4)
      << reddish(fogged) << " against " << reddish(plain);

  // The same calls with each value put back: the world's own picture.
  EXPECT_EQ(changed(plain, render("ChangeAndRestore.java")).all, 0);
}

}  // namespace
