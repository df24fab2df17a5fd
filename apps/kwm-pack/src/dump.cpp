/*
 * Turns the bytes of a world container into a readable text listing. dumpWorld checks the header,
 * inflates or copies the body, then walks its records in order until the end record, which closes
 * the listing. One reader per record is shared by two listers: DumpFields, driven by the engine
 * object's own visitFields, and Dumper, driven by visitPayload where the first does not apply.
 * Both append to the same stream as they read, and both leave a bad payload by throwing Cut. The
 * record loop catches it and decides whether the listing goes on or the file is refused.
 */
#include <zlib.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "codec/payload_reader.h"
#include "loader/container.h"
#include "loader/world_record.h"
#include "pack.h"
#include "pack_internal.h"
#include "payload_schema.h"
#include "scene/payload_fields.h"

namespace kwm::pack {

namespace {

// Thrown inside a payload: the reader ran out or refused a count.
struct Cut {};

// "%g" keeps six significant digits, so 0.1f shows as 0.1 but 16777216 as 1.67772e+07: the text is
// for reading, not for restoring the exact value.
std::string fmt(float f) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", static_cast<double>(f));
  return b;
}
// The mask drops the top byte of the file word, so the text has six digits whatever that byte
// holds.
std::string fmt(const ColorRGB& c) {
  char b[16];
  std::snprintf(b, sizeof b, "#%06X", c.toFileWord() & 0xFFFFFFu);
  return b;
}
// A string as a description writes it, so that a text of several lines stays
// on its field's line: quotes, backslashes and control characters escaped.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char b[8];
          std::snprintf(b, sizeof b, "\\u%04X", static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += b;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}
// Writes the first n components; x and y are written even for a smaller n, so n is meant to be 2,
// 3 or 4.
std::string fmt(const Float4& v, int n) {
  std::string s = "[" + fmt(v.x) + ", " + fmt(v.y);
  if (n > 2) s += ", " + fmt(v.z);
  if (n > 3) s += ", " + fmt(v.w);
  return s + "]";
}

// Lists a payload of payload_schema.h with the same field names the
// descriptions use.
class Dumper {
 public:
  // Keeps references to the reader and the stream, so both must outlive the Dumper, and a nested
  // Dumper moves the same read position on.
  Dumper(PayloadReader& in, std::ostringstream& out, std::string indent)
      : in_(in), out_(out), indent_(std::move(indent)) {}

