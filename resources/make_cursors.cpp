// Compiles the cursor pictures of cursors.txt into cursor resources, one file
// per resource id, at build time:
//
//   kwm-make-cursors <cursors.txt> <output directory> <id>...
//
// writes <output directory>/cursor_<id>.cur for each id named, and fails
// (exit 1, with the line at fault) when the text is malformed, names an id
// that was not asked for, or lacks one that was: the build lists the ids it
// embeds, so the two cannot drift apart.
//
// A resource is laid out as a system's cursor resource is: the hot spot (two
// little-endian 16-bit words, x then y), then a 1-bit bitmap header whose
// height counts both planes, a two-colour table (black, white), the XOR plane
// and then the AND plane, each bottom row first with rows padded to 32 bits.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 32;

struct Picture {
  int xHot = 0;
  int yHot = 0;
  std::vector<std::string> rows;
};

void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

std::vector<uint8_t> encode(const Picture& p) {
  constexpr int stride = (kSide + 31) / 32 * 4;
  std::vector<uint8_t> xorPlane(static_cast<size_t>(stride) * kSide, 0);
  std::vector<uint8_t> andPlane(static_cast<size_t>(stride) * kSide, 0);
  for (int y = 0; y < kSide; ++y) {
    const size_t row = static_cast<size_t>(kSide - 1 - y) * stride;  // bottom row first
    for (int x = 0; x < kSide; ++x) {
      const char c = p.rows[static_cast<size_t>(y)][static_cast<size_t>(x)];
      const auto bit = static_cast<uint8_t>(0x80u >> (x & 7));
      if (c == 'o' || c == '~') xorPlane[row + static_cast<size_t>(x >> 3)] |= bit;
      if (c == '.' || c == '~') andPlane[row + static_cast<size_t>(x >> 3)] |= bit;
    }
  }
  std::vector<uint8_t> out;
  put16(out, static_cast<uint32_t>(p.xHot));
  put16(out, static_cast<uint32_t>(p.yHot));
  put32(out, 40);         // header size
  put32(out, kSide);      // width
  put32(out, 2 * kSide);  // height: XOR plane over AND plane
  put16(out, 1);          // planes
  put16(out, 1);          // bits per pixel
  put32(out, 0);          // uncompressed
  put32(out, static_cast<uint32_t>(xorPlane.size() + andPlane.size()));
  put32(out, 0);            // horizontal resolution
  put32(out, 0);            // vertical resolution
  put32(out, 2);            // colours used
  put32(out, 0);            // colours important
  put32(out, 0x00000000u);  // black
  put32(out, 0x00FFFFFFu);  // white
  out.insert(out.end(), xorPlane.begin(), xorPlane.end());
  out.insert(out.end(), andPlane.begin(), andPlane.end());
  return out;
}

bool fail(const std::string& source, int line, const std::string& what) {
  std::cerr << source << ":" << line << ": " << what << "\n";
  return false;
}

bool parse(const std::string& source, std::map<int, Picture>& pictures) {
  std::ifstream in(source);
  if (!in) return fail(source, 0, "cannot be read");
  std::string text;
  int lineNumber = 0;
  Picture* current = nullptr;
  int headerLine = 0;
  while (std::getline(in, text)) {
    ++lineNumber;
    if (current && current->rows.size() < kSide) {
      if (text.size() != kSide || text.find_first_not_of("Xo.~") != std::string::npos)
        return fail(source, lineNumber, "a row is 32 of 'X', 'o', '.', '~'");
      current->rows.push_back(text);
      continue;
    }
    if (text.empty() || text[0] == '#') continue;
    std::istringstream words(text);
    std::string keyword, hotspot, rest;
    int id = -1;
    Picture p;
    if (!(words >> keyword >> id >> hotspot >> p.xHot >> p.yHot) || keyword != "cursor" ||
        hotspot != "hotspot" || (words >> rest))
      return fail(source, lineNumber, "expected 'cursor <id> hotspot <x> <y>'");
    if (p.xHot < 0 || p.xHot >= kSide || p.yHot < 0 || p.yHot >= kSide)
      return fail(source, lineNumber, "the hot spot lies outside the picture");
    if (!pictures.emplace(id, p).second)
      return fail(source, lineNumber, "cursor " + std::to_string(id) + " twice");
    current = &pictures[id];
    headerLine = lineNumber;
  }
  if (current && current->rows.size() < kSide)
    return fail(source, headerLine, "the picture has too few rows");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: kwm-make-cursors <cursors.txt> <output directory> <id>...\n";
    return 1;
  }
  const std::string source = argv[1];
  const std::string outDir = argv[2];
  std::map<int, Picture> pictures;
  if (!parse(source, pictures)) return 1;
  std::map<int, bool> wanted;
  for (int i = 3; i < argc; ++i) wanted[std::atoi(argv[i])] = true;
  for (const auto& [id, picture] : pictures) {
    if (!wanted.count(id)) {
      fail(source, 0, "cursor " + std::to_string(id) + " is not embedded");
      return 1;
    }
  }
  for (const auto& [id, unused] : wanted) {
    auto it = pictures.find(id);
    if (it == pictures.end()) {
      fail(source, 0, "cursor " + std::to_string(id) + " is missing");
      return 1;
    }
    const std::vector<uint8_t> bytes = encode(it->second);
    const std::string path = outDir + "/cursor_" + std::to_string(id) + ".cur";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::cerr << path << ": cannot be written\n";
      return 1;
    }
  }
  return 0;
}
