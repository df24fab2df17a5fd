#include "images/picture_decoder.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <limits>
#include <new>

#include "jpeg/dib_pixels.h"
#include "jpeg/jpeg_decoder.h"

namespace kwm::images {
namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Deflate turns at most 258 bytes into a 2-bit code once its tables are set
// up, which bounds its output at about 1032 bytes per input byte. A PNG
// whose filtered rows are larger than that times the whole file cannot
// decode; refusing it from the header keeps a few hostile bytes from
// allocating gigabytes.
constexpr uint64_t kDeflateMaxRatio = 1033;

struct MemoryInput {
  const uint8_t* bytes;
  size_t size;
  size_t position;
};

void readFromMemory(png_structp png, png_bytep out, size_t length) {
  auto* in = static_cast<MemoryInput*>(png_get_io_ptr(png));
  if (length > in->size - in->position) png_error(png, "truncated");
  std::memcpy(out, in->bytes + in->position, length);
  in->position += length;
}

// libpng prints by default; the module writes no log.
[[noreturn]] void onError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void onWarning(png_structp, png_const_charp) {}

// The two steps that may longjmp back here hold only trivially destructible
// locals, so an error skips no destructor; the pixel buffer lives in the
// caller's frame.
struct PngHeader {
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t sourceFormat = 0;
  uint64_t filteredBytes = 0;
  size_t rowBytes = 0;
};

bool readPngHeader(png_structp png, png_infop info, PngHeader& header) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bitDepth = 0;
  int colourType = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);
  const int channels = png_get_channels(png, info);
  header.width = width;
  header.height = height;
  header.sourceFormat = channels * bitDepth;
  header.filteredBytes = uint64_t{height} * ((uint64_t{width} * channels * bitDepth + 7) / 8 + 1);

  // Palette to colour, grey below 8 bits to 8, a transparency chunk to alpha;
  // a truecolour file without one is left as it is.
  png_set_expand(png);
  if (bitDepth == 16) png_set_scale_16(png);
  if ((colourType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  png_set_bgr(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  header.rowBytes = png_get_rowbytes(png, info);
  return png_get_bit_depth(png, info) == 8 && png_get_channels(png, info) == 4;
}

// The chunks after the last row carry nothing the store needs, so a file cut
// after its picture data still decodes (libpng has checked the data's CRC by
// the time the last row is out).
bool readPngRows(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  return true;
}

bool decodePngWith(png_structp png, png_infop info, MemoryInput& input, DecodedPicture& out) {
  PngHeader header;
  if (!readPngHeader(png, info, header)) return false;
  if (header.filteredBytes / kDeflateMaxRatio > input.size) return false;
  const uint64_t storeBytes = uint64_t{header.width} * header.height * 4;
  if (storeBytes > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return false;
  if (header.rowBytes != size_t{header.width} * 4) return false;

  std::vector<uint8_t> pixels;
  std::vector<png_bytep> rows;
  try {
    pixels.resize(static_cast<size_t>(storeBytes));
    rows.resize(header.height);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The file's first row is the picture's top, which the store keeps last.
  for (uint32_t y = 0; y < header.height; ++y)
    rows[y] = pixels.data() + size_t{header.height - 1 - y} * header.rowBytes;
  if (!readPngRows(png, rows.data())) return false;

  out.width = static_cast<int32_t>(header.width);
  out.height = static_cast<int32_t>(header.height);
  out.bgra = std::move(pixels);
  out.sourceFormat = header.sourceFormat;
  return true;
}

}  // namespace

bool hasPngSignature(std::span<const uint8_t> bytes) {
  return bytes.size() >= sizeof kPngSignature &&
         std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature) == 0;
}

bool decodePng(std::span<const uint8_t> bytes, DecodedPicture& out) {
  out = {};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &onError, &onWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  bool ok = false;
  if (info) {
    MemoryInput input{bytes.data(), bytes.size(), 0};
    png_set_read_fn(png, &input, &readFromMemory);
    ok = decodePngWith(png, info, input, out);
  }
  png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  if (!ok) out = {};
  return ok;
}

bool decodeJpeg(std::span<const uint8_t> bytes, DecodedPicture& out) {
  out = {};
  jpeg::BgraPixels pixels;
  if (jpeg::decodeToBgra(bytes, pixels) != jpeg::kOk) return false;
  // The header pass again, for the depth only: cheap beside the scan.
  jpeg::JpegHeader header;
  if (jpeg::readHeader(bytes, header) != jpeg::kOk) return false;
  out.width = pixels.width;
  out.height = pixels.height;
  out.bgra = std::move(pixels.bytes);
  out.sourceFormat = static_cast<int32_t>(header.bitDepth);
  return true;
}

bool decodePicture(std::span<const uint8_t> bytes, DecodedPicture& out) {
  return hasPngSignature(bytes) ? decodePng(bytes, out) : decodeJpeg(bytes, out);
}

}  // namespace kwm::images
