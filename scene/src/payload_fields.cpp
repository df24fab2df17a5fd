/*
 * Moves an object's fields between memory and a payload by way of one visitor interface, so that a
 * single visitFields describes both directions. readFields runs it with a reader that fills the
 * values, and writeFields runs it with a writer that emits them in the same order. The boolean
 * result of a field call steers the object: true means a new value arrived and should be stored,
 * while the writer returns false so that nothing is changed. Failures while reading build up in
 * the PayloadReader and are reported once at the end. The reference rules and the byte scaling
 * used by such fields are here as well.
 */
#include "scene/payload_fields.h"

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "scene/world_object.h"

namespace kwm::scene {

// Kinds out of range and unused rows are refused first, so the cases below deal with kinds that
// have a class.
bool refAccepts(RefClass what, ObjectKind kind) {
  const KindInfo* info = kindInfo(kind);
  if (!info || !info->hasClass) return false;
  const auto k = static_cast<int32_t>(kind);
  switch (what) {
    case RefClass::node:
      return info->isNode;
    case RefClass::material:
      return kind == ObjectKind::material;
    case RefClass::image:
      // Judged by list rather than by kind, so video, text and shadow map images count along with
      // the URL, plasma and capture ones.
      return info->list == WorldList::images;
    case RefClass::channel:
      // The channels run from 27 to 54 except for 46, the ambient light, which is a node inside
      // that range. The vertex animation and the two path channels have numbers above it and are
      // named one by one.
      return (k >= 27 && k <= 54 && kind != ObjectKind::ambientLight) ||
             kind == ObjectKind::vertexAnimationChannel || kind == ObjectKind::pathChannel ||
             kind == ObjectKind::pathRotationChannel;
    case RefClass::geometry:
      // Narrower than the Geometry wrapper class: primitives, mesh instances and shadow planes are
      // refused.
      return kind == ObjectKind::triangleMesh || kind == ObjectKind::subdivisionSurface;
    case RefClass::channelTarget:
      return info->isNode || kind == ObjectKind::material;
  }
  return false;
}

const char* refClassName(RefClass what) {
  switch (what) {
    case RefClass::node:
      return "a scene node";
    case RefClass::material:
      return "a material";
    case RefClass::image:
      return "an image";
    case RefClass::channel:
      return "an animation channel";
    case RefClass::geometry:
      return "a mesh or subdivision surface";
    case RefClass::channelTarget:
      return "a node or material";
  }
  return "?";
}

// Maps a float to a step number, with roundUp added before the fraction is cut off. With lowest 0,
// steps 100 and roundUp 0.5, the value 0.25 becomes 25.5 and is stored as 25.
uint8_t ByteScale::encode(float value) const {
  const float scaledValue = (value - lowest) * steps + roundUp;
  if (!(scaledValue >= 1.0f)) return 0;  // also for NaN
  // Both ends are clamped before the cast, because converting a float that does not fit the
  // integer type is undefined behaviour.
  if (scaledValue >= 255.0f) return 255;
  return static_cast<uint8_t>(scaledValue);
}

// Works in both directions. When writing, u8 returns false after emitting the byte, so the
// caller's float keeps its full precision; when reading, the encoded start value is overwritten
// and decoded. A failed read leaves the float as it was.
bool PayloadFields::scaled(const char* key, float& value, const ByteScale& scale) {
  uint8_t b = scale.encode(value);
  if (!u8(key, b)) return false;
  value = scale.decode(b);
  return true;
}

namespace {

// Reads each field in turn; a failed read leaves the value alone, and the
// reader's sticky failure makes every later one fail too.
class FieldReader final : public PayloadFields {
 public:
  FieldReader(PayloadReader& in, ObjectRefs& refs) : PayloadFields(true), in_(in), refs_(refs) {}