  // The unnamed argument, here and in the methods below, is ignored: what is shown and returned
  // comes from the payload.
  float f32(const char* key, float) {
    float f = 0;
    check(in_.readFloat32(f));
    line(key, fmt(f));
    return f;
  }
  int u8(const char* key, int) {
    uint8_t v = 0;
    check(in_.readUint8(v));
    line(key, std::to_string(v));
    return v;
  }
  int32_t i32(const char* key, int32_t) {
    int32_t v = 0;
    check(in_.readInt32(v));
    line(key, std::to_string(v));
    return v;
  }
  bool boolean(const char* key, bool) {
    bool b = false;
    check(in_.readBool(b));
    line(key, b ? "true" : "false");
    return b;
  }
  int32_t ref(const char* key, RefClass) {
    int32_t r = 0;
    check(in_.readRef(r));
    // Reference 0 means no object; other numbers take the "#n" form that dumpWorld puts at the
    // head of a record, so they can be searched for.
    line(key, r ? "#" + std::to_string(r) : "none");
    return r;
  }
  uint32_t refList(const char* key, RefClass) {
    // The argument is the least number of bytes an entry can take, given to the reader along with
    // the count; a count it refuses ends the payload through Cut.
    const uint32_t n = count(4);
    std::string s = "[";
    for (uint32_t i = 0; i < n; ++i) {
      int32_t r = 0;
      check(in_.readRef(r));
      s += (i ? ", #" : "#") + std::to_string(r);
    }
    line(key, s + "]");
    return n;
  }
  // The payload holds no count here, so n must come from the caller, and the values are shown
  // without the cut at kShown.
  void floatsFixed(const char* key, size_t n) {
    std::string s = "[";
    for (size_t i = 0; i < n; ++i) {
      float f = 0;
      check(in_.readFloat32(f));
      s += (i ? ", " : "") + fmt(f);
    }
    line(key, s + "]");
  }
  uint32_t floats(const char* key) { return floatsKeys(key, 0); }
  uint32_t floatsKeys(const char* key, uint32_t) {
    std::vector<float> v;
    check(in_.readFloatArray(v));
    return listed(key, v, [](float f) { return fmt(f); });
  }
  uint32_t vec2sKeys(const char* key, uint32_t) {
    std::vector<Float2> v;
    check(in_.readVec2Array(v));
    return listed(key, v, [](const Float2& f) { return fmt(Float4{f.x, f.y, 0, 0}, 2); });
  }
  uint32_t vec3s(const char* key) { return vec3sKeys(key, 0); }
  uint32_t vec3sKeys(const char* key, uint32_t) {
    std::vector<Float4> v;
    check(in_.readVec3Array(v));
    return listed(key, v, [](const Float4& f) { return fmt(f, 3); });
  }
  uint32_t vec4s(const char* key) { return vec4sKeys(key, 0); }
  uint32_t vec4sKeys(const char* key, uint32_t) {
    std::vector<Float4> v;
    check(in_.readVec4Array(v));
    return listed(key, v, [](const Float4& f) { return fmt(f, 4); });
  }
  uint32_t rgbsKeys(const char* key, uint32_t) {
    std::vector<ColorRGB> v;
    check(in_.readRgbArray(v));
    return listed(key, v, [](const ColorRGB& c) { return fmt(c); });
  }
  uint32_t ints(const char* key) {
    std::vector<int32_t> v;
    check(in_.readIntArray(v));
    return listed(key, v, [](int32_t i) { return std::to_string(i); });
  }
  // Entries follow one another without a length of their own, so the callback must read exactly
  // one entry or the next starts at the wrong byte. With an indent of two spaces the "[0]" line
  // stands at four and the entry's fields at six.
  template <class F>
  void list(const char* key, F each) {
    const uint32_t n = count(1);
    line(key, std::to_string(n) + " entries");
    for (uint32_t i = 0; i < n; ++i) {
      out_ << indent_ << "  [" << i << "]\n";
      Dumper e(in_, out_, indent_ + "    ");
      each(e);
    }
  }
  void faces(const char* key, bool withNormals, bool withUvs) {
    const uint32_t n = count(3);
    std::string s;
    // Numbers per face: 3, 6 or 9. With normals and uvs it is 3 * (1 + 1 + 1) = 9, and the
    // separators below give "(0 1 2 / 3 4 5 / 6 7 8)", a slash before k = 3 and k = 6.
    const int per = 3 * (1 + (withNormals ? 1 : 0) + (withUvs ? 1 : 0));
    for (uint32_t f = 0; f < n; ++f) {
      std::string face = "(";
      for (int k = 0; k < per; ++k) {
        uint32_t v = 0;
        check(in_.readVarint(v));
        face += (k ? (k % 3 ? " " : " / ") : "") + std::to_string(v);
      }
      // Faces past the first kShown are still read above, since the reader has to get past them to
      // reach the next field; they are just left out of the text.
      if (f < kShown) s += (f ? ", " : "") + face + ")";
    }
    if (n > kShown) s += ", ...";
    line(key, std::to_string(n) + " faces " + s);
  }
  void varintPairs(const char* key, bool withWeight) {
    const uint32_t n = count(2);
    std::string s = "[";
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t a = 0, b = 0;
      check(in_.readVarint(a));
      check(in_.readVarint(b));
      // A pair shows as "3-7", or as "3-7:0.5" when a weight follows it.
      std::string e = std::to_string(a) + "-" + std::to_string(b);
      if (withWeight) {
        float w = 0;
        check(in_.readFloat32(w));
        e += ":" + fmt(w);
      }
      if (i < kShown) s += (i ? ", " : "") + e;
    }
    if (n > kShown) s += ", ...";
    line(key, s + "]");
  }

 private:
  static constexpr uint32_t kShown = 8;

