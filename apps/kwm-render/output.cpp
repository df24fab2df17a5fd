/*
 * Encodes finished pictures and delivers them to files or stdout. keep() takes them one at a time:
 * an animation goes to a writer opened with the first picture, pictures for stdout are encoded
 * into memory, and others are written to their own file at once. After that, release() finishes
 * the animation and sends the held bytes, while discard() drops them and removes the recorded
 * files. PNG and JPEG go through libpng and libjpeg with callbacks onto a std::ostream, and a
 * library error returns by longjmp as a plain false.
 */
#include "output.h"

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <system_error>

#include "animation.h"
#include "render_job.h"

namespace kwm::render {
namespace fs = std::filesystem;

namespace {

// The frame field at `at` ("{n}" or "{n:0W}"): its length and width (0 for
// "{n}"); length 0 when it is not one.
std::pair<size_t, int> frameField(const std::string& pattern, size_t at) {
  // compare() shortens the range at the end of the text, so a pattern that stops in the middle of
  // a field does not match and is not read past its end.
  if (pattern.compare(at, 3, "{n}") == 0) return {3, 0};
  // The length test comes before the two indexed characters and keeps them inside the text.
  // "{n:04}" gives length 6 and width 4; a width of 0 or of two digits is no field.
  if (pattern.compare(at, 4, "{n:0") == 0 && at + 6 <= pattern.size() && pattern[at + 4] >= '1' &&
      pattern[at + 4] <= '9' && pattern[at + 5] == '}')
    return {6, pattern[at + 4] - '0'};
  return {0, 0};
}

}  // namespace

// With n = 7, "f{n:04}.png" becomes "f0007.png" and "f{n}.png" becomes "f7.png". Every field in
// the pattern is replaced, and anything that is not a field is copied character by character.
std::string framePath(const std::string& pattern, uint32_t n) {
  std::string path;
  const std::string number = std::to_string(n);
  for (size_t at = 0; at < pattern.size();) {
    const auto [length, width] = frameField(pattern, at);
    if (length == 0) {
      path += pattern[at++];
      continue;
    }
    // The test keeps the unsigned subtraction from wrapping. A number longer than its width is
    // written whole, so 12345 in {n:04} stays 12345.
    if (number.size() < static_cast<size_t>(width)) path.append(width - number.size(), '0');
    path += number;
    at += length;
  }
  return path;
}

bool numbersFrames(const std::string& pattern) {
  for (size_t at = pattern.find('{'); at != std::string::npos; at = pattern.find('{', at + 1))
    if (frameField(pattern, at).first != 0) return true;
  return false;
}

// Returns the first text that starts like a padded field but is not one, up to its closing brace
// or, without a brace, to the end of the pattern. An empty result means there is nothing to
// complain about.
std::string badFrameField(const std::string& pattern) {
  for (size_t at = pattern.find("{n:"); at != std::string::npos; at = pattern.find("{n:", at + 1)) {
    if (frameField(pattern, at).first == 0) {
      const size_t close = pattern.find('}', at);
      return pattern.substr(at, close == std::string::npos ? std::string::npos : close - at + 1);
    }
  }
  return {};
}

std::optional<Format> formatOf(const std::string& path) {
  if (path == "-") return Format::png;
  const std::string name = fs::path(path).filename().string();
  // The search is limited to the file name, so a dot in a folder name is not mistaken for an
  // extension.
  const size_t dot = name.rfind('.');
  // A name without an extension (a device such as /dev/stdout) gets PNG.
  if (dot == std::string::npos || dot == 0) return Format::png;
  std::string extension = name.substr(dot + 1);
  // tolower is undefined for negative values other than EOF, hence the step through unsigned char
  // for bytes above 127.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == "png") return Format::png;
  if (extension == "jpg" || extension == "jpeg") return Format::jpeg;
  if (extension == "mp4") return Format::mp4;
  if (extension == "webm") return Format::webm;
  if (extension == "gif") return Format::gif;
  return std::nullopt;
}

const char* formatName(Format format) {
  switch (format) {
    case Format::png:
      return "PNG";
    case Format::jpeg:
      return "JPEG";
    case Format::mp4:
      return "MP4";
    case Format::webm:
      return "WebM";
    case Format::gif:
      return "GIF";
  }
  return "?";
}

namespace {

void pngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* stream = static_cast<std::ostream*>(png_get_io_ptr(png));
  stream->write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(length));
  // png_error does not return: it ends in pngFail, which jumps back to the setjmp in encodeImpl.
  if (!*stream) png_error(png, "write failed");
}

void pngFlush(png_structp png) { static_cast<std::ostream*>(png_get_io_ptr(png))->flush(); }

[[noreturn]] void pngFail(png_structp png, png_const_charp) { longjmp(png_jmpbuf(png), 1); }

