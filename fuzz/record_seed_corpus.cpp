// record_seed_corpus DIR WORLD...: cuts the records out of world files (the
// examples the build makes) and writes each payload, behind the selector byte
// its fuzz target reads, into DIR/<target>/ (which must exist): transforms for
// scene_payload_fuzz, content records for content_payload_fuzz, geometry
// for geometry_payload_fuzz, plasma images for plasma_payload_fuzz and text
// images for text_image_fuzz. A compressed body is inflated first. Exit
// codes: 0 done, 1 a file could not be read or written, 2 bad usage.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "loader/container.h"
#include "scene/object_kind.h"

namespace {

using Bytes = std::vector<uint8_t>;
using kwm::scene::ObjectKind;

std::optional<Bytes> bodyOf(const Bytes& file) {
  if (file.size() < kwm::loader::kContainerHeaderSize) return std::nullopt;
  const Bytes rest(file.begin() + kwm::loader::kContainerHeaderSize, file.end());
  if (file[6] == 0) return rest;
  Bytes out;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::nullopt;
  z.next_in = const_cast<Bytef*>(rest.data());
  z.avail_in = static_cast<uInt>(rest.size());
  int r = Z_OK;
  uint8_t buffer[16384];
  while (r == Z_OK) {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    r = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
  }
  inflateEnd(&z);
  if (r != Z_STREAM_END) return std::nullopt;
  return out;
}

// The selector byte of each payload target for a record's tag, if it takes it.
struct Selector {
  const char* target;
  uint8_t byte;
};

std::vector<Selector> selectorsFor(int tag) {
  std::vector<Selector> out;
  const auto kind = static_cast<ObjectKind>(tag);
  // scene_payload_fuzz: low 2 bits the transform kind, bits 2..4 earlier objects (4 here).
  if (kind == ObjectKind::generalTransform) out.push_back({"scene_payload_fuzz", 0 | 4 << 2});
  if (kind == ObjectKind::lodTransform) out.push_back({"scene_payload_fuzz", 1 | 4 << 2});
  if (kind == ObjectKind::billboardTransform) out.push_back({"scene_payload_fuzz", 2 | 4 << 2});
  // content_payload_fuzz: ten fixed kinds, then the channels 27..54 without 46.
  const ObjectKind fixed[] = {ObjectKind::material,    ObjectKind::camera,
                              ObjectKind::light,       ObjectKind::ambientLight,
                              ObjectKind::fog,         ObjectKind::userDefinedNode,
                              ObjectKind::animation,   ObjectKind::animationUrl,
                              ObjectKind::pathChannel, ObjectKind::pathRotationChannel};
  for (int i = 0; i < 10; ++i)
    if (kind == fixed[i]) out.push_back({"content_payload_fuzz", static_cast<uint8_t>(i)});
  if (tag >= 27 && tag <= 54 && tag != 46)
    out.push_back({"content_payload_fuzz", static_cast<uint8_t>(10 + (tag < 46 ? tag - 27 : tag - 28))});
  // text_image_fuzz: byte 0 0, no setters after reading.
  if (kind == ObjectKind::imageText) out.push_back({"text_image_fuzz", 0});
  // geometry_payload_fuzz: seven kinds.
  const ObjectKind shapes[] = {ObjectKind::triangleMesh,          ObjectKind::subdivisionSurface,
                               ObjectKind::spherePrimitive,       ObjectKind::boxPrimitive,
                               ObjectKind::meshInstance,          ObjectKind::shadowPlane,
                               ObjectKind::vertexAnimationChannel};
  for (int i = 0; i < 7; ++i)
    if (kind == shapes[i]) out.push_back({"geometry_payload_fuzz", static_cast<uint8_t>(i)});
  // plasma_payload_fuzz: byte 0 caps the subdivisions; 6 keeps pictures of up to 64 x 64.
  if (kind == ObjectKind::imagePlasma) out.push_back({"plasma_payload_fuzz", 6});
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s DIR WORLD...\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  int written = 0;
  for (int a = 2; a < argc; ++a) {
    std::ifstream in(argv[a], std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::optional<Bytes> body = in ? bodyOf(file) : std::nullopt;
    if (!body) {
      std::fprintf(stderr, "%s: not a world file\n", argv[a]);
      return 1;
    }
    const std::string stem = std::string(argv[a]).substr(std::string(argv[a]).find_last_of('/') + 1);
    size_t p = 0;
    for (int index = 0; p + 2 <= body->size(); ++index) {
      const int tag = (*body)[p + 1];
      p += 2;
      while (p + 2 <= body->size() && ((*body)[p] | (*body)[p + 1]) != 0) p += 2;
      p += 2;
      if (p + 4 > body->size()) break;
      const uint32_t length =
          (*body)[p] | (*body)[p + 1] << 8 | (*body)[p + 2] << 16 | uint32_t{(*body)[p + 3]} << 24;
      p += 4;
      if (length > body->size() - p || tag == kwm::loader::kEndRecordTag) break;
      for (const Selector& s : selectorsFor(tag)) {
        const std::string path = dir + "/" + s.target + "/" + stem + "-" + std::to_string(index);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fputc(s.byte, f) == EOF || std::fwrite(body->data() + p, 1, length, f) != length) {
          std::fprintf(stderr, "cannot write %s\n", path.c_str());
          if (f) std::fclose(f);
          return 1;
        }
        std::fclose(f);
        ++written;
      }
      p += length;
    }
  }
  std::printf("%d record seeds\n", written);
  return 0;
}
