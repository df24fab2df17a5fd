// kwm-render's outputs as a user asks for them: the format by extension,
// numbered names, a reference comparison, the background, stdin, the JSON
// figures, and the refusals of options that do not go together.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "reference.h"
#include "render_test_util.h"

namespace fs = std::filesystem;

namespace {

using namespace kwm::render_test;
using kwm::render::compare;
using kwm::render::Picture;
using kwm::render::readImage;

class RenderOutput : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() / ("kwm-render-output-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    hello_ = dir_ / "hello.kwm";
    ASSERT_EQ(run(std::string(KWM_PACK_PATH) + " " + KWM_EXAMPLE_HELLO + " -o " + hello_.string()), 0);
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }
  static std::string render(const fs::path& world, const std::string& arguments) {
    return std::string(KWM_RENDER_PATH) + " " + world.string() + " " + arguments;
  }
  static fs::path showcase() { return fs::path(KWM_EXAMPLES_DIR) / "showcase.kwm"; }
  static Picture read(const fs::path& path) {
    Picture picture;
    std::string why;
    EXPECT_TRUE(readImage(path.string(), picture, why)) << path << ": " << why;
    return picture;
  }
  static inline fs::path dir_;
  static inline fs::path hello_;
};

TEST_F(RenderOutput, OptionsThatCannotWorkAreRefusedWithAReason) {
  const std::string out = (dir_ / "refused.png").string();
  const fs::path ref = dir_ / "ref-small.png";
  ASSERT_EQ(run(render(hello_, "--size 16x12 -o " + ref.string())), 0);
  struct Case {
    std::string arguments;
    int code;
    std::string says;
  };
  const Case cases[] = {
      {hello_.string(), 2, "nothing to write: this would render " + hello_.string() + " at 640x480"},
      {"picture.png --size 32x24", 2, "nothing to write: this would render picture.png at 32x24"},
      {hello_.string() + " -o x.bmp", 2, "cannot tell the format of x.bmp"},
      {hello_.string() + " --frames 2 -o 'x{n:4}.png'", 2, "{n:4} in the output name"},
      {hello_.string() + " --frames 2 -o x.png", 2, "wants {n}"},
      {hello_.string() + " --transparent -o x.jpg", 2, "JPEG has no alpha"},
      {hello_.string() + " --transparent -o x.gif", 2, "GIF has no alpha"},
      {hello_.string() + " --frames 2 --ref " + ref.string() + " -o 'x{n}.png'", 2,
       "--ref compares one picture"},
      {hello_.string() + " --ref " + ref.string() + " -o x.mp4", 2, "--ref compares one picture"},
      {hello_.string() + " --background 3060a0 -o " + out, 2, "--background wants #RRGGBB"},
      {hello_.string() + " --background '#3060g0' -o " + out, 2, "--background wants #RRGGBB"},
      {hello_.string() + " --background '#306' -o " + out, 2, "--background wants #RRGGBB"},
      {hello_.string() + " --background '#3060a0' --transparent -o " + out, 2, "give one"},
      {hello_.string() + " --quiet --verbose -o " + out, 2, "excludes"},
      {hello_.string() + " --quality 0 -o x.jpg", 2, "--quality"},
      {hello_.string() + " --camera-target 0,0,0 -o " + out, 2, "give it too"},
      {hello_.string() + " --camera-position 1,2 -o " + out, 2, "--camera-position"},
      {hello_.string() + " --camera-position 1,2,3 --camera-target 1,2,3 -o " + out, 2, "one point"},
      {hello_.string() + " --camera-position 1,2,3 --camera-up 0,0,0 -o " + out, 2, "wants a direction"},
      {hello_.string() + " --fov 180 -o " + out, 2, "--fov"},
      {hello_.string() + " --camera-position 1e31,0,0 -o " + out, 2, "finite numbers up to 1e30"},
      {hello_.string() + " --mouse jump@1,2 -o " + out, 2, "--mouse jump@1,2: give move@X,Y"},
      {hello_.string() + " --mouse click@1 -o " + out, 2, "--mouse click@1: give"},
      {hello_.string() + " --mouse move@3,4x -o " + out, 2, "--mouse move@3,4x: give"},
      {hello_.string() + " --size 32x24 --mouse down@32,0 -o " + out, 2, "inside the 32x24 view"},
      {hello_.string() + " --mouse up@-1,0 -o " + out, 2, "--mouse up@-1,0: give"},
      {hello_.string() + " --ref " + (dir_ / "none.png").string() + " -o " + out, 66,
       "cannot read the reference"},
      {hello_.string() + " --ref " + hello_.string() + " -o " + out, 66, "neither PNG nor JPEG"},
      {hello_.string() + " --size 32x24 --ref " + ref.string() + " -o " + out, 3, "differ in size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Outcome outcome = capture(std::string(KWM_RENDER_PATH) + " " + c.arguments);
    EXPECT_EQ(outcome.code, c.code) << outcome.err;
    EXPECT_NE(outcome.err.find(c.says), std::string::npos) << outcome.err;
  }
}

TEST_F(RenderOutput, TheExtensionChoosesTheFormatAndFramesArePadded) {
  const fs::path png = dir_ / "hello.png", jpeg = dir_ / "hello.JPG", bare = dir_ / "hello-bare";
  ASSERT_EQ(run(render(hello_, "--size 80x60 --time 2 -o " + png.string())), 0);
  ASSERT_EQ(run(render(hello_, "--size 80x60 --time 2 --quality 95 -o " + jpeg.string())), 0);
  ASSERT_EQ(run(render(hello_, "--size 80x60 --time 2 -o " + bare.string())), 0);
  EXPECT_EQ(readFile(jpeg).substr(0, 3), "\xFF\xD8\xFF");
  EXPECT_EQ(readFile(bare), readFile(png)) << "no extension: PNG";
  // The JPEG is the same picture, up to its compression.
  EXPECT_LT(compare(read(jpeg), read(png)).rms, 6.0);

  ASSERT_EQ(run(render(hello_, "--size 8x6 --frames 3 -o '" + (dir_ / "pad{n:04}-{n}.png").string() + "'")),
            0);
  for (const char* name : {"pad0000-0.png", "pad0001-1.png", "pad0002-2.png"})
    EXPECT_TRUE(fs::exists(dir_ / name)) << name;
}

TEST_F(RenderOutput, PngCompressionChangesTheFileNotThePicture) {
  const Picture fast = [&] {
    const fs::path out = dir_ / "level-default.png";
    EXPECT_EQ(run(render(hello_, "--size 160x120 --time 2 -o " + out.string())), 0);
    return read(out);
  }();
  uintmax_t fastest = 0;
  for (const int level : {0, 1, 6, 9}) {
    const fs::path out = dir_ / ("level-" + std::to_string(level) + ".png");
    ASSERT_EQ(run(render(hello_, "--size 160x120 --time 2 --png-compression " + std::to_string(level) +
                                     " -o " + out.string())),
              0);
    EXPECT_EQ(read(out).rgba, fast.rgba) << "level " << level;
    if (level == 1) fastest = fs::file_size(out);
    if (level == 0) {
      EXPECT_GT(fs::file_size(out), 160u * 120u * 3u) << "stored, not compressed";
    }
    if (level == 9) {
      EXPECT_LT(fs::file_size(out), fastest);
    }
  }
  const Outcome refused = capture(render(hello_, "--png-compression 10 -o " + (dir_ / "x.png").string()));
  EXPECT_EQ(refused.code, 2);
  EXPECT_FALSE(fs::exists(dir_ / "x.png"));
}

TEST_F(RenderOutput, AReferenceMatchesItselfAndADifferenceIsMapped) {
  const fs::path ref = dir_ / "ref.png", same = dir_ / "same.png", moved = dir_ / "moved.png";
  ASSERT_EQ(run(render(hello_, "--size 80x60 --time 2 -o " + ref.string())), 0);
  Outcome outcome = capture(
      render(hello_, "--size 80x60 --time 2 --verbose --ref " + ref.string() + " -o " + same.string()));
  EXPECT_EQ(outcome.code, 0) << outcome.err;
  EXPECT_NE(outcome.err.find("root mean square difference 0 (threshold 1)"), std::string::npos)
      << outcome.err;
  EXPECT_FALSE(fs::exists(dir_ / "same-diff.png"));

  // A second later the box has moved: the picture differs, says by how much,
  // and the map shows where; the picture itself is still written.
  outcome = capture(render(hello_, "--size 80x60 --time 3 --ref " + ref.string() + " -o " + moved.string()));
  EXPECT_EQ(outcome.code, 3) << outcome.err;
  EXPECT_NE(outcome.err.find("differs from " + ref.string() + ": root mean square difference"),
            std::string::npos);
  EXPECT_NE(outcome.err.find("the difference is in " + (dir_ / "moved-diff.png").string()),
            std::string::npos);
  EXPECT_TRUE(fs::exists(moved));
  const Picture map = read(dir_ / "moved-diff.png");
  ASSERT_EQ(map.width, 80);
  int red = 0;
  for (size_t i = 0; i < map.rgba.size(); i += 4) red += map.rgba[i] > map.rgba[i + 1] + 100;
  EXPECT_GT(red, 20) << "the box's old and new places";
  EXPECT_LT(red, 80 * 60 / 2);
  // A threshold above the difference lets it pass; a diff path of one's own.
  EXPECT_EQ(run(render(hello_, "--size 80x60 --time 3 --ref " + ref.string() + " --ref-threshold 200 -o " +
                                   moved.string())),
            0);
  const fs::path mine = dir_ / "mine.png";
  EXPECT_EQ(run(render(hello_, "--size 80x60 --time 3 --ref " + ref.string() + " --ref-diff " +
                                   mine.string() + " -o " + moved.string())),
            3);
  EXPECT_TRUE(fs::exists(mine));
}

// The camera options replace the world camera's view: restating the hello
// world's own camera (at 0,0,5 looking at the origin, zoom 1: a vertical
// field of 2 atan(3/4) at 4:3) draws its picture again; another eye does not.
TEST_F(RenderOutput, CameraOptionsReplaceTheWorldsView) {
  const fs::path own = dir_ / "own-camera.png", same = dir_ / "same-camera.png", side = dir_ / "side.png",
                 narrow = dir_ / "narrow.png";
  ASSERT_EQ(run(render(hello_, "--size 80x60 --time 2 -o " + own.string())), 0);
  ASSERT_EQ(
      run(render(hello_,
                 "--size 80x60 --time 2 --camera-position 0,0,5 --camera-target 0,0,0 --fov 73.739795 -o " +
                     same.string())),
      0);
  ASSERT_EQ(run(render(hello_, "--size 80x60 --time 2 --camera-position 4,3,0 -o " + side.string())), 0);
  ASSERT_EQ(run(render(hello_, "--size 80x60 --time 2 --fov 20 -o " + narrow.string())), 0);
  EXPECT_LT(compare(read(same), read(own)).rms, 1.0);
  EXPECT_GT(compare(read(side), read(own)).rms, 10.0);
  // A narrow field of view alone keeps the eye: the box at the middle fills
  // much more of the picture.
  auto orange = [](const Picture& p) {
    int n = 0;
    for (size_t i = 0; i < p.rgba.size(); i += 4) n += p.rgba[i] > 150 && p.rgba[i + 2] < 100;
    return n;
  };
  EXPECT_GT(orange(read(narrow)), 4 * orange(read(own)));
  // From the side the box is in the middle still, its lit faces turned away.
  const Picture seen = read(side);
  EXPECT_LT(seen.rgba[(30 * 80 + 40) * 4], 200) << "the box in the middle";
}

TEST_F(RenderOutput, ABackgroundShowsWhereTheWorldDrawsNothing) {
  const fs::path out = dir_ / "background.png";
  ASSERT_EQ(run(render(hello_, "--size 80x60 --time 2 --background '#3060A0' -o " + out.string())), 0);
  Png png;
  ASSERT_TRUE(readPng(out, png));
  EXPECT_FALSE(png.alpha);
  const uint8_t* corner = png.at(0, 0);
  EXPECT_EQ(corner[0], 0x30);
  EXPECT_EQ(corner[1], 0x60);
  EXPECT_EQ(corner[2], 0xA0);
  EXPECT_GT(png.at(40, 30)[0], 150) << "the orange box";
}

TEST_F(RenderOutput, AWorldOnStdinIsTheWorldFromItsFile) {
  const fs::path fromFile = dir_ / "file.png", fromStdin = dir_ / "stdin.png", json = dir_ / "stats.json";
  ASSERT_EQ(run(render(hello_, "--size 80x60 --time 2 -o " + fromFile.string())), 0);
  Outcome outcome = capture(std::string(KWM_RENDER_PATH) + " - --size 80x60 --time 2 --stats-json " +
                            json.string() + " -o " + fromStdin.string() + " < " + hello_.string());
  ASSERT_EQ(outcome.code, 0) << outcome.err;
  EXPECT_EQ(readFile(fromStdin), readFile(fromFile));
  const std::string stats = readFile(json);
  for (const char* field :
       {"\"world\": \"-\"", "\"pictures\": 1", "\"last_picture_seconds\": 2", "\"width\": 80",
        "\"world_state\": \"started\"", "\"exit_code\": 0", "\"format\": \"PNG\""})
    EXPECT_NE(stats.find(field), std::string::npos) << field << " in " << stats;

  // Nothing on stdin is no world.
  outcome = capture(std::string(KWM_RENDER_PATH) + " - -o " + (dir_ / "empty.png").string() + " < /dev/null");
  EXPECT_EQ(outcome.code, 65);
  EXPECT_NE(outcome.err.find("the world on stdin failed to load"), std::string::npos) << outcome.err;
  EXPECT_FALSE(fs::exists(dir_ / "empty.png"));
}

TEST_F(RenderOutput, QuietLeavesOutWarningsVerboseSaysEachStep) {
  // The showcase read from stdin in a directory without its pictures: every
  // download it asks for is missing.
  const fs::path out = dir_ / "alone.png";
  const std::string command =
      "cd " + dir_.string() + " && " + KWM_RENDER_PATH + " - --size 32x24 -o " + out.string();
  Outcome outcome = capture(command + " < " + showcase().string());
  ASSERT_EQ(outcome.code, 0) << outcome.err;
  EXPECT_NE(outcome.err.find("tiles.png did not arrive"), std::string::npos) << outcome.err;
  outcome = capture(command + " --quiet < " + showcase().string());
  ASSERT_EQ(outcome.code, 0);
  EXPECT_EQ(outcome.err, "");
  outcome = capture(render(hello_, "--size 32x24 --verbose -o " + out.string()));
  ASSERT_EQ(outcome.code, 0);
  EXPECT_NE(outcome.err.find("kwm-render: streaming " + hello_.string()), std::string::npos) << outcome.err;
  EXPECT_NE(outcome.err.find("picture 0 at 0 s into " + out.string()), std::string::npos) << outcome.err;
}

}  // namespace