  bool u8(const char*, uint8_t& v) override { return in_.readUint8(v); }
  bool u16(const char*, uint16_t& v) override { return in_.readUint16(v); }
  bool boolean(const char*, bool& v) override { return in_.readBool(v); }
  bool i32(const char*, int32_t& v) override { return in_.readInt32(v); }
  bool f32(const char*, float& v) override { return in_.readFloat32(v); }
  bool str(const char*, WideString& v) override { return in_.readString(v); }
  bool rgb(const char*, ColorRGB& v) override { return in_.readRgb(v); }
  bool argb(const char*, ColorRGBA& v) override { return in_.readArgb(v); }
  bool vec3(const char*, Vec3& v) override { return in_.readVec3(v); }
  // A failed read returns 0 and does not touch the pointer. Otherwise the pointer becomes whatever
  // the table gives for the index; the reference class and use play no part in this lookup.
  int32_t ref(const char*, RefClass, RefUse, WorldObject*& object) override {
    int32_t index = 0;
    if (!in_.readRef(index)) return 0;
    object = refs_.object(index);
    return index;
  }
  ObjectRefs* table() override { return &refs_; }
  bool list(const char*, uint32_t& count, std::size_t minEntryBytes) override {
    uint32_t n = 0;
    if (!in_.readCount(n, minEntryBytes)) {
      // A zero count keeps the caller's entry loop from running after a failure, and the false
      // result tells it not to drop the entries it already has.
      count = 0;
      return false;
    }
    count = n;
    return true;
  }
  // Entries follow one another in the payload without marks between them, so the list callbacks
  // have nothing to read.
  void element(uint32_t) override {}
  void endList() override {}
  bool ints(const char*, std::vector<int32_t>& v) override { return in_.readIntArray(v); }
  bool floats(const char*, std::vector<float>& v) override { return in_.readFloatArray(v); }
  bool vec2s(const char*, std::vector<Float2>& v) override { return in_.readVec2Array(v); }
  bool vec3s(const char*, std::vector<Float4>& v) override { return in_.readVec3Array(v); }
  bool vec4s(const char*, std::vector<Float4>& v) override { return in_.readVec4Array(v); }
  bool rgbs(const char*, std::vector<ColorRGB>& v) override { return in_.readRgbArray(v); }

 private:
  PayloadReader& in_;
  ObjectRefs& refs_;
};

// Emits values and returns false from the boolean field calls, which visitFields takes as "nothing
// to store". Returning true would make objects apply or append their own values while being saved.
class FieldWriter final : public PayloadFields {
 public:
  FieldWriter(PayloadWriter& out, const RefNumbering& refs) : PayloadFields(false), out_(out), refs_(refs) {}

  bool u8(const char*, uint8_t& v) override { return put(&PayloadWriter::writeUint8, v); }
  bool u16(const char*, uint16_t& v) override { return put(&PayloadWriter::writeUint16, v); }
  bool boolean(const char*, bool& v) override { return put(&PayloadWriter::writeBool, v); }
  bool i32(const char*, int32_t& v) override { return put(&PayloadWriter::writeInt32, v); }
  bool f32(const char*, float& v) override { return put(&PayloadWriter::writeFloat32, v); }
  bool str(const char*, WideString& v) override { return put(&PayloadWriter::writeString, v); }
  bool rgb(const char*, ColorRGB& v) override { return put(&PayloadWriter::writeRgb, v); }
  bool argb(const char*, ColorRGBA& v) override { return put(&PayloadWriter::writeArgb, v); }
  bool vec3(const char*, Vec3& v) override { return put(&PayloadWriter::writeVec3, v); }
  int32_t ref(const char*, RefClass, RefUse, WorldObject*& object) override {
    const int32_t index = refs_.indexOf(object);
    out_.writeRef(index);
    return index;
  }
  // The count is left as passed in, so the caller goes on to loop over its own entries. The false
  // result also keeps it from clearing them.
  bool list(const char*, uint32_t& count, std::size_t) override {
    out_.writeInt32(static_cast<int32_t>(count));
    return false;
  }
  void element(uint32_t) override {}
  void endList() override {}
  bool ints(const char*, std::vector<int32_t>& v) override {
    out_.writeIntArray(v);
    return false;
  }
  bool floats(const char*, std::vector<float>& v) override {
    out_.writeFloatArray(v);
    return false;
  }
  bool vec2s(const char*, std::vector<Float2>& v) override {
    out_.writeVec2Array(v);
    return false;
  }
  bool vec3s(const char*, std::vector<Float4>& v) override {
    out_.writeVec3Array(v);
    return false;
  }
  bool vec4s(const char*, std::vector<Float4>& v) override {
    out_.writeVec4Array(v);
    return false;
  }
  bool rgbs(const char*, std::vector<ColorRGB>& v) override {
    out_.writeRgbArray(v);
    return false;
  }

 private:
  // Arg is deduced apart from T, so one helper fits writer methods that take their argument by
  // value and those that take a const reference.
  template <class T, class Arg>
  bool put(void (PayloadWriter::*write)(Arg), const T& v) {
    (out_.*write)(v);
    return false;
  }

  PayloadWriter& out_;
  const RefNumbering& refs_;
};

}  // namespace

// Success is judged by the reader's failure state alone. On false the object may be partly filled,
// since the fields before the failure have already been stored.
bool readFields(WorldObject& object, PayloadReader& in, ObjectRefs& refs) {
  FieldReader reader(in, refs);
  object.visitFields(reader);
  return !in.failed();
}

// Relies on visitFields changing the object solely after a field call has returned true. An
// override that stores regardless would modify an object the caller passed as const.
void writeFields(const WorldObject& object, PayloadWriter& out, const RefNumbering& refs) {
  FieldWriter writer(out, refs);
  // The list takes its values by reference so that one list serves reading and
  // writing; the writer only looks at them.
  const_cast<WorldObject&>(object).visitFields(writer);
}

}  // namespace kwm::scene
