// Helpers of the kwm-render tests: running the program, reading its PNGs,
// packing small worlds with kwm-pack.
#pragma once

#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kwm::render_test {

namespace fs = std::filesystem;

// The exit code of a shell command, its output thrown away.
inline int run(const std::string& command) {
  int status = std::system((command + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Outcome {
  int code = -1;
  std::string out;  // stdout, as bytes
  std::string err;  // stderr
};

inline std::string readFile(const fs::path& path) {
  std::string bytes;
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
    std::fclose(file);
  }
  return bytes;
}

// Runs a shell command, keeping stdout and stderr apart.
inline Outcome capture(const std::string& command) {
  Outcome outcome;
  const fs::path errFile = fs::temp_directory_path() / ("kwm-render-err-" + std::to_string(getpid()));
  FILE* pipe = popen((command + " 2>" + errFile.string()).c_str(), "r");
  if (!pipe) return outcome;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) outcome.out.append(buffer, got);
  const int status = pclose(pipe);
  outcome.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  outcome.err = readFile(errFile);
  fs::remove(errFile);
  return outcome;
}

struct Png {
  int width = 0, height = 0;
  bool alpha = false;
  std::vector<uint8_t> rgba;
  const uint8_t* at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
  // Pixels for which keep(r, g, b) holds.
  template <class F>
  int count(F keep) const {
    int n = 0;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
      n += keep(int{rgba[i]}, int{rgba[i + 1]}, int{rgba[i + 2]});
    return n;
  }
};

inline bool finishPng(png_image& image, Png& out) {
  out.alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  image.format = PNG_FORMAT_RGBA;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) != 0;
}

inline bool readPng(const fs::path& path, Png& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  return png_image_begin_read_from_file(&image, path.c_str()) && finishPng(image, out);
}

inline bool readPngBytes(const std::string& bytes, Png& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  return png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) && finishPng(image, out);
}

// Packs a JSON description into a world file; true when kwm-pack succeeded.
inline bool pack(const std::string& json, const fs::path& world, const std::string& options = "") {
  const fs::path description = fs::path(world).replace_extension(".json");
  std::ofstream(description) << json;
  return run(std::string(KWM_PACK_PATH) + " " + description.string() + " " + options + " -o " +
             world.string()) == 0;
}

// The progress world's bar: green over its dark blue backdrop.
inline bool barColoured(int r, int g, int b) { return g > r + 8 && g > b + 8; }

}  // namespace kwm::render_test