namespace {

// An FFmpeg tool's output, or empty when it failed.
std::string ffmpegTool(const std::string& command) {
  const Outcome outcome = capture(command);
  return outcome.code == 0 ? outcome.out : std::string();
}

// The showcase's sequence as a video and a GIF, played back by FFmpeg's own
// tools: every picture is there, at the rate asked, and picture 5 is the
// picture kwm-render draws at that time, up to the format's losses.
TEST_F(RenderOutput, AnimationsPlayBackInFfmpegsOwnTools) {
  if (run("command -v ffprobe && command -v ffmpeg") != 0)
    GTEST_SKIP() << "ffmpeg is not installed (scripts/setup.sh)";
  const fs::path still = dir_ / "still5.png";
  ASSERT_EQ(run(render(showcase(), "--size 160x120 --time 0.2 -o " + still.string())), 0);
  struct Case {
    const char* name;
    const char* codec;
    double largestRms;
  };
  for (const Case& c : {Case{"showcase.mp4", "h264", 8.0}, Case{"showcase.webm", "vp9", 10.0},
                        Case{"showcase.gif", "gif", 24.0}}) {
    SCOPED_TRACE(c.name);
    const fs::path out = dir_ / c.name;
    ASSERT_EQ(run(render(showcase(), "--size 160x120 --frames 10 -o " + out.string())), 0);
    EXPECT_EQ(ffmpegTool("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                         "stream=codec_name,width,height,r_frame_rate,nb_read_frames -of csv=p=0 " +
                         out.string()),
              std::string(c.codec) + ",160,120,25/1,10\n");
    const fs::path frame = dir_ / (std::string(c.name) + "-5.png");
    ASSERT_EQ(run("ffmpeg -v error -y -i " + out.string() + " -vf 'select=eq(n\\,5)' -frames:v 1 " +
                  frame.string()),
              0);
    EXPECT_LT(compare(read(frame), read(still)).rms, c.largestRms);
  }
}

}  // namespace

