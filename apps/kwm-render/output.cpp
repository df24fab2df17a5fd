#include "output.h"

#include <png.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <system_error>

#include "render_job.h"

namespace kwm::render {
namespace fs = std::filesystem;

std::string framePath(const std::string& pattern, uint32_t n) {
  std::string path = pattern;
  const std::string number = std::to_string(n);
  for (size_t at = path.find("{n}"); at != std::string::npos; at = path.find("{n}", at + number.size()))
    path.replace(at, 3, number);
  return path;
}

namespace {

void pngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* stream = static_cast<std::ostream*>(png_get_io_ptr(png));
  stream->write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(length));
  if (!*stream) png_error(png, "write failed");
}

void pngFlush(png_structp png) { static_cast<std::ostream*>(png_get_io_ptr(png))->flush(); }

[[noreturn]] void pngFail(png_structp png, png_const_charp) { longjmp(png_jmpbuf(png), 1); }

// libpng reports failure by longjmp: nothing here owns anything it would skip.
bool encodeImpl(const Picture& picture, bool alpha, std::ostream& stream) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, &pngFail, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  std::vector<png_bytep> rows(static_cast<size_t>(picture.height));
  std::vector<uint8_t> rgb;
  const int channels = alpha ? 4 : 3;
  if (!alpha) {
    rgb.resize(static_cast<size_t>(picture.width) * picture.height * 3);
    for (size_t i = 0, j = 0; i < picture.rgba.size(); i += 4, j += 3) {
      rgb[j] = picture.rgba[i];
      rgb[j + 1] = picture.rgba[i + 1];
      rgb[j + 2] = picture.rgba[i + 2];
    }
  }
  uint8_t* base = alpha ? const_cast<uint8_t*>(picture.rgba.data()) : rgb.data();
  for (int y = 0; y < picture.height; ++y)
    rows[static_cast<size_t>(y)] = base + static_cast<size_t>(y) * picture.width * channels;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &stream, &pngWrite, &pngFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height),
               8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool encodePng(const Picture& picture, bool alpha, std::ostream& stream) {
  return encodeImpl(picture, alpha, stream);
}

int writePng(const Picture& picture, bool alpha, const std::string& path, std::ostream& err) {
  if (path == "-") {
    if (!encodePng(picture, alpha, std::cout) || !std::cout.flush()) {
      err << "kwm-render: cannot write the picture to stdout\n";
      return kExitWriteFailed;
    }
    return kExitOk;
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) {
    err << "kwm-render: cannot create " << path << '\n';
    return kExitCannotCreate;
  }
  if (!encodePng(picture, alpha, file) || !file.flush()) {
    err << "kwm-render: cannot write " << path << '\n';
    return kExitWriteFailed;
  }
  return kExitOk;
}

int keep(const Picture& picture, bool alpha, const std::string& path, Pictures& pictures, std::ostream& err) {
  if (path == "-") {
    std::ostringstream png;
    if (!encodePng(picture, alpha, png)) {
      err << "kwm-render: cannot encode the picture\n";
      return kExitWriteFailed;
    }
    pictures.held += png.str();
  } else {
    const bool existed =
        std::find(pictures.files.begin(), pictures.files.end(), path) != pictures.files.end();
    if (int code = writePng(picture, alpha, path, err); code != kExitOk) return code;
    if (!existed) pictures.files.push_back(path);
  }
  ++pictures.count;
  return kExitOk;
}

void discard(Pictures& pictures) {
  for (const std::string& file : pictures.files) {
    std::error_code ignored;
    fs::remove(file, ignored);
  }
  pictures.files.clear();
  pictures.held.clear();
}

int release(Pictures& pictures, std::ostream& err) {
  if (pictures.held.empty()) return kExitOk;
  const bool written = static_cast<bool>(
      std::cout.write(pictures.held.data(), static_cast<std::streamsize>(pictures.held.size())) &&
      std::cout.flush());
  pictures.held.clear();
  if (written) return kExitOk;
  err << "kwm-render: cannot write the picture to stdout\n";
  return kExitWriteFailed;
}

void drawProgress(std::ostream& err, uint32_t done, uint32_t total) {
  constexpr uint32_t kCells = 40;
  const uint32_t filled = static_cast<uint32_t>(uint64_t{done} * kCells / total);
  err << "\r[" << std::string(filled, '#') << std::string(kCells - filled, '.') << "] " << done << '/'
      << total << std::flush;
}

}  // namespace kwm::render