// libpng reports failure by longjmp: nothing here owns anything it would skip.
bool encodeImpl(const Picture& picture, bool alpha, std::ostream& stream, int compression) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, &pngFail, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Both vectors are constructed before setjmp, so a jump back skips neither a constructor nor a
  // destructor, and the ordinary return frees them.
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
  // libpng wants non-const row pointers but only reads through them when writing. With alpha the
  // rows point straight into the picture; without it they point into the packed copy, 3 bytes a
  // pixel.
  uint8_t* base = alpha ? const_cast<uint8_t*>(picture.rgba.data()) : rgb.data();
  for (int y = 0; y < picture.height; ++y)
    rows[static_cast<size_t>(y)] = base + static_cast<size_t>(y) * picture.width * channels;
  // Reached a second time, with a non-zero value, when any libpng call below fails.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &stream, &pngWrite, &pngFlush);
  compression = std::clamp(compression, 0, kMaxPngCompression);
  png_set_compression_level(png, compression);
  // Below level 6 one fixed filter saves the time of trying several on each row; from 6 up
  // libpng's own choice stands.
  if (compression < 6)
    png_set_filter(png, PNG_FILTER_TYPE_BASE, compression == 0 ? PNG_FILTER_NONE : PNG_FILTER_SUB);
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

bool encodePng(const Picture& picture, bool alpha, std::ostream& stream, int compression) {
  return encodeImpl(picture, alpha, stream, compression);
}