namespace {

// --renderer asks for a renderer once the world starts and --stats names the
// one that drew. With the built-in settings only hardware devices are tried,
// so on a machine whose GL is a software rasteriser the device request is
// rejected and the software renderer draws; a bad name is refused.
TEST_F(RenderOutput, TheStatsNameTheRendererThatDrew) {
  const fs::path json = dir_ / "renderer.json";
  struct Case {
    const char* option;
    const char* line;
  };
  for (const Case& c : {Case{"--renderer software", "renderer software"}, Case{"", "renderer software"}}) {
    const Outcome outcome = capture(render(hello_, std::string("--size 40x30 --time 1 --stats ") + c.option +
                                                       " --stats-json " + json.string() + " -o -"));
    ASSERT_EQ(outcome.code, 0) << outcome.err;
    EXPECT_NE(outcome.err.find(c.line), std::string::npos) << c.option << ": " << outcome.err;
    EXPECT_NE(readFile(json).find("\"renderer\": \"software\""), std::string::npos) << readFile(json);
  }
  // Asking for the device loads the system's GL drivers, whose process-wide
  // allocations the address sanitizer's leak check reports once they are
  // unloaded (frames in no module left to name): the check is off for this
  // one run, as for the GL device's own tests.
  const Outcome device = capture("ASAN_OPTIONS=\"${ASAN_OPTIONS}:detect_leaks=0\" " +
                                 render(hello_, "--size 40x30 --time 1 --stats --renderer device -o -"));
  ASSERT_EQ(device.code, 0) << device.err;
  EXPECT_NE(device.err.find(", renderer "), std::string::npos) << device.err;
  EXPECT_NE(capture(render(hello_, "--renderer sideways -o -")).code, 0);
}

}  // namespace