  // Throwing lets a failed read leave nested lists and the visitor at once, without a test after
  // each call. Lines already written stay in the output.
  void check(bool ok) {
    if (!ok) throw Cut{};
  }
  uint32_t count(size_t minBytes) {
    uint32_t n = 0;
    check(in_.readCount(n, minBytes));
    return n;
  }
  // The full size goes first because the values stop at kShown: nine values give "9 [", eight of
  // them, then ", ...]".
  template <class T, class F>
  uint32_t listed(const char* key, const std::vector<T>& v, F show) {
    std::string s = std::to_string(v.size()) + " [";
    for (size_t i = 0; i < v.size() && i < kShown; ++i) s += (i ? ", " : "") + show(v[i]);
    if (v.size() > kShown) s += ", ...";
    line(key, s + "]");
    return static_cast<uint32_t>(v.size());
  }
  void line(const char* key, const std::string& value) { out_ << indent_ << key << ": " << value << "\n"; }

  PayloadReader& in_;
  std::ostringstream& out_;
  std::string indent_;
};

// Lists a payload by walking the engine's field list of its class, with the
// same keys the descriptions use. A list of values is shown on one line, a
// list of objects entry by entry.
class DumpFields final : public scene::PayloadFields {
 public:
  // The callbacks also store what they read in the visited object's fields, so later steps of
  // visitFields see the payload's values and not the defaults.
  DumpFields(PayloadReader& in, std::ostringstream& out) : PayloadFields(true), in_(in), out_(out) {}

  // Each value is read before it is shown.
  bool u8(const char* key, uint8_t& v) override {
    check(in_.readUint8(v));
    return show(key, std::to_string(v));
  }
  bool u16(const char* key, uint16_t& v) override {
    check(in_.readUint16(v));
    return show(key, std::to_string(v));
  }
  bool scaled(const char* key, float& v, const scene::ByteScale& scale) override {
    uint8_t b = 0;
    check(in_.readUint8(b));
    // The payload holds a single byte; both the field and the listing get the decoded value.
    v = scale.decode(b);
    return show(key, fmt(v));
  }
  bool presenceMask(const char* key, const char* const (&)[16], uint16_t& mask) override {
    check(in_.readUint16(mask));
    char b[16];
    // Shown as raw bits, the names being ignored: bits 0 and 2 give 0x0005.
    std::snprintf(b, sizeof b, "0x%04X", mask);
    return show(key, b);
  }
  bool boolean(const char* key, bool& v) override {
    check(in_.readBool(v));
    return show(key, v ? "true" : "false");
  }
  bool i32(const char* key, int32_t& v) override {
    check(in_.readInt32(v));
    return show(key, std::to_string(v));
  }
  bool f32(const char* key, float& v) override {
    check(in_.readFloat32(v));
    return show(key, fmt(v));
  }
  // In degrees, as descriptions give it.
  bool radians(const char* key, float& v) override {
    check(in_.readFloat32(v));
    // Only the text is converted: a field of 1.5708 shows as about 90 while v stays in radians.
    return show(key, fmt(static_cast<float>(v / kRadiansPerDegree)));
  }
  bool str(const char* key, WideString& v) override {
    check(in_.readString(v));
    return show(key, quoted(v.toUtf8()));
  }
  bool rgb(const char* key, ColorRGB& v) override {
    check(in_.readRgb(v));
    return show(key, fmt(v));
  }
  bool argb(const char* key, ColorRGBA& v) override {
    check(in_.readArgb(v));
    char b[16];
    std::snprintf(b, sizeof b, "#%08X", v.toFileWord());
    return show(key, b);
  }
  bool vec3(const char* key, Vec3& v) override {
    check(in_.readVec3(v));
    return show(key, fmt(Float4{v.x, v.y, v.z, 0}, 3));
  }
  int32_t ref(const char* key, scene::RefClass, scene::RefUse, scene::WorldObject*& object) override {
    // No objects are linked while listing, so the pointer is cleared and the number alone is
    // returned.
    object = nullptr;
    int32_t r = 0;
    check(in_.readRef(r));
    show(key, r ? "#" + std::to_string(r) : "none");
    return r;
  }
  bool list(const char* key, uint32_t& count, std::size_t minEntryBytes) override {
    check(in_.readCount(count, minEntryBytes));
    // Nothing is written yet, because at this point it is unknown whether values or objects
    // follow. The first keyed value inside the list settles that in show; a list that ends without
    // one is written by endList.
    lists_.push_back({key, count, indent_, {}, false, 0, false});
    return true;
  }
  void element(uint32_t index) override {
    List& l = lists_.back();
    l.index = index;
    // Makes the next keyed value write this entry's "[i]" line first; an entry without one gets no
    // heading.
    l.headed = false;
  }
  void endList() override {
    // Moved out before the pop, which destroys the stacked element.
    List l = std::move(lists_.back());
    lists_.pop_back();
    indent_ = l.indent;
    // A list of objects has been written as it was read. What is left is a list of plain values,
    // or an empty list of either sort, which shows as "[]".
    if (l.entries) return;
    std::string s = "[";
    for (size_t i = 0; i < l.values.size(); ++i) s += (i ? ", " : "") + l.values[i];
    line(l.key, s + "]");
  }
  bool ints(const char* key, std::vector<int32_t>& v) override {
    check(in_.readIntArray(v));
    return listed(key, v, [](int32_t i) { return std::to_string(i); });
  }
  bool floats(const char* key, std::vector<float>& v) override {
    check(in_.readFloatArray(v));
    return listed(key, v, [](float f) { return fmt(f); });
  }
  bool vec2s(const char* key, std::vector<Float2>& v) override {
    check(in_.readVec2Array(v));
    return listed(key, v, [](const Float2& f) { return fmt(Float4{f.x, f.y, 0, 0}, 2); });
  }
  bool vec3s(const char* key, std::vector<Float4>& v) override {
    check(in_.readVec3Array(v));
    return listed(key, v, [](const Float4& f) { return fmt(f, 3); });
  }
  bool vec4s(const char* key, std::vector<Float4>& v) override {
    check(in_.readVec4Array(v));
    return listed(key, v, [](const Float4& f) { return fmt(f, 4); });
  }
  bool rgbs(const char* key, std::vector<ColorRGB>& v) override {
    check(in_.readRgbArray(v));
    return listed(key, v, [](const ColorRGB& c) { return fmt(c); });
  }