namespace {

// libjpeg's destination: a buffer that goes to the stream whenever it fills.
struct JpegDestination {
  // Must stay the first member: info->dest points at it, and the callbacks cast that pointer back
  // to the whole struct.
  jpeg_destination_mgr manager;
  std::ostream* stream;
  bool failed;
  JOCTET buffer[16384];
};

void jpegInit(j_compress_ptr info) {
  auto* d = reinterpret_cast<JpegDestination*>(info->dest);
  d->manager.next_output_byte = d->buffer;
  d->manager.free_in_buffer = sizeof d->buffer;
}

boolean jpegEmpty(j_compress_ptr info) {
  auto* d = reinterpret_cast<JpegDestination*>(info->dest);
  // The whole buffer is written without looking at free_in_buffer, which libjpeg does not keep up
  // to date at this call. A failed write is only remembered, and encoding runs on until the final
  // result reports it.
  if (!d->stream->write(reinterpret_cast<const char*>(d->buffer), sizeof d->buffer)) d->failed = true;
  jpegInit(info);
  return TRUE;
}

void jpegTerm(j_compress_ptr info) {
  auto* d = reinterpret_cast<JpegDestination*>(info->dest);
  // The last piece is usually a partial buffer: with 16000 bytes free, 384 of the 16384 are
  // written.
  const size_t used = sizeof d->buffer - d->manager.free_in_buffer;
  if (!d->stream->write(reinterpret_cast<const char*>(d->buffer), static_cast<std::streamsize>(used)))
    d->failed = true;
}

struct JpegError {
  // First member for the same reason as in JpegDestination: jpegFail casts info->err back to
  // JpegError to find the jump buffer.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void jpegFail(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// libjpeg reports failure by longjmp: the rows live outside, nothing is skipped.
bool encodeJpegImpl(const Picture& picture, int quality, std::ostream& stream, std::vector<uint8_t>& row) {
  jpeg_compress_struct info{};
  JpegError error{};
  // jpeg_std_error fills in every handler, so error_exit has to be replaced after it. The default
  // one would end the process.
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = &jpegFail;
  JpegDestination destination{};
  // Set before jpeg_create_compress, which can itself fail. The zeroed info lets
  // jpeg_destroy_compress run even when nothing was created yet.
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  destination.manager.init_destination = &jpegInit;
  destination.manager.empty_output_buffer = &jpegEmpty;
  destination.manager.term_destination = &jpegTerm;
  destination.stream = &stream;
  info.dest = &destination.manager;
  info.image_width = static_cast<JDIMENSION>(picture.width);
  info.image_height = static_cast<JDIMENSION>(picture.height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // Chooses its settings from in_color_space, so that field is set first; the quality follows
  // because the defaults would overwrite it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  // jpeg_write_scanlines advances next_scanline, which is what ends the loop. The one row buffer
  // is refilled each time with the alpha bytes left out.
  while (info.next_scanline < info.image_height) {
    const uint8_t* from = picture.rgba.data() + static_cast<size_t>(info.next_scanline) * picture.width * 4;
    for (int x = 0; x < picture.width; ++x) {
      row[static_cast<size_t>(x) * 3] = from[x * 4];
      row[static_cast<size_t>(x) * 3 + 1] = from[x * 4 + 1];
      row[static_cast<size_t>(x) * 3 + 2] = from[x * 4 + 2];
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // jpeg_finish_compress has called jpegTerm by now, so failed covers the last bytes too.
  return !destination.failed && static_cast<bool>(stream);
}

}  // namespace

bool encodeJpeg(const Picture& picture, int quality, std::ostream& stream) {
  // Allocated outside the function that calls setjmp, so an error jump cannot skip its destructor.
  std::vector<uint8_t> row(static_cast<size_t>(picture.width) * 3);
  return encodeJpegImpl(picture, quality, stream, row);
}

namespace {

bool encode(const Picture& picture, const Encoding& encoding, std::ostream& stream) {
  return encoding.format == Format::jpeg
             ? encodeJpeg(picture, encoding.jpegQuality, stream)
             : encodePng(picture, encoding.alpha, stream, encoding.pngCompression);
}

}  // namespace

int writePicture(const Picture& picture, const Encoding& encoding, const std::string& path,
                 std::ostream& err) {
  if (path == "-") {
    // The flush is part of the test: a write error may show up only when buffered bytes really
    // leave.
    if (!encode(picture, encoding, std::cout) || !std::cout.flush()) {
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
  if (!encode(picture, encoding, file) || !file.flush()) {
    err << "kwm-render: cannot write " << path << '\n';
    return kExitWriteFailed;
  }
  return kExitOk;
}

// Destroying the animation writer needs its complete type, which is known here through
// animation.h.
Pictures::Pictures() = default;
Pictures::~Pictures() = default;

int writePng(const Picture& picture, bool alpha, const std::string& path, std::ostream& err) {
  Encoding png;
  png.format = Format::png;
  png.alpha = alpha;
  return writePicture(picture, png, path, err);
}

// The count and the list of files advance only on success. The caller gets an exit code, and a
// failure has already been reported on err.
int keep(const Picture& picture, const Encoding& encoding, const std::string& path, Pictures& pictures,
         std::ostream& err) {
  if (isAnimation(encoding.format)) {
    std::string why;
    if (!pictures.animation) {
      // The first picture fixes the size for the whole animation; later ones are only added.
      pictures.animation =
          AnimationWriter::open(path, encoding.format, picture.width, picture.height, encoding.fps, why);
      if (!pictures.animation) {
        err << "kwm-render: cannot create " << path << ": " << why << '\n';
        std::error_code ignored;
        fs::remove(path, ignored);
        return kExitCannotCreate;
      }
      pictures.files.push_back(path);
    }
    if (!pictures.animation->add(picture, why)) {
      err << "kwm-render: cannot write " << path << ": " << why << '\n';
      return kExitWriteFailed;
    }
  } else if (path == "-") {
    std::ostringstream bytes;
    if (!encode(picture, encoding, bytes)) {
      err << "kwm-render: cannot encode the picture\n";
      return kExitWriteFailed;
    }
    // Pictures of a sequence are joined end to end here and reach stdout only in release(), so a
    // run that is discarded sends nothing.
    pictures.held += bytes.str();
  } else {
    // Looked up before writing, so a path used more than once is listed once and removed once.
    const bool existed =
        std::find(pictures.files.begin(), pictures.files.end(), path) != pictures.files.end();
    if (int code = writePicture(picture, encoding, path, err); code != kExitOk) return code;
    if (!existed) pictures.files.push_back(path);
  }
  ++pictures.count;
  return kExitOk;
}

void discard(Pictures& pictures) {
  // The writer goes first, so its file is no longer in use by it when the loop removes the path.
  pictures.animation.reset();
  for (const std::string& file : pictures.files) {
    std::error_code ignored;
    fs::remove(file, ignored);
  }
  pictures.files.clear();
  pictures.held.clear();
}

int release(Pictures& pictures, std::ostream& err) {
  if (pictures.animation) {
    std::string why;
    const bool finished = pictures.animation->finish(why);
    // Copied, because path() returns a reference into the writer that the next line destroys.
    const std::string path = pictures.animation->path();
    pictures.animation.reset();
    if (!finished) {
      err << "kwm-render: cannot write " << path << ": " << why << '\n';
      return kExitWriteFailed;
    }
  }
  if (pictures.held.empty()) return kExitOk;
  const bool written = static_cast<bool>(
      std::cout.write(pictures.held.data(), static_cast<std::streamsize>(pictures.held.size())) &&
      std::cout.flush());
  // Cleared whether or not the write succeeded, so a second release() cannot send the same bytes
  // again.
  pictures.held.clear();
  if (written) return kExitOk;
  err << "kwm-render: cannot write the picture to stdout\n";
  return kExitWriteFailed;
}

void drawProgress(std::ostream& err, uint64_t done, uint64_t total, const char* unit) {
  constexpr uint64_t kCells = 40;
  // 3 of 8 fills 3 * 40 / 8 = 15 cells. The min keeps an overshoot from making the count of dots
  // wrap, and a total of 0 shows a full bar instead of dividing by it.
  const uint64_t filled = total == 0 ? kCells : std::min(done, total) * kCells / total;
  // The carriage return without a newline makes each call draw over the previous bar, and the
  // flush shows it at once.
  err << "\r[" << std::string(filled, '#') << std::string(kCells - filled, '.') << "] " << done << '/'
      << total << unit << std::flush;
}

}  // namespace kwm::render
