// PayloadFields: the fields of a record payload, listed once per class and
// walked by visitors.
//
// A class lists its payload in WorldObject::visitFields(), in file order, as
// calls on a PayloadFields visitor; conditions (a field present only with a
// map, a count of entries) are plain code between the calls. Five visitors
// walk the same list:
//  - the engine's reader fills the object from a payload (readPayload);
//  - the engine's writer writes the object's current values (writePayload,
//    the state writer);
//  - kwm-pack's builder takes each field from a scene description, with the
//    value of a fresh object as its default, and writes a payload;
//  - kwm-pack's --dump reads a payload and lists each field by its key;
//  - kwm-pack's --fields prints every field with its default (the field
//    table of its FORMAT.md).
// So a field added to one class's list reaches them all with no other edit.
// The keys are the description's field names. Incoming visitors other than
// the reader work on a fresh object of the class made for the purpose, so the
// setters and follow-ups they trigger touch nothing else.
//
// Every call gets a reference to the value as the object holds it (a member,
// or a local the class fills from its getters). An incoming visitor (reader,
// builder, dump, table) replaces it with the value from its source and
// returns true when one came, so the class can apply it through the setter
// that keeps its rules; the writer writes it and returns false. A reader that meets the end of
// the payload or a malformed field returns false from then on and leaves the
// values as they are, so the fields after a cut keep their defaults.
//
// Lists: list() handles the count (the current count when writing, the
// source's otherwise) and the class then calls element(i) before the fields of
// each entry and endList() after the last. An entry whose key is null is the
// list element itself (a string of a list of names, a ref of a list of
// children); otherwise the entry is an object of keyed fields.
//
// The interface is virtual rather than a template over the visitor: each
// class's list is compiled once, in its own source, and the visitors live
// where they are used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/payload_types.h"
#include "core/color.h"
#include "core/vec3.h"
#include "core/wide_string.h"
#include "scene/object_kind.h"

namespace kwm {
class PayloadReader;
class PayloadWriter;
}  // namespace kwm

namespace kwm::scene {

class WorldObject;
class ObjectRefs;
class RefNumbering;

// What a ref field may name.
enum class RefClass { node, material, image, channel, geometry, channelTarget };

// Whether an object of `kind` may stand in a ref field of class `what`.
bool refAccepts(RefClass what, ObjectKind kind);
// "a scene node", "a material", ...
const char* refClassName(RefClass what);

// A number kept in one byte: byte b stands for b / steps + lowest. Writing
// takes the integer part of (value - lowest) * steps + roundUp, limited to
// 0..255 (a value that is not a number writes 0).
struct ByteScale {
  float steps;
  float lowest;
  float roundUp;

  float decode(uint8_t b) const { return static_cast<float>(b) / steps + lowest; }
  uint8_t encode(float value) const;
  // The number byte 255 stands for.
  float highest() const { return decode(255); }
};

// How a ref field holds what it names.
enum class RefUse {
  refer,  // names an object owned elsewhere (a map, a target)
  adopt,  // the object becomes this one's own (a group's child, an animation's channel)
};

class PayloadFields {
 public:
  // True for the visitors that bring values in (reader, builder, dump).
  bool incoming() const { return incoming_; }

  virtual bool u8(const char* key, uint8_t& value) = 0;
  virtual bool u16(const char* key, uint16_t& value) = 0;
  virtual bool boolean(const char* key, bool& value) = 0;
  virtual bool i32(const char* key, int32_t& value) = 0;
  virtual bool f32(const char* key, float& value) = 0;
  virtual bool str(const char* key, WideString& value) = 0;
  virtual bool rgb(const char* key, ColorRGB& value) = 0;
  virtual bool argb(const char* key, ColorRGBA& value) = 0;
  virtual bool vec3(const char* key, Vec3& value) = 0;

  // A float32 that holds a magnitude whose sign the file keeps in a later bool
  // (an animation's speed and its reverse flag): stored as f32 and bool. A
  // description may give a negative number for the pair.
  virtual bool magnitude(const char* key, float& value) { return f32(key, value); }
  virtual bool signOf(const char* key, const char* magnitudeKey, bool& negative) {
    static_cast<void>(magnitudeKey);
    return boolean(key, negative);
  }
  // A float32 angle that the file holds in radians; descriptions and
  // listings give it in degrees, as every other angle a user sees is.
  virtual bool radians(const char* key, float& value) { return f32(key, value); }
  // A string that names an object of a ref field given before it; a
  // description may leave it out to take that object's name.
  virtual bool nameOf(const char* key, const char* refKey, WideString& value) {
    static_cast<void>(refKey);
    return str(key, value);
  }

  // A number stored as one byte in steps (ByteScale); the value comes and goes
  // as the number, the byte only in the payload. By default the byte goes
  // through u8().
  virtual bool scaled(const char* key, float& value, const ByteScale& scale);
  // A uint16 whose bit i tells whether the field entryKeys[i] (one of 16) is
  // stored further on; the class sets exactly the bits of the entries that
  // are not 0. A description leaves the mask out and gives the entries: the
  // builder works it out from them. By default it is a plain u16().
  virtual bool presenceMask(const char* key, const char* const (&entryKeys)[16], uint16_t& mask) {
    static_cast<void>(entryKeys);
    return u16(key, mask);
  }
  // Told by a class that the value just brought in for `key` lies outside
  // what the class takes (`rule` says what it takes); the class has kept its
  // current value. kwm-pack's builder refuses the description there; the
  // reader and the listing pass over it, so a file's bad field keeps the
  // default.
  virtual void refuse(const char* key, const char* rule) {
    static_cast<void>(key);
    static_cast<void>(rule);
  }

  // A ref. `object` is the object named now (null for none). Incoming: the
  // index in the source comes back, and the reader sets `object` to what the
  // index names in the table (null for none or an index not to be followed;
  // the class checks the class it needs); the builder and the dump set it to
  // null. Writing: the written index of `object` comes back (0 when it is not
  // written yet).
  virtual int32_t ref(const char* key, RefClass what, RefUse use, WorldObject*& object) = 0;
  // The table refs are read against: the reader's, null for every other
  // visitor. A class adopts the objects of an adopting ref through it.
  virtual ObjectRefs* table() { return nullptr; }

  // An int32 count and that many entries of at least minEntryBytes each.
  virtual bool list(const char* key, uint32_t& count, std::size_t minEntryBytes) = 0;
  virtual void element(uint32_t index) = 0;
  virtual void endList() = 0;

  // Whole arrays in their own encodings; each replaces the vector.
  virtual bool ints(const char* key, std::vector<int32_t>& value) = 0;
  virtual bool floats(const char* key, std::vector<float>& value) = 0;
  virtual bool vec2s(const char* key, std::vector<Float2>& value) = 0;
  virtual bool vec3s(const char* key, std::vector<Float4>& value) = 0;
  virtual bool vec4s(const char* key, std::vector<Float4>& value) = 0;
  virtual bool rgbs(const char* key, std::vector<ColorRGB>& value) = 0;

 protected:
  explicit PayloadFields(bool incoming) : incoming_(incoming) {}
  ~PayloadFields() = default;

 private:
  bool incoming_;
};

// The engine's two visitors over an object's list: read a payload into it
// (false when the payload ended early or was malformed; the fields read until
// then stand), and write its current values.
bool readFields(WorldObject& object, PayloadReader& in, ObjectRefs& refs);
void writeFields(const WorldObject& object, PayloadWriter& out, const RefNumbering& refs);

}  // namespace kwm::scene