 private:
  static constexpr size_t kShown = 8;

  // State of one open list; lists_ holds them innermost last. The key is kept as a pointer and
  // used again when the list ends, so its text must live until then.
  struct List {
    const char* key;
    uint32_t count;
    std::string indent;               // of the list's own line
    std::vector<std::string> values;  // a list of values, shown at its end
    bool entries;                     // a list of objects, shown entry by entry
    uint32_t index;
    bool headed;  // the current entry's "[i]" is out
  };

  static void check(bool ok) {
    if (!ok) throw Cut{};
  }
  // A value without a key inside a list is an element and is held back for endList. A keyed one
  // belongs to an object entry: the list's heading is written once, the "[i]" line once per entry,
  // and the value four spaces deeper than the list. Outside a list the value is written directly.
  bool show(const char* key, const std::string& value) {
    if (!key && !lists_.empty()) {
      lists_.back().values.push_back(value);
      return true;
    }
    if (!lists_.empty()) {
      List& l = lists_.back();
      if (!l.entries) {
        l.entries = true;
        out_ << l.indent << l.key << ": " << l.count << " entries\n";
      }
      if (!l.headed) {
        out_ << l.indent << "  [" << l.index << "]\n";
        l.headed = true;
      }
      indent_ = l.indent + "    ";
    }
    line(key, value);
    return true;
  }
  // Ends in show rather than line, so that an array that is a field of a list entry still brings
  // out the entry's heading.
  template <class T, class F>
  bool listed(const char* key, const std::vector<T>& v, F shown) {
    std::string s = std::to_string(v.size()) + " [";
    for (size_t i = 0; i < v.size() && i < kShown; ++i) s += (i ? ", " : "") + shown(v[i]);
    if (v.size() > kShown) s += ", ...";
    return show(key, s + "]");
  }
  void line(const char* key, const std::string& value) { out_ << indent_ << key << ": " << value << "\n"; }

