// Pictures out: PNG encoding, the files of a sequence, and the pictures held
// for stdout until the run's verdict.
#pragma once

#include <cstdint>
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

// The picture as PNG (RGBA with alpha, else RGB) on stream; false when libpng
// or the stream fails.
bool encodePng(const Picture& picture, bool alpha, std::ostream& stream);

// Writes the picture as PNG (with alpha when asked) to a file or, for "-",
// stdout. kExitOk, kExitCannotCreate or kExitWriteFailed.
int writePng(const Picture& picture, bool alpha, const std::string& path, std::ostream& err);

// The output path of frame n: every "{n}" replaced by n.
std::string framePath(const std::string& pattern, uint32_t n);

// The pictures taken so far. Files are written as they come and removed again
// when the world turns out to have failed; pictures for stdout are held until
// then.
struct Pictures {
  std::vector<std::string> files;
  std::string held;
  uint32_t count = 0;
  // World time of the last picture, in ms.
  uint32_t lastMs = 0;
};

// Writes (or, for "-", holds) one picture of the run. An exit code.
int keep(const Picture& picture, bool alpha, const std::string& path, Pictures& pictures, std::ostream& err);
// Removes the files and drops what is held: the run failed.
void discard(Pictures& pictures);
// Writes what is held to stdout. An exit code.
int release(Pictures& pictures, std::ostream& err);

// A bar of 40 cells and the count, drawn over itself with a carriage return.
void drawProgress(std::ostream& err, uint32_t done, uint32_t total);

}  // namespace kwm::render
