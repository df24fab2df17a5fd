// Pictures out: PNG encoding, the files of a sequence, and the pictures held
// for stdout until the run's verdict.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kwm::render {

// 8-bit RGBA rows, top row first.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

// What the output's extension asks for (in any case): single pictures as PNG
// (.png, and "-" for stdout) or JPEG (.jpg, .jpeg), or one file holding a
// whole sequence as a video (.mp4: H.264, .webm: VP9) or an animated GIF. A
// name without an extension is PNG; an extension of another kind is none.
enum class Format { png, jpeg, mp4, webm, gif };
std::optional<Format> formatOf(const std::string& path);
const char* formatName(Format format);
// A video or an animated GIF: every picture of the run goes into one file.
inline bool isAnimation(Format format) {
  return format == Format::mp4 || format == Format::webm || format == Format::gif;
}

// zlib's compression levels as --png-compression takes them. The default is
// the fastest level that still compresses: at 6 or more the rows are also
// filtered by libpng's own choice per row (a few percent smaller, several
// times slower), below it each row is filtered by its left neighbour only,
// which suits rendered pictures.
inline constexpr int kFastPngCompression = 1;
inline constexpr int kMaxPngCompression = 9;

// The picture as PNG (RGBA with alpha, else RGB) on stream, at zlib level
// `compression` (0 to 9); false when libpng or the stream fails.
bool encodePng(const Picture& picture, bool alpha, std::ostream& stream,
               int compression = kFastPngCompression);

// Writes the picture as PNG (with alpha when asked) to a file or, for "-",
// stdout. kExitOk, kExitCannotCreate or kExitWriteFailed.
int writePng(const Picture& picture, bool alpha, const std::string& path, std::ostream& err);

// How pictures are written: their format, and for JPEG its quality.
struct Encoding {
  Format format = Format::png;
  bool alpha = false;
  int jpegQuality = 90;
  int pngCompression = kFastPngCompression;
  // Pictures per second of an animation.
  double fps = 25;
};
// Writes one picture as PNG or JPEG to a file or stdout. An exit code.
int writePicture(const Picture& picture, const Encoding& encoding, const std::string& path,
                 std::ostream& err);

// The output path of frame n: every "{n}" replaced by n, every "{n:0W}" (W
// of 1 to 9) by n written with at least W digits, zeros in front.
std::string framePath(const std::string& pattern, uint32_t n);
// True when the pattern numbers its frames ("{n}" or "{n:0W}").
bool numbersFrames(const std::string& pattern);
// A "{n:" the pattern holds that is not "{n:0W}" with W of 1 to 9; empty when
// there is none.
std::string badFrameField(const std::string& pattern);

// The picture as baseline JPEG of the quality (1 to 100), by libjpeg; the
// alpha is dropped. False when the stream fails.
bool encodeJpeg(const Picture& picture, int quality, std::ostream& stream);

// The pictures taken so far. Files are written as they come and removed again
// when the world turns out to have failed; pictures for stdout are held until
// then.
class AnimationWriter;
struct Pictures {
  Pictures();
  ~Pictures();
  std::vector<std::string> files;
  // The video or GIF being written, from the first picture on.
  std::unique_ptr<AnimationWriter> animation;
  std::string held;
  uint32_t count = 0;
  // World time of the last picture, in ms.
  uint32_t lastMs = 0;
  // The last picture itself, for a comparison with a reference.
  Picture last;
};

// Writes (or, for "-", holds) one picture of the run. An exit code.
int keep(const Picture& picture, const Encoding& encoding, const std::string& path, Pictures& pictures,
         std::ostream& err);
// Removes the files and drops what is held: the run failed.
void discard(Pictures& pictures);
// Finishes an animation's file and writes what is held to stdout. An exit code.
int release(Pictures& pictures, std::ostream& err);

// A bar of 40 cells and the count, drawn over itself with a carriage return;
// unit follows the count ("" for pictures, " bytes" for a stream).
void drawProgress(std::ostream& err, uint64_t done, uint64_t total, const char* unit = "");

}  // namespace kwm::render