  PayloadReader& in_;
  std::ostringstream& out_;
  std::string indent_ = "  ";
  std::vector<List> lists_;
};

PackError badAt(size_t offset, const std::string& where, const std::string& what) {
  return PackError(kExitDataError, where + " offset " + std::to_string(offset) + ": " + what);
}

// Appends the inflated bytes to out and succeeds only if the stream reaches its proper end. Input
// that stops early makes inflate return something other than Z_OK, which ends the loop; failedAt
// then tells how many input bytes had been consumed.
bool inflateAll(const uint8_t* data, size_t size, std::vector<uint8_t>& out, size_t& failedAt) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  uint8_t buffer[16384];
  int r = Z_OK;
  while (r == Z_OK) {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    r = inflate(&z, Z_NO_FLUSH);
    // The bytes produced are the buffer less what is still free: with 16000 of 16384 free, 384 are
    // appended.
    out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
    if (r == Z_BUF_ERROR && z.avail_in == 0) break;
  }
  failedAt = z.total_in;
  inflateEnd(&z);
  return r == Z_STREAM_END;
}

}  // namespace

std::string dumpWorld(const std::vector<uint8_t>& file) {
  std::ostringstream out;
  // The size is tested first because std::equal takes no end for the file and would read past a
  // shorter one.
  if (file.size() < loader::kContainerHeaderSize ||
      !std::equal(loader::kContainerMagic.begin(), loader::kContainerMagic.end(), file.begin()))
    throw badAt(0, "file", "not a world container (no KWM22 header)");
  const uint8_t flag = file[loader::kContainerMagic.size()];
  if (flag > 1)
    throw badAt(loader::kContainerMagic.size(), "file", "unknown compression flag " + std::to_string(flag));
  std::vector<uint8_t> body;
  const char* where = "file";
  // Added to body positions in the listing and in errors. For a plain body it turns them into file
  // offsets; for a compressed one it is set to 0 below, as inflated bytes have no place in the
  // file.
  size_t base = loader::kContainerHeaderSize;
  if (flag == 1) {
    size_t failedAt = 0;
    // base is still the header size here, so this error points into the compressed file.
    if (!inflateAll(file.data() + base, file.size() - base, body, failedAt))
      throw badAt(base + failedAt, "file", "the compressed body is damaged or cut short");
    where = "body";
    base = 0;
    out << "container: compressed, " << file.size() << " bytes, body " << body.size() << " bytes\n";
  } else {
    body.assign(file.begin() + static_cast<std::ptrdiff_t>(base), file.end());
    out << "container: plain, " << file.size() << " bytes\n";
  }
  if (flag == 1) out << "(offsets below are into the inflated body)\n";

  size_t p = 0;
  int32_t index = 0;
  // Left only by the end record's return or by an error. The bytes of a record's header are
  // checked to exist before they are read, so a file cut at such a point is refused with its
  // offset.
  for (;;) {
    const size_t start = p;
    if (p >= body.size()) throw badAt(base + p, where, "the end record is missing");
    // The leading byte is passed over, as the module's reader does.
    if (p + 2 > body.size()) throw badAt(base + p, where, "record header cut short");
    const uint8_t tag = body[p + 1];
    p += 2;
    std::u16string name;
    for (;;) {
      if (p + 2 > body.size()) throw badAt(base + p, where, "record name cut short");
      // Names are UTF-16, low byte first: 0x41 0x00 is "A". A zero unit ends the name and is not
      // kept.
      const char16_t u = static_cast<char16_t>(body[p] | (body[p + 1] << 8));
      p += 2;
      if (u == 0) break;
      name.push_back(u);
    }
    if (p + 4 > body.size()) throw badAt(base + p, where, "payload length cut short");
    // Low byte first: 10 02 00 00 in hex is 0x210, or 528. The top byte is made unsigned before
    // its shift, as 0x80 or more shifted by 24 does not fit an int.
    const uint32_t length = static_cast<uint32_t>(body[p] | (body[p + 1] << 8) | (body[p + 2] << 16)) |
                            (static_cast<uint32_t>(body[p + 3]) << 24);
    p += 4;
    // p is at most body.size() after the check above, so the subtraction cannot wrap.
    if (length > body.size() - p)
      throw badAt(base + p - 4, where, "payload length " + std::to_string(length) + " runs past the end");
    std::span<const uint8_t> payload(body.data() + p, length);
    PayloadReader in(payload);
    const auto kind = static_cast<scene::ObjectKind>(tag);
    const std::string utf8Name = WideString(name).toUtf8();
    if (tag == loader::kEndRecordTag) {
      out << "@" << base + start << " end record, " << length << " bytes\n";
      loader::WorldRecord r;
      // Stricter than for other records: an end record that stops early is refused.
      if (!r.read(in)) throw badAt(base + p, where, "the world record is cut short");
      auto refs = [](const std::vector<int32_t>& v) {
        std::string s = "[";
        for (size_t i = 0; i < v.size(); ++i) s += (i ? ", #" : "#") + std::to_string(v[i]);
        return s + "]";
      };
      // A root or camera of 0 is none, as every other reference shows it.
      auto one = [](int32_t v) { return v ? "#" + std::to_string(v) : std::string("none"); };
      out << "  images: " << refs(r.images) << "\n  materials: " << refs(r.materials)
          << "\n  background: " << one(r.backgroundRoot) << "\n  scene: " << one(r.sceneRoot)
          << "\n  animations: " << refs(r.animations) << "\n  camera: " << one(r.camera)
          << "\n  maxFrameRate: " << fmt(r.maxFrameRate) << "\n  rendererFeatures: " << r.rendererFeatures
          << "\n  texts: " << r.texts.size() << "\n";
      p += length;
      // Bytes behind the end record are reported, not treated as an error.
      if (p != body.size()) out << "(" << body.size() - p << " bytes after the end record)\n";
      return out.str();
    }
    // Counted after the end record is ruled out, so the first object is #1 and 0 stays free to
    // mean none.
    ++index;
    const char* cls = classOfKind(kind);
    out << "#" << index << " @" << base + start << " tag " << int(tag) << " " << (cls ? cls : "(no class)")
        << " \"" << utf8Name << "\", " << length << " bytes\n";
    Dumper d(in, out, "  ");
    try {
      std::unique_ptr<scene::WorldObject> fresh;
      // The engine's field list comes first; when the kind has none or no object can be created,
      // visitPayload is tried instead.
      if (hasFieldList(kind) && (fresh = engineClasses().create(kind, {}, nullptr))) {
        DumpFields f(in, out);
        fresh->visitFields(f);
      } else if (!visitPayload(d, kind)) {
        const scene::KindInfo* info = scene::kindInfo(kind);
        // A kind known to have a class is noted and passed over; any other tag is refused, at
        // start + 1, where the tag byte lies.
        if (!info || !info->hasClass)
          throw badAt(base + start + 1, where, "tag " + std::to_string(tag) + " is no record class");
        out << "  (fields of this class are not listed)\n";
        in = PayloadReader();
      }
    } catch (const Cut&) {
      // The module keeps an object whose payload stops early, with the fields
      // after the cut at their defaults; only a malformed payload is refused.
      if (in.endedShort()) {
        out << "  (the payload ends here; the fields after keep their defaults)\n";
        // The continue skips the step at the loop's end, so the position is moved on here.
        p += length;
        continue;
      }
      // length less the remaining bytes is how far the reader got: 40 with 12 left points 28 bytes
      // into the payload.
      throw badAt(base + p + (length - in.remaining()), where,
                  "record #" + std::to_string(index) + " \"" + utf8Name + "\": its payload is malformed");
    }
    if (in.remaining() != 0) out << "  (" << in.remaining() << " bytes not listed)\n";
    // Moves by the stated length, not by what was read, so unlisted bytes do not shift the next
    // record.
    p += length;
  }
}

}  // namespace kwm::pack
