/*
 * Decodes a reference image into 8-bit RGBA and measures how far a picture lies from it. The first
 * bytes of the file choose between libpng and libjpeg, and both decoders fill the same Picture
 * layout, so the comparison never needs to know the source format. Failures come back as false
 * with a reason in why. The comparison pairs pixels by their position in the buffers, so callers
 * check that width and height agree first.
 */
#include "reference.h"

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace kwm::render {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool readPng(const std::string& path, Picture& picture, std::string& why) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    why = image.message;
    return false;
  }
  // Set before PNG_IMAGE_SIZE, which derives the buffer size from it; libpng converts the file's
  // own pixel layout to these four channels.
  image.format = PNG_FORMAT_RGBA;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr)) {
    why = image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}

struct JpegError {
  // Must stay the first member: jpegFail casts libjpeg's pointer to the manager back to the whole
  // struct.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default handler, which exits the process. It must not return, so it saves the
// message and jumps back into readJpegFrom.
[[noreturn]] void jpegFail(j_common_ptr info) {
  auto* error = reinterpret_cast<JpegError*>(info->err);
  info->err->format_message(info, error->message);
  std::longjmp(error->jump, 1);
}

// libjpeg reports failure by longjmp: the rows and the file live outside.
bool readJpegFrom(std::FILE* file, Picture& picture, std::vector<uint8_t>& row, std::string& why) {
  jpeg_decompress_struct info{};
  JpegError error{};
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = &jpegFail;
  if (setjmp(error.jump)) {
    why = error.message;
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  // Takes effect only between reading the header and starting decompression; the row buffer's
  // three bytes per pixel depend on it.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  picture.width = static_cast<int>(info.output_width);
  picture.height = static_cast<int>(info.output_height);
  // The fill makes every pixel opaque, as the loop below writes only red, green and blue.
  picture.rgba.assign(static_cast<size_t>(picture.width) * picture.height * 4, 255);
  row.resize(static_cast<size_t>(picture.width) * 3);
  while (info.output_scanline < info.output_height) {
    // Taken before the read, which advances output_scanline.
    uint8_t* to = picture.rgba.data() + static_cast<size_t>(info.output_scanline) * picture.width * 4;
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&info, rows, 1);
    for (int x = 0; x < picture.width; ++x) {
      to[x * 4] = row[static_cast<size_t>(x) * 3];
      to[x * 4 + 1] = row[static_cast<size_t>(x) * 3 + 1];
      to[x * 4 + 2] = row[static_cast<size_t>(x) * 3 + 2];
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

bool readImage(const std::string& path, Picture& picture, std::string& why) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    why = "cannot open it";
    return false;
  }
  unsigned char magic[8] = {};
  const size_t got = std::fread(magic, 1, sizeof magic, file.get());
  if (got == sizeof magic && png_sig_cmp(magic, 0, sizeof magic) == 0) {
    // readPng opens the path again itself, so this handle is done.
    file.reset();
    return readPng(path, picture, why);
  }
  if (got >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF) {
    // The signature check consumed the first bytes, which libjpeg needs to see.
    std::rewind(file.get());
    std::vector<uint8_t> row;
    return readJpegFrom(file.get(), picture, row, why);
  }
  why = "it is neither PNG nor JPEG";
  return false;
}

Difference compare(const Picture& picture, const Picture& reference) {
  Difference result;
  result.map.width = picture.width;
  result.map.height = picture.height;
  result.map.rgba.resize(picture.rgba.size());
  double sum = 0;
  for (size_t i = 0; i + 3 < picture.rgba.size() && i + 3 < reference.rgba.size(); i += 4) {
    int largest = 0;
    for (size_t k = 0; k < 4; ++k) {
      const int d = std::abs(int{picture.rgba[i + k]} - int{reference.rgba[i + k]});
      sum += double(d) * d;
      largest = std::max(largest, d);
    }
    result.largest = std::max(result.largest, largest);
    if (largest > 0) ++result.pixelsDiffering;
    // The weights add up to 256, so white gives 255 / 3 = 85; with a largest difference of 10, its
    // red becomes 85 + 40 = 125.
    const int grey = (picture.rgba[i] * 77 + picture.rgba[i + 1] * 150 + picture.rgba[i + 2] * 29) / 256 / 3;
    result.map.rgba[i] = static_cast<uint8_t>(std::min(255, grey + largest * 4));
    result.map.rgba[i + 1] = static_cast<uint8_t>(grey);
    result.map.rgba[i + 2] = static_cast<uint8_t>(grey);
    result.map.rgba[i + 3] = 255;
  }
  // Counts channels, not pixels: a single pixel off by 4 in one channel gives sqrt(16 / 4) = 2.
  const double samples = double(picture.rgba.size());
  result.rms = samples > 0 ? std::sqrt(sum / samples) : 0;
  return result;
}

}  // namespace kwm::render
