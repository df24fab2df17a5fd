/*
 * Turns a JSON scene description into the bytes of a world container, lists the classes' default
 * fields and makes the streamed animation files. Packer registers the objects, validates them in a
 * first pass that notes who refers to whom, orders targets before their users, then builds each
 * payload again with the final record indices and has the engine's class read it back. JsonFields
 * builds payloads by walking the engine's field list; JsonBuilder does so for meshes and channels.
 * Both write as they read, so the order of calls is the order of the bytes, and both resolve refs
 * through Packer.
 */
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "images/register.h"
#include "loader/animation_stream_format.h"
#include "loader/container.h"
#include "loader/object_table.h"
#include "loader/record_factory.h"
#include "loader/world_record.h"
#include "pack.h"
#include "pack_internal.h"
#include "payload_schema.h"
#include "scene/channel.h"
#include "scene/object_factory.h"
#include "scene/payload_fields.h"
#include "scene/tree_depth.h"
#include "scene/world.h"

namespace kwm::pack {

using nlohmann::json;
using K = scene::ObjectKind;

namespace {

// One row ties a description's class name to the engine's kind, and serves lookups in both
// directions.
struct ClassName {
  const char* name;
  K kind;
};

// A class can be described only if it has a row here. The order of the rows is also the order in
// which describedClasses and the field table list the classes.
constexpr ClassName kClasses[] = {
    {"camera", K::camera},
    {"light", K::light},
    {"mesh", K::triangleMesh},
    {"subdivisionSurface", K::subdivisionSurface},
    {"sphere", K::spherePrimitive},
    {"box", K::boxPrimitive},
    {"material", K::material},
    {"imageUrl", K::imageUrl},
    {"imageCapture", K::imageCapture},
    {"imagePlasma", K::imagePlasma},
    {"imageText", K::imageText},
    {"videoUrl", K::videoUrl},
    {"animation", K::animation},
    {"animationUrl", K::animationUrl},
    {"scaleChannel", K::scaleChannel},
    {"positionChannel", K::positionChannel},
    {"zoomChannel", K::zoomChannel},
    {"lightColorChannel", K::lightColorChannel},
    {"brightnessChannel", K::brightnessChannel},
    {"beamWidthChannel", K::beamWidthChannel},
    {"vertexChannel33", K::vertexChannel33},
    {"vertexChannel34", K::vertexChannel34},
    {"vertexChannel35", K::vertexChannel35},
    {"diffuseChannel", K::diffuseChannel},
    {"opacityChannel", K::opacityChannel},
    {"ambientChannel", K::ambientChannel},
    {"shininessChannel", K::shininessChannel},
    {"specularChannel", K::specularChannel},
    {"orientationChannel", K::orientationChannel},
    {"lightColorHsvChannel", K::lightColorHsvChannel},
    {"diffuseHsvChannel", K::diffuseHsvChannel},
    {"ambientHsvChannel", K::ambientHsvChannel},
    {"specularHsvChannel", K::specularHsvChannel},
    {"ambientLight", K::ambientLight},
    {"visibilityChannel", K::visibilityChannel},
    {"textureOffsetChannel", K::textureOffsetChannel},
    {"textureScaleChannel", K::textureScaleChannel},
    {"textureAngleChannel", K::textureAngleChannel},
    {"vertexChannel51", K::vertexChannel51},
    {"selfIlluminationChannel", K::selfIlluminationChannel},
    {"bumpStrengthChannel", K::bumpStrengthChannel},
    {"shininessStrengthChannel", K::shininessStrengthChannel},
    {"meshInstance", K::meshInstance},
    {"transform", K::generalTransform},
    {"lodTransform", K::lodTransform},
    {"clipart", K::clipart},
    {"label", K::label},
    {"fog", K::fog},
    {"userDefinedNode", K::userDefinedNode},
    {"shadowPlane", K::shadowPlane},
    {"imageShadowMap", K::imageShadowMap},
    {"billboardTransform", K::billboardTransform},
    {"pathChannel", K::pathChannel},
    {"pathRotationChannel", K::pathRotationChannel},
};

// Kinds whose record indices go into the world record's image list. An image kind left out here
// would still get its record but not its entry in that list.
bool isImageKind(K k) {
  return k == K::imageUrl || k == K::imageCapture || k == K::imageShadowMap || k == K::imagePlasma ||
         k == K::imageText || k == K::videoUrl;
}
bool isChannelKind(K k) {
  // The test leans on the numbers of the enum: 27 to 54 count as channels except ambientLight, and
  // the two path channels are named one by one. Renumbering ObjectKind would silently change which
  // builder a class gets and which objects must belong to an animation.
  const auto n = static_cast<int32_t>(k);
  return (n >= 27 && n <= 54 && k != K::ambientLight) || k == K::pathChannel || k == K::pathRotationChannel;
}
bool isNodeKind(K k) {
  // A kind the engine has no information on counts as no node.
  const scene::KindInfo* info = scene::kindInfo(k);
  return info && info->isNode;
}

// One object of the description.
struct Described {
  // Also the key of byKey_, so it must be unique among all objects. The made-up form is "#"
  // followed by the object's JSON path.
  std::string key;   // its name, or a made-up key for an unnamed inline object
  std::string name;  // as written into the record
  K kind = K::none;
  // Points into the caller's JSON, which must stay alive and unmoved while the packer works. The
  // address also identifies an inline object in byObject_.
  const json* object = nullptr;
  std::string path;
  std::vector<size_t> deps;  // objects its refs name
  // Runs parallel to deps: depPaths[k] is the JSON path at which deps[k] was named, so that a
  // cycle can be reported at the very ref that closes it.
  std::vector<std::string> depPaths;
  int32_t index = 0;  // record index once ordered
  int nesting = 0;    // objects it is held inside, inline
};

}  // namespace

// Compares exactly, case included, so "Mesh" is not found.
std::optional<K> kindOfClass(const std::string& name) {
  for (const ClassName& c : kClasses)
    if (name == c.name) return c.kind;
  return std::nullopt;
}

// Null for a kind without a row. Packer turns the result into a string untested, which holds
// because each kind it stores came out of kindOfClass.
const char* classOfKind(K kind) {
  for (const ClassName& c : kClasses)
    if (c.kind == kind) return c.name;
  return nullptr;
}

std::vector<std::string> describedClasses() {
  std::vector<std::string> out;
  for (const ClassName& c : kClasses) out.emplace_back(c.name);
  return out;
}

const scene::ObjectFactory& engineClasses() {
  // A static local is initialised once, even when threads race for it, so the classes are
  // registered a single time however often this is called.
  static const bool registered = [] {
    loader::registerRecordClasses();
    images::registerImageClasses();
    return true;
  }();
  static_cast<void>(registered);
  return scene::objectFactory();
}

// Chooses the builder: true sends a class through JsonFields and the engine's own visitFields,
// false through JsonBuilder and visitPayload. It also decides which classes the field table shows.
bool hasFieldList(K kind) {
  return kind != K::triangleMesh && kind != K::subdivisionSurface && !isChannelKind(kind);
}

namespace {

// Returns the exception instead of throwing it, so that call sites read "throw bad(...)" and the
// compiler sees that control ends there.
PackError bad(const std::string& path, const std::string& what) {
  return PackError(kExitDataError, path + ": " + what);
}

std::string typeName(const json& j) { return j.type_name(); }

// Writes one payload from a JSON object; refs go through `resolve`.
class JsonBuilder {
 public:
  using Resolver =
      std::function<int32_t(const json& value, RefClass what, const std::string& path, bool adopt)>;

  // How many entries of each vertex list have been written so far, against which later indices are
  // checked. The counts start at 0, so the lists must come before the faces and pairs that index
  // them; otherwise every index would be refused.
  struct Counts {
    uint32_t positions = 0, normals = 0, uvs = 0;
  };

  // The object, the writer and the resolver are held by reference and must outlive the builder. An
  // element of a list passes its parent's counts on, so that indices inside the element are still
  // checked against the whole mesh's vertices.
  JsonBuilder(const json& object, std::string path, PayloadWriter& out, const Resolver& resolve,
              std::shared_ptr<Counts> counts = nullptr)
      : j_(object),
        path_(std::move(path)),
        out_(out),
        resolve_(resolve),
        counts_(counts ? std::move(counts) : std::make_shared<Counts>()) {
    if (!j_.is_object()) throw bad(path_, "expected an object, found " + typeName(j_));
  }

  // Every key of the object that no field took, other than "class" and "name".
  void checkAllUsed() const {
    // Makes sense only after the last field has been asked for: a key counts as known once take()
    // has been called with it, so an earlier check would refuse good keys.
    for (auto it = j_.begin(); it != j_.end(); ++it) {
      const std::string& k = it.key();
      if (k == "class" || k == "name" || used_.count(k)) continue;
      throw bad(at(k), "unknown field for this class");
    }
  }

  // Like the other writers here, it writes a value whether the key is given or not. The payload
  // gets no keys, so a skipped write would shift every field after it. The value is returned for
  // the caller to branch on.
  float f32(const char* key, float def) {
    const json* v = take(key);
    if (!v) {
      out_.writeFloat32(def);
      return def;
    }
    const float f = number(*v, at(key));
    out_.writeFloat32(f);
    return f;
  }
  // A value outside the byte is refused instead of wrapped: 256 raises an error where the cast
  // alone would write 0.
  int u8(const char* key, int def) {
    const int64_t n = integer(key, def, 0, 255);
    out_.writeUint8(static_cast<uint8_t>(n));
    return static_cast<int>(n);
  }
  int32_t i32(const char* key, int32_t def) {
    const int64_t n = integer(key, def, INT32_MIN, INT32_MAX);
    out_.writeInt32(static_cast<int32_t>(n));
    return static_cast<int32_t>(n);
  }
  bool boolean(const char* key, bool def) {
    const json* v = take(key);
    bool b = def;
    if (v) {
      if (!v->is_boolean()) throw bad(at(key), "expected true or false, found " + typeName(*v));
      b = v->get<bool>();
    }
    out_.writeBool(b);
    return b;
  }
  // A missing key and an explicit null both write 0, which stands for no object. A single ref is
  // resolved with adopt false, so it does not make this object the owner of its target.
  int32_t ref(const char* key, RefClass what) {
    const json* v = take(key);
    const int32_t r = (v && !v->is_null()) ? resolve_(*v, what, at(key), false) : 0;
    out_.writeRef(r);
    return r;
  }
  // Writes the count, then one ref per entry. Unlike a single ref, an entry may not be null, as
  // lookup() refuses it.
  uint32_t refList(const char* key, RefClass what) {
    const json* v = take(key);
    if (!v) {
      out_.writeInt32(0);
      return 0;
    }
    const json& a = array(*v, at(key));
    out_.writeInt32(static_cast<int32_t>(a.size()));
    // Lists of nodes and of channels own what they name: the resolver then records this object as
    // the owner and refuses a second one. Entries of other lists may be shared.
    const bool adopt = what == RefClass::node || what == RefClass::channel;
    for (size_t i = 0; i < a.size(); ++i) out_.writeRef(resolve_(a[i], what, at(key, i), adopt));
    return static_cast<uint32_t>(a.size());
  }
  // Writes exactly n numbers with no count before them, since the reader knows the length.
  void floatsFixed(const char* key, size_t n) {
    const json* v = take(key);
    std::vector<float> f(n, 0.0f);
    if (!v) {
      // A step of 5 hits the diagonal of a 4 by 4 matrix: for n = 16 the ones land at 0, 5, 10 and
      // 15.
      for (size_t i = 0; i < n; i += 5) f[i] = 1.0f;  // identity by default
    } else {
      const json& a = array(*v, at(key));
      if (a.size() != n) throw bad(at(key), "expected " + std::to_string(n) + " numbers");
      for (size_t i = 0; i < n; ++i) f[i] = number(a[i], at(key, i));
    }
    for (float x : f) out_.writeFloat32(x);
  }
  uint32_t floats(const char* key) { return floatsKeys(key, kAny); }
  // keys is the number of entries the list must have, one per key time, or kAny for no check. A
  // list left out counts as 0 entries, so it passes only when there are no key times either.
  uint32_t floatsKeys(const char* key, uint32_t keys) {
    std::vector<float> f;
    if (const json* v = take(key)) {
      const json& a = array(*v, at(key), keys);
      for (size_t i = 0; i < a.size(); ++i) f.push_back(number(a[i], at(key, i)));
    } else {
      checkCount(key, 0, keys);
    }
    // Times must rise strictly: 0, 1, 1 is refused at times[2]. The comparison is made on floats,
    // so two times that differ only as doubles and round to the same float are refused as well.
    if (std::string(key) == "times")
      for (size_t i = 1; i < f.size(); ++i)
        if (!(f[i] > f[i - 1])) throw bad(at(key, i), "key times must ascend");
    out_.writeFloatArray(f);
    return static_cast<uint32_t>(f.size());
  }
  // tuples() fills a Float4 whatever the width, so only its first two components carry data here.
  uint32_t vec2sKeys(const char* key, uint32_t keys) {
    std::vector<Float2> f;
    for (const Float4& t : tuples(key, 2, keys)) f.push_back({t.x, t.y});
    out_.writeVec2Array(f);
    return static_cast<uint32_t>(f.size());
  }
  uint32_t vec3s(const char* key) { return vec3sKeys(key, kAny); }
  uint32_t vec3sKeys(const char* key, uint32_t keys) {
    const std::vector<Float4> f = tuples(key, 3, keys);
    const std::string k = key;
    // Remembered for faces() and varintPairs(), which refuse an index at or above these counts.
    if (k == "positions") counts_->positions = static_cast<uint32_t>(f.size());
    if (k == "normals") counts_->normals = static_cast<uint32_t>(f.size());
    if (k == "uvs") counts_->uvs = static_cast<uint32_t>(f.size());
    out_.writeVec3Array(f);
    return static_cast<uint32_t>(f.size());
  }
  uint32_t vec4s(const char* key) { return vec4sKeys(key, kAny); }
  uint32_t vec4sKeys(const char* key, uint32_t keys) {
    const std::vector<Float4> f = tuples(key, 4, keys);
    out_.writeVec4Array(f);
    return static_cast<uint32_t>(f.size());
  }
  // Colours go through color(), so entries may mix "#RRGGBB" strings and [r, g, b] arrays.
  uint32_t rgbsKeys(const char* key, uint32_t keys) {
    std::vector<ColorRGB> c;
    if (const json* v = take(key)) {
      const json& a = array(*v, at(key), keys);
      for (size_t i = 0; i < a.size(); ++i) c.push_back(color(a[i], at(key, i)));
    } else {
      checkCount(key, 0, keys);
    }
    out_.writeRgbArray(c);
    return static_cast<uint32_t>(c.size());
  }
  uint32_t ints(const char* key) {
    std::vector<int32_t> n;
    if (const json* v = take(key)) {
      const json& a = array(*v, at(key));
      for (size_t i = 0; i < a.size(); ++i) {
        if (!a[i].is_number_integer()) throw bad(at(key, i), "expected an integer");
        n.push_back(a[i].get<int32_t>());
      }
    }
    out_.writeIntArray(n);
    return static_cast<uint32_t>(n.size());
  }
  // Writes the count, then lets the callback write each element through a builder of its own that
  // shares this one's output. Each element is checked for unknown keys as soon as its callback
  // returns, so the callback has to ask for all of the element's fields.
  template <class F>
  void list(const char* key, F each) {
    const json* v = take(key);
    if (!v) {
      out_.writeInt32(0);
      return;
    }
    const json& a = array(*v, at(key));
    out_.writeInt32(static_cast<int32_t>(a.size()));
    for (size_t i = 0; i < a.size(); ++i) {
      JsonBuilder e(a[i], at(key, i), out_, resolve_, counts_);
      each(e);
      e.checkAllUsed();
    }
  }
  // Writes the number of triangles, then for each one its position indices, followed at once by
  // its normal and its uv indices where those are wanted. A missing "normalIndices" or "uvIndices"
  // reuses the position triple: the face [0, 1, 2] is then written as 0, 1, 2 again, but checked
  // against the number of normals or uvs.
  void faces(const char* key, bool withNormals, bool withUvs) {
    const json* v = take(key);
    // Stands in for a missing list and must be a named object, because the reference below is used
    // until the end of the method.
    const json empty = json::array();
    const json& a = v ? array(*v, at(key)) : empty;
    // Taken even when the caller wants no normals or uvs, which marks the keys as known to
    // checkAllUsed().
    const json* normals = take("normalIndices");
    const json* uvs = take("uvIndices");
    out_.writeInt32(static_cast<int32_t>(a.size()));
    for (size_t i = 0; i < a.size(); ++i) {
      // Given index lists run parallel to the faces. The array() calls below hold them to the same
      // length, so the access by i stays inside them.
      writeTriple(a[i], at(key, i), counts_->positions);
      if (withNormals)
        writeTriple(normals ? array(*normals, at("normalIndices"), a.size())[i] : a[i],
                    normals ? at("normalIndices", i) : at(key, i), counts_->normals);
      if (withUvs)
        writeTriple(uvs ? array(*uvs, at("uvIndices"), a.size())[i] : a[i],
                    uvs ? at("uvIndices", i) : at(key, i), counts_->uvs);
    }
  }
  // Writes the count, then two vertex indices per entry and, if asked for, a float weight. Both
  // indices must lie within the positions written before.
  void varintPairs(const char* key, bool withWeight) {
    const json* v = take(key);
    if (!v) {
      out_.writeInt32(0);
      return;
    }
    const json& a = array(*v, at(key));
    out_.writeInt32(static_cast<int32_t>(a.size()));
    // An entry must have exactly this many values, so a weight given where none is wanted is
    // refused rather than dropped.
    const size_t n = withWeight ? 3 : 2;
    for (size_t i = 0; i < a.size(); ++i) {
      const std::string p = at(key, i);
      const json& e = array(a[i], p, static_cast<uint32_t>(n));
      for (size_t c = 0; c < 2; ++c) out_.writeVarint(index(e[c], p, counts_->positions));
      if (withWeight) out_.writeFloat32(number(e[2], p + "[2]"));
    }
  }

 private:
  static constexpr uint32_t kAny = UINT32_MAX;

  std::string at(const std::string& key) const { return path_ + "." + key; }
  std::string at(const std::string& key, size_t i) const { return at(key) + "[" + std::to_string(i) + "]"; }

  // Every read of a field goes through here, so that used_ gathers the keys the class knows. The
  // result points into the description, and null means the key is absent; a key given as null
  // yields a pointer to that null value.
  const json* take(const char* key) {
    used_.insert(key);
    auto it = j_.find(key);
    return it == j_.end() ? nullptr : &*it;
  }
  // Called for lists that are left out, whose length array() cannot check. The message speaks of
  // key times because keys other than kAny comes from a channel's times.
  void checkCount(const char* key, size_t n, uint32_t keys) const {
    if (keys != kAny && n != keys)
      throw bad(at(key), "has " + std::to_string(n) + " values for " + std::to_string(keys) + " key times");
  }
  // Hands the same value back once it has been checked, so the result is as long-lived as the
  // description. With kAny any length passes.
  const json& array(const json& v, const std::string& path, uint32_t expect = kAny) const {
    if (!v.is_array()) throw bad(path, "expected an array, found " + typeName(v));
    if (expect != kAny && v.size() != expect)
      throw bad(path, "has " + std::to_string(v.size()) + " entries, expected " + std::to_string(expect));
    return v;
  }

 public:
  // Shared with the field-list builder below.
  static std::string shown(float f) {
    // "%g" gives at most six significant digits, for example -1.17549e-38, which is 12 characters
    // and well inside the buffer.
    char b[32];
    std::snprintf(b, sizeof b, "%g", static_cast<double>(f));
    return b;
  }
  // Takes integers as well as fractions. The bound lies a little below the largest float, about
  // 3.4028e38, so the narrowing at the end cannot overflow.
  static float number(const json& v, const std::string& path) {
    if (!v.is_number()) throw bad(path, "expected a number, found " + typeName(v));
    const double d = v.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > 3.4e38) throw bad(path, "number out of range");
    return static_cast<float>(d);
  }

 private:
  // The default is returned as it is, without a range check. A number written as 3.0 is a fraction
  // to the parser and is refused, even though its value is whole.
  int64_t integer(const char* key, int64_t def, int64_t lo, int64_t hi) {
    const json* v = take(key);
    if (!v) return def;
    if (!v->is_number_integer()) throw bad(at(key), "expected an integer, found " + typeName(*v));
    const int64_t n = v->get<int64_t>();
    if (n < lo || n > hi)
      throw bad(at(key), std::to_string(n) + " is outside " + std::to_string(lo) + ".." + std::to_string(hi));
    return n;
  }
  // n must be at most 4, the size of the buffer. Components beyond n stay 0.
  Float4 tuple(const json& v, const std::string& path, size_t n) const {
    const json& a = array(v, path, static_cast<uint32_t>(n));
    float c[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < n; ++i) c[i] = number(a[i], path + "[" + std::to_string(i) + "]");
    return Float4{c[0], c[1], c[2], c[3]};
  }
  // Reads a list of tuples for the vector writers, with the same rule for keys as floatsKeys: a
  // missing list is an empty one.
  std::vector<Float4> tuples(const char* key, size_t n, uint32_t keys) {
    std::vector<Float4> out;
    if (const json* v = take(key)) {
      const json& a = array(*v, at(key), keys);
      for (size_t i = 0; i < a.size(); ++i) out.push_back(tuple(a[i], at(key, i), n));
    } else {
      checkCount(key, 0, keys);
    }
    return out;
  }

 public:
  static ColorRGB color(const json& v, const std::string& path) {
    if (v.is_string()) {
      const std::string s = v.get<std::string>();
      // The digits are tested before the conversion because stoul would accept a sign or leading
      // blanks and would stop quietly at the first character that is no hex digit.
      if (s.size() == 7 && s[0] == '#' && std::all_of(s.begin() + 1, s.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c));
          })) {
        // For "#FF8000" the three bytes are 255, 128 and 0, which become 1, about 0.502 and 0.
        const unsigned long w = std::stoul(s.substr(1), nullptr, 16);
        return ColorRGB{static_cast<float>((w >> 16) & 255) / 255.0f,
                        static_cast<float>((w >> 8) & 255) / 255.0f, static_cast<float>(w & 255) / 255.0f};
      }
      throw bad(path, "expected a colour \"#RRGGBB\" or [r, g, b], found \"" + s + "\"");
    }
    if (!v.is_array() || v.size() != 3) throw bad(path, "expected a colour \"#RRGGBB\" or [r, g, b]");
    // Channels given as numbers are held to 0..1, so a colour written as [255, 128, 0] is refused,
    // not scaled.
    float c[3];
    for (size_t i = 0; i < 3; ++i) {
      c[i] = number(v[i], path + "[" + std::to_string(i) + "]");
      if (c[i] < 0.0f || c[i] > 1.0f)
        throw bad(path + "[" + std::to_string(i) + "]", "colour channel outside 0..1");
    }
    return ColorRGB{c[0], c[1], c[2]};
  }
  // "#AARRGGBB" or [r, g, b, a]; the three-channel forms are opaque.
  static ColorRGBA colorWithAlpha(const json& v, const std::string& path) {
    const char* expected = "expected a colour \"#AARRGGBB\", \"#RRGGBB\", [r, g, b, a] or [r, g, b]";
    if (v.is_string()) {
      const std::string s = v.get<std::string>();
      const bool hex = s.size() > 1 && s[0] == '#' && std::all_of(s.begin() + 1, s.end(), [](char c) {
                         return std::isxdigit(static_cast<unsigned char>(c));
                       });
      // Eight digits fill 32 bits exactly, with the alpha in front: "#80FF0000" is red at about
      // half opacity.
      if (hex && s.size() == 9)
        return ColorRGBA::fromFileWord(static_cast<uint32_t>(std::stoul(s.substr(1), nullptr, 16)));
      // A string that passes this has six hex digits and goes on to color() below, as does an
      // array of three.
      if (!hex || s.size() != 7) throw bad(path, std::string(expected) + ", found \"" + s + "\"");
    } else if (v.is_array() && v.size() == 4) {
      float c[4];
      for (size_t i = 0; i < 4; ++i) {
        c[i] = number(v[i], path + "[" + std::to_string(i) + "]");
        if (c[i] < 0.0f || c[i] > 1.0f)
          throw bad(path + "[" + std::to_string(i) + "]", "colour channel outside 0..1");
      }
      return ColorRGBA{c[0], c[1], c[2], c[3]};
    } else if (!v.is_array() || v.size() != 3) {
      throw bad(path, expected);
    }
    const ColorRGB c = color(v, path);
    return ColorRGBA{c.r, c.g, c.b, 1.0f};
  }

 private:
  // Bounds one vertex index by the number of entries in its list. With an empty list every index
  // is refused. The message subtracts in 64 bits, so a count of 0 shows as -1 rather than wrapping
  // to 4294967295.
  static uint32_t index(const json& v, const std::string& path, uint32_t count) {
    if (!v.is_number_integer()) throw bad(path, "expected a vertex index, found " + typeName(v));
    const int64_t n = v.get<int64_t>();
    if (n < 0 || n >= count)
      throw bad(path, "index " + std::to_string(n) + " outside 0.." + std::to_string(int64_t(count) - 1));
    return static_cast<uint32_t>(n);
  }
  // One corner per index; the path in an error names the corner, such as faces[7][2].
  void writeTriple(const json& v, const std::string& path, uint32_t count) {
    const json& a = array(v, path, 3);
    for (size_t c = 0; c < 3; ++c) out_.writeVarint(index(a[c], path + "[" + std::to_string(c) + "]", count));
  }

  const json& j_;
  std::string path_;
  PayloadWriter& out_;
  const Resolver& resolve_;
  std::shared_ptr<Counts> counts_;
  std::set<std::string> used_;
};

// Where a description's default differs from the value of a fresh engine
// object: the conventions FORMAT.md states (downloads are important unless
// said otherwise, an animation runs for one second, a material is light grey
// with the first shader) and that existing descriptions rely on. Every other
// field defaults to the engine's own value.
const json* descriptionDefault(K kind, const std::string& key) {
  // The values pass through the same conversions and checks as if the description had given them,
  // so their JSON type matters: an integer field needs a whole number, a boolean field true or
  // false, and an angle would be in degrees.
  static const std::map<std::pair<K, std::string>, json> defaults = {
      {{K::material, "diffuse"}, json::array({0.8, 0.8, 0.8})},
      {{K::material, "ambient"}, json::array({0.2, 0.2, 0.2})},
      {{K::material, "specular"}, json::array({1, 1, 1})},
      {{K::material, "flags"}, 0},
      {{K::material, "opacityMapStrength"}, 1},
      {{K::material, "reflectionMode"}, 0},
      {{K::material, "creaseAngle"}, 0},
      {{K::animation, "animEndTime"}, 1},
      {{K::animationUrl, "animEndTime"}, 1},
      {{K::animationUrl, "important"}, true},
      {{K::imageUrl, "important"}, true},
      {{K::clipart, "important"}, true},
      {{K::spherePrimitive, "tessellation2"}, 12},
      {{K::ambientLight, "color"}, json::array({0.2, 0.2, 0.2})},
      {{K::fog, "color"}, json::array({1, 1, 1})},
  };
  // The result points into the static map, so it stays valid for the rest of the run; null means
  // the class has no default of its own for the key.
  auto it = defaults.find({kind, key});
  return it == defaults.end() ? nullptr : &it->second;
}

// Builds a payload from a description by walking the engine's field list of
// the class (scene::PayloadFields): each field takes the description's value,
// else the description's default, else the fresh object's value, and is
// written at once.
class JsonFields final : public scene::PayloadFields {
 public:
  // The bottom frame stands for the object itself; frames for list elements are stacked on it and
  // taken off again, so frames_.front() remains the object throughout. The writer, the resolver
  // and the JSON are held by reference.
  JsonFields(K kind, const json& object, std::string path, PayloadWriter& out,
             const JsonBuilder::Resolver& resolve)
      : PayloadFields(true), kind_(kind), out_(out), resolve_(resolve) {
    if (!object.is_object()) throw bad(path, "expected an object, found " + typeName(object));
    frames_.push_back({&object, std::move(path), {}, false});
  }

  // Every key of the object that no field took, other than "class" and "name".
  void checkAllUsed() const { checkUsed(frames_.front()); }
  // A key of the object that is no field of its record but is taken
  // elsewhere (an animationUrl's "stream", written to a file of its own).
  void takenElsewhere(const char* key) { frames_.front().used.insert(key); }

  // v arrives with the fresh object's value and leaves with what was written. As it refers to the
  // field itself, the engine's walk can decide on later fields by it. The other field methods
  // follow the same pattern.
  bool u8(const char* key, uint8_t& v) override {
    if (const json* j = take(key)) v = static_cast<uint8_t>(integer(*j, at(key), 0, 255));
    out_.writeUint8(v);
    return true;
  }
  bool u16(const char* key, uint16_t& v) override {
    if (const json* j = take(key)) v = static_cast<uint16_t>(integer(*j, at(key), 0, 65535));
    out_.writeUint16(v);
    return true;
  }
  // The number as given, refused outside what the byte can hold (the engine
  // would otherwise keep the nearest end without a word).
  bool scaled(const char* key, float& v, const scene::ByteScale& scale) override {
    if (const json* j = take(key)) {
      v = JsonBuilder::number(*j, at(key));
      if (v < scale.lowest || v > scale.highest())
        throw bad(at(key), JsonBuilder::shown(v) + " is outside " + JsonBuilder::shown(scale.lowest) + ".." +
                               JsonBuilder::shown(scale.highest()));
    }
    // The value is set back to what the byte decodes to, so the object holds what a reader of the
    // file will see and not the finer number from the description.
    const uint8_t b = scale.encode(v);
    out_.writeUint8(b);
    v = scale.decode(b);
    return true;
  }
  // The mask is the entries' business: a bit for each entry given as not 0,
  // or, for one left out, the fresh object's.
  bool presenceMask(const char* key, const char* const (&entryKeys)[16], uint16_t& mask) override {
    Frame& f = frames_.back();
    // The mask follows from the entries, and a value of its own could contradict them.
    if (f.value->contains(key))
      throw bad(at(key), "is worked out from the entries it marks; give those instead");
    for (int i = 0; i < 16; ++i) {
      // Marked as known in any case; otherwise an entry given as 0, whose bit ends up clear, could
      // be taken for an unknown field if the walk then passes over it.
      f.used.insert(entryKeys[i]);
      auto it = f.value->find(entryKeys[i]);
      if (it == f.value->end()) continue;
      const float w = JsonBuilder::number(*it, at(entryKeys[i]));
      // An entry 2 given as 0.5 sets the bit worth 4, and given as 0 clears it. An absent entry
      // has been skipped above and keeps the bit it came with.
      mask = static_cast<uint16_t>(w != 0.0f ? mask | (1u << i) : mask & ~(1u << i));
    }
    out_.writeUint16(mask);
    return true;
  }
  bool boolean(const char* key, bool& v) override {
    if (const json* j = take(key)) {
      if (!j->is_boolean()) throw bad(at(key), "expected true or false, found " + typeName(*j));
      v = j->get<bool>();
    }
    out_.writeBool(v);
    return true;
  }
  bool i32(const char* key, int32_t& v) override {
    if (const json* j = take(key)) v = static_cast<int32_t>(integer(*j, at(key), INT32_MIN, INT32_MAX));
    out_.writeInt32(v);
    return true;
  }
  bool f32(const char* key, float& v) override {
    if (const json* j = take(key)) v = JsonBuilder::number(*j, at(key));
    out_.writeFloat32(v);
    return true;
  }
  bool str(const char* key, WideString& v) override {
    if (const json* j = take(key)) v = string(*j, at(key));
    out_.writeString(v);
    return true;
  }
  bool rgb(const char* key, ColorRGB& v) override {
    if (const json* j = take(key)) v = JsonBuilder::color(*j, at(key));
    out_.writeRgb(v);
    return true;
  }
  bool argb(const char* key, ColorRGBA& v) override {
    if (const json* j = take(key)) v = JsonBuilder::colorWithAlpha(*j, at(key));
    out_.writeArgb(v);
    return true;
  }
  bool vec3(const char* key, Vec3& v) override {
    if (const json* j = take(key)) {
      const Float4 f = tuple(*j, at(key), 3);
      v = Vec3{f.x, f.y, f.z};
    }
    out_.writeVec3(v);
    return true;
  }
  // Only a number from the description or its defaults is converted, so 90 becomes about 1.5708.
  // The fresh object's value is in radians already and is written untouched.
  bool radians(const char* key, float& v) override {
    if (const json* j = take(key))
      v = static_cast<float>(JsonBuilder::number(*j, at(key)) * kRadiansPerDegree);
    out_.writeFloat32(v);
    return true;
  }
  // A negative speed means reverse play: the magnitude is written here and the
  // direction by signOf, which refuses the flag given as well (the two would
  // contradict or repeat each other).
  bool magnitude(const char* key, float& v) override {
    if (const json* j = take(key)) v = JsonBuilder::number(*j, at(key));
    // Set anew on each call, so signOf must follow its own magnitude before another one is read. A
    // speed of -2 is written as 2 with the flag set; -0.0 does not count as negative.
    negative_ = std::signbit(v) && v != 0.0f;
    v = std::fabs(v);
    out_.writeFloat32(v);
    return true;
  }
  bool signOf(const char* key, const char* magnitudeKey, bool& negative) override {
    // The mere presence of the key is refused, even a false, when the magnitude was negative.
    if (negative_ && frames_.back().value->contains(key))
      throw bad(at(key),
                std::string("a negative \"") + magnitudeKey + "\" already means reverse play; give only one");
    // Written directly, without take(), since the key is known to be absent here.
    if (negative_) {
      negative = true;
      out_.writeBool(true);
      return true;
    }
    return boolean(key, negative);
  }
  void refuse(const char* key, const char* rule) override { throw bad(at(key), rule); }
  // The name finds the target again at run time should the ref not hold.
  bool nameOf(const char* key, const char* refKey, WideString& v) override {
    // Copies the name out of a ref given as a string, unless the description sets the name itself.
    // A ref given as an inline object leaves the value as it was.
    const json& object = *frames_.back().value;
    if (!object.contains(key) && object.contains(refKey) && object[refKey].is_string())
      v = WideString::fromUtf8(object[refKey].get<std::string>());
    return str(key, v);
  }
  int32_t ref(const char* key, scene::RefClass what, scene::RefUse use,
              scene::WorldObject*& object) override {
    // There is no engine object to hand over yet, so only the index tells the walk that a target
    // exists. The validating pass yields 1 and the writing pass the real index; both are non-zero,
    // so fields that depend on the ref are visited alike in both passes.
    object = nullptr;
    const json* j = take(key);
    const int32_t r = (j && !j->is_null()) ? resolve_(*j, what, at(key), use == scene::RefUse::adopt) : 0;
    out_.writeRef(r);
    return r;
  }

  // Writes the count and opens the list; the elements follow through element(), and endList() must
  // close it. A missing key makes an empty list with a null array, so element() may be called only
  // with an index below the count.
  bool list(const char* key, uint32_t& count, std::size_t) override {
    const json* j = take(key);
    if (j && !j->is_array()) throw bad(at(key), "expected an array, found " + typeName(*j));
    count = j ? static_cast<uint32_t>(j->size()) : 0;
    out_.writeInt32(static_cast<int32_t>(count));
    lists_.push_back({j, at(key), false});
    return true;
  }
  void element(uint32_t index) override {
    List& l = lists_.back();
    // The previous element is finished first, with its check for unknown keys, because its frame
    // has to leave the stack before the next one takes its place.
    closeElement(l);
    frames_.push_back({&(*l.array)[index], l.path + "[" + std::to_string(index) + "]", {}, false});
    l.open = true;
  }
  void endList() override {
    // The last element is still open at this point; in an empty list nothing is open and this does
    // nothing.
    closeElement(lists_.back());
    lists_.pop_back();
  }

  bool ints(const char* key, std::vector<int32_t>& v) override {
    if (const json* j = take(key)) {
      const json& a = array(*j, at(key));
      // A given list replaces the fresh object's entries instead of adding to them. An empty array
      // therefore clears the list, while a missing key keeps the defaults.
      v.clear();
      for (size_t i = 0; i < a.size(); ++i) {
        if (!a[i].is_number_integer()) throw bad(at(key, i), "expected an integer");
        v.push_back(static_cast<int32_t>(integer(a[i], at(key, i), INT32_MIN, INT32_MAX)));
      }
    }
    out_.writeIntArray(v);
    return true;
  }
  bool floats(const char* key, std::vector<float>& v) override {
    if (const json* j = take(key)) {
      const json& a = array(*j, at(key));
      v.clear();
      for (size_t i = 0; i < a.size(); ++i) v.push_back(JsonBuilder::number(a[i], at(key, i)));
    }
    out_.writeFloatArray(v);
    return true;
  }
  bool vec2s(const char* key, std::vector<Float2>& v) override {
    if (const json* j = take(key)) {
      v.clear();
      // A default list for vectors comes from the fresh object, so tuples() is asked only when
      // there is a value to read.
      for (const Float4& t : tuples(*j, key, 2)) v.push_back({t.x, t.y});
    }
    out_.writeVec2Array(v);
    return true;
  }
  bool vec3s(const char* key, std::vector<Float4>& v) override {
    if (const json* j = take(key)) v = tuples(*j, key, 3);
    out_.writeVec3Array(v);
    return true;
  }
  bool vec4s(const char* key, std::vector<Float4>& v) override {
    if (const json* j = take(key)) v = tuples(*j, key, 4);
    out_.writeVec4Array(v);
    return true;
  }
  bool rgbs(const char* key, std::vector<ColorRGB>& v) override {
    if (const json* j = take(key)) {
      const json& a = array(*j, at(key));
      v.clear();
      for (size_t i = 0; i < a.size(); ++i) v.push_back(JsonBuilder::color(a[i], at(key, i)));
    }
    out_.writeRgbArray(v);
    return true;
  }

 private:
  // An object of fields, or one element of a list of values.
  struct Frame {
    // Points into the description, or into the array of the list being walked.
    const json* value;
    std::string path;
    // The keys asked for at this level alone, so a key that is known in the outer object does not
    // excuse the same key inside an element.
    std::set<std::string> used;
    // The element is a value (a name, an inline object of its own class),
    // not an object of fields.
    bool whole = false;
  };
  struct List {
    const json* array;  // null when the description leaves the list out
    std::string path;
    bool open;  // an element's frame is on the stack
  };

  // The value a field takes: the element itself for a null key, else the
  // key's value in the current object, else (at the top) the description's
  // default for the class; null keeps the object's value.
  const json* take(const char* key) {
    Frame& f = frames_.back();
    if (!key) {
      // Exempts the element from checkUsed(): the keys of an inline object belong to its own class
      // and are checked when that object is built.
      f.whole = true;
      return f.value;
    }
    // Tested on access rather than when the element is opened, because until a field is asked for
    // it is not known whether the element is a plain value.
    if (!f.value->is_object()) throw bad(f.path, "expected an object, found " + typeName(*f.value));
    f.used.insert(key);
    auto it = f.value->find(key);
    if (it != f.value->end()) return &*it;
    // The defaults are stored by class and key without a path, so a field of a list element must
    // not pick up the default of a field of the same name at the top.
    return frames_.size() == 1 ? descriptionDefault(kind_, key) : nullptr;
  }
  std::string at(const char* key) const {
    return key ? frames_.back().path + "." + key : frames_.back().path;
  }
  std::string at(const char* key, size_t i) const { return at(key) + "[" + std::to_string(i) + "]"; }

  // Checks the element on top of the stack and removes its frame. Clearing open makes a second
  // call harmless, so element() and endList() can both call it without a test.
  void closeElement(List& l) {
    if (!l.open) return;
    checkUsed(frames_.back());
    frames_.pop_back();
    l.open = false;
  }
  static void checkUsed(const Frame& f) {
    // Plain values have no keys to check.
    if (f.whole || !f.value->is_object()) return;
    for (auto it = f.value->begin(); it != f.value->end(); ++it) {
      const std::string& k = it.key();
      if (k == "class" || k == "name" || f.used.count(k)) continue;
      throw bad(f.path + "." + k, "unknown field for this class");
    }
  }

  // The range is checked in 64 bits before the caller narrows the value, so no caller sees a
  // wrapped number.
  static int64_t integer(const json& v, const std::string& path, int64_t lo, int64_t hi) {
    if (!v.is_number_integer()) throw bad(path, "expected an integer, found " + typeName(v));
    const int64_t n = v.get<int64_t>();
    if (n < lo || n > hi)
      throw bad(path, std::to_string(n) + " is outside " + std::to_string(lo) + ".." + std::to_string(hi));
    return n;
  }
  static WideString string(const json& v, const std::string& path) {
    if (!v.is_string()) throw bad(path, "expected a string, found " + typeName(v));
    return WideString::fromUtf8(v.get<std::string>());
  }
  static const json& array(const json& v, const std::string& path) {
    if (!v.is_array()) throw bad(path, "expected an array, found " + typeName(v));
    return v;
  }
  static Float4 tuple(const json& v, const std::string& path, size_t n) {
    if (!v.is_array()) throw bad(path, "expected an array, found " + typeName(v));
    if (v.size() != n)
      throw bad(path, "has " + std::to_string(v.size()) + " entries, expected " + std::to_string(n));
    float c[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < n; ++i) c[i] = JsonBuilder::number(v[i], path + "[" + std::to_string(i) + "]");
    return Float4{c[0], c[1], c[2], c[3]};
  }
  std::vector<Float4> tuples(const json& v, const char* key, size_t n) const {
    const json& a = array(v, at(key));
    std::vector<Float4> out;
    for (size_t i = 0; i < a.size(); ++i) out.push_back(tuple(a[i], at(key, i), n));
    return out;
  }

  K kind_;
  PayloadWriter& out_;
  const JsonBuilder::Resolver& resolve_;
  std::vector<Frame> frames_;
  std::vector<List> lists_;
  // Carries the direction from magnitude() over to signOf().
  bool negative_ = false;
};

// Lists a class's fields with their defaults for the description's field
// table: every field in file order, the optional ones too (each ref taken as
// given, each list as holding one entry).
class FieldTable final : public scene::PayloadFields {
 public:
  explicit FieldTable(K kind) : PayloadFields(true), kind_(kind) {}
  const std::string& text() const { return text_; }

  bool u8(const char* key, uint8_t& v) override {
    // v is overwritten with the description's default before it is shown, so that the table states
    // what a packed object really gets when the key is left out.
    if (const json* d = given(key)) v = static_cast<uint8_t>(d->get<int>());
    return add(key, std::to_string(v));
  }
  bool u16(const char* key, uint16_t& v) override { return add(key, std::to_string(v)); }
  bool scaled(const char* key, float& v, const scene::ByteScale&) override { return add(key, number(v)); }
  // Not given in a description; every entry it may mark is listed.
  bool presenceMask(const char* key, const char* const (&)[16], uint16_t& mask) override {
    // With all 16 bits set, the class's walk visits every optional entry and the table can list
    // it.
    mask = 0xFFFF;
    return add(key, "(from the entries)");
  }
  bool boolean(const char* key, bool& v) override {
    if (const json* d = given(key)) v = d->get<bool>();
    return add(key, v ? "true" : "false");
  }
  bool i32(const char* key, int32_t& v) override {
    if (const json* d = given(key)) v = d->get<int32_t>();
    return add(key, std::to_string(v));
  }
  bool f32(const char* key, float& v) override {
    if (const json* d = given(key)) v = d->get<float>();
    return add(key, number(v));
  }
  bool radians(const char* key, float& v) override {
    if (const json* d = given(key)) v = static_cast<float>(d->get<double>() * kRadiansPerDegree);
    // Turned back into degrees, the unit in which a description gives the angle.
    return add(key, number(static_cast<float>(v / kRadiansPerDegree)));
  }
  bool str(const char* key, WideString& v) override { return add(key, "\"" + v.toUtf8() + "\""); }
  bool rgb(const char* key, ColorRGB& v) override {
    // The key serves as the path here, which would matter only if a default were malformed.
    if (const json* d = given(key)) v = JsonBuilder::color(*d, key);
    char b[16];
    // The mask keeps the low three bytes, so exactly six digits are printed.
    std::snprintf(b, sizeof b, "#%06X", v.toFileWord() & 0xFFFFFFu);
    return add(key, b);
  }
  bool argb(const char* key, ColorRGBA& v) override {
    char b[16];
    std::snprintf(b, sizeof b, "#%08X", v.toFileWord());
    return add(key, b);
  }
  bool vec3(const char* key, Vec3& v) override {
    return add(key, "[" + number(v.x) + ", " + number(v.y) + ", " + number(v.z) + "]");
  }
  int32_t ref(const char* key, scene::RefClass what, scene::RefUse, scene::WorldObject*& object) override {
    object = nullptr;
    add(key, std::string("(") + scene::refClassName(what) + ")");
    // A non-zero index makes the walk go on to the fields that exist only when there is a target.
    return 1;
  }
  bool list(const char* key, uint32_t& count, std::size_t) override {
    count = 1;
    // Marks where the text of the entries will begin, so that endList() can cut it out again and
    // wrap it in brackets.
    lists_.push_back({key, text_.size()});
    return true;
  }
  void element(uint32_t) override {}
  void endList() override {
    const List l = lists_.back();
    // Popped before add() is called below, so that the separator and any enclosing list are judged
    // at the level the list itself stands in.
    lists_.pop_back();
    std::string entries = text_.substr(l.at);
    text_.resize(l.at);
    // Entries of keyed fields as [{...}], a list of values as [value].
    if (!entries.empty() && entries.front() == ',') entries.erase(0, 2);
    // A backquote shows that the entries carry keys. The text "`x` 0" becomes "[{`x` 0}]", while a
    // list of refs such as "(node)" becomes "[(node)]".
    add(l.key, entries.find('`') == std::string::npos ? "[" + entries + "]" : "[{" + entries + "}]");
  }
  bool ints(const char* key, std::vector<int32_t>&) override { return add(key, "[]"); }
  bool floats(const char* key, std::vector<float>&) override { return add(key, "[]"); }
  bool vec2s(const char* key, std::vector<Float2>&) override { return add(key, "[]"); }
  bool vec3s(const char* key, std::vector<Float4>&) override { return add(key, "[]"); }
  bool vec4s(const char* key, std::vector<Float4>&) override { return add(key, "[]"); }
  bool rgbs(const char* key, std::vector<ColorRGB>&) override { return add(key, "[]"); }

 private:
  struct List {
    const char* key;
    size_t at;  // where its entries start in text_
  };
  const json* given(const char* key) const {
    // Restricted to the top level for the same reason as in JsonFields::take().
    return lists_.empty() ? descriptionDefault(kind_, key) : nullptr;
  }
  static std::string number(float f) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", static_cast<double>(f));
    return b;
  }
  bool add(const char* key, const std::string& value) {
    // No separator before the first field of all, nor before the first entry of a list, where the
    // text still ends at the list's starting mark.
    if (!text_.empty() && (lists_.empty() || text_.size() > lists_.back().at)) text_ += ", ";
    // Entries without a key, the values of a plain list, are shown bare.
    text_ += key ? "`" + std::string(key) + "` " + value : value;
    return true;
  }

  K kind_;
  std::string text_;
  std::vector<List> lists_;
};

// Packs one description. An instance is meant for a single pack(): the objects, owners, order and
// engine table gathered on the way stay in its members, and built() reads them afterwards. It
// refers to the description by address throughout, so the JSON must outlive it and must not be
// changed meanwhile.
class Packer {
 public:
  explicit Packer(const json& d) : d_(d) {}

  std::vector<uint8_t> pack(const PackOptions& options) {
    if (!d_.is_object()) throw bad("$", "the description must be a JSON object");
    for (auto it = d_.begin(); it != d_.end(); ++it)
      if (it.key() != "world" && it.key() != "objects" && it.key() != "$schema")
        throw bad("$." + it.key(), "unknown top-level field");
    // Named so that the reference below stays valid when the description has no world.
    const json empty = json::object();
    const json& world = d_.contains("world") ? d_["world"] : empty;
    if (!world.is_object()) throw bad("$.world", "expected an object");
    if (d_.contains("objects")) {
      const json& objects = d_["objects"];
      if (!objects.is_array()) throw bad("$.objects", "expected an array");
      // Names are counted before anything is added, so that a path can use a name only if it is
      // unique. Two objects of the same name get their indices instead, and the error about the
      // duplicate can tell them apart.
      std::map<std::string, int> uses;
      for (const json& o : objects)
        if (const std::string* name = nameOf(o)) ++uses[*name];
      for (size_t i = 0; i < objects.size(); ++i) {
        // Named in paths by its name when no other entry has it
        // (`$.objects["Crate"]`), by its index otherwise.
        const std::string* name = nameOf(objects[i]);
        // dump() quotes and escapes the name, so one that contains a quote or a bracket still
        // reads clearly in a path.
        add(objects[i],
            name && uses[*name] == 1 ? "$.objects[" + json(*name).dump() + "]"
                                     : "$.objects[" + std::to_string(i) + "]",
            false);
      }
    }
    // Roots may be written inline too.
    for (const char* root : {"scene", "background"})
      if (world.contains(root) && world[root].is_object())
        add(world[root], "$.world." + std::string(root), true);

    // First pass: validate every field and learn the refs.
    checkPending();
    // This needs the owners noted by the first pass, and order() needs its deps. The second pass
    // in turn needs the indices that order() hands out, so these steps cannot change places.
    checkOwnership(world);
    order();
    if (options.warn) warnings(world, options);

    std::vector<uint8_t> body;
    PayloadWriter payload;
    // Second pass: the payloads are written in record order. verify() comes before the record is
    // added, and it appends the object to the engine's table, so the table grows in step with the
    // records and later payloads find their targets.
    for (size_t at : ordered_) {
      payload.clear();
      build(at, &payload);
      verify(at, payload);
      writeRecord(body, static_cast<uint8_t>(all_[at].kind), all_[at].name, payload.bytes());
    }
    loader::WorldRecord record;
    // The image and material lists follow the order of the records.
    for (size_t at : ordered_) {
      const Described& o = all_[at];
      if (isImageKind(o.kind)) record.images.push_back(o.index);
      if (o.kind == K::material) record.materials.push_back(o.index);
    }
    // Animations are listed in the order in which the objects were registered, which can differ
    // from the order of their records.
    for (const Described& o : all_)
      if (o.kind == K::animation || o.kind == K::animationUrl) record.animations.push_back(o.index);
    // Stays 0 when the world names no such root.
    record.sceneRoot = rootRef(world, "scene");
    record.backgroundRoot = rootRef(world, "background");
    if (world.contains("camera")) {
      const size_t c = lookup(world["camera"], "$.world.camera");
      if (all_[c].kind != K::camera) throw bad("$.world.camera", "\"" + all_[c].key + "\" is not a camera");
      record.camera = all_[c].index;
    }
    record.maxFrameRate = worldNumber(world, "maxFrameRate", 10.0);
    const double features = worldNumber(world, "rendererFeatures", 0.0);
    // Both spellings of a 32-bit value are taken, signed and unsigned, which is why the range runs
    // from INT32_MIN to UINT32_MAX.
    if (features != std::floor(features) || features < INT32_MIN || features > UINT32_MAX)
      throw bad("$.world.rendererFeatures", "expected a 32-bit integer");
    // Goes through 64 bits because casting a double straight to an int32 that cannot hold it is
    // undefined. A value of 4294967295 ends up as -1, with the same bits.
    record.rendererFeatures = static_cast<int32_t>(static_cast<int64_t>(features));
    if (world.contains("texts")) {
      const json& t = world["texts"];
      if (!t.is_array()) throw bad("$.world.texts", "expected an array of strings");
      for (size_t i = 0; i < t.size(); ++i) {
        if (!t[i].is_string()) throw bad("$.world.texts[" + std::to_string(i) + "]", "expected a string");
        record.texts.push_back(WideString::fromUtf8(t[i].get<std::string>()));
      }
    }
    for (auto it = world.begin(); it != world.end(); ++it) {
      static const std::set<std::string> known = {
          "scene", "background", "camera", "maxFrameRate", "rendererFeatures", "texts", "compress"};
      if (!known.count(it.key())) throw bad("$.world." + it.key(), "unknown world field");
    }
    payload.clear();
    record.write(payload);
    // The world record closes the body. It carries a tag of its own and no name.
    writeRecord(body, loader::kEndRecordTag, "", payload.bytes());

    bool compress = true;
    if (world.contains("compress")) {
      if (!world["compress"].is_boolean()) throw bad("$.world.compress", "expected true or false");
      compress = world["compress"].get<bool>();
    }
    // The caller's choice outranks the description; a negative value leaves the description's in
    // force.
    if (options.compress >= 0) compress = options.compress != 0;
    return container(body, compress);
  }

 private:
  // The object's name, or null when it has none (or an empty one).
  static const std::string* nameOf(const json& o) {
    // Tolerates malformed entries, since it runs before add() has checked them. The pointer leads
    // into the description.
    if (!o.is_object()) return nullptr;
    auto it = o.find("name");
    if (it == o.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return nullptr;
    return &it->get_ref<const std::string&>();
  }

  // Registers an object and returns its position in all_. Only the class and the name are checked
  // here; the fields wait for build(), when refs to objects further down the list can already be
  // resolved.
  size_t add(const json& o, const std::string& path, bool inlineObject) {
    if (!o.is_object()) throw bad(path, "expected an object, found " + typeName(o));
    if (!o.contains("class")) throw bad(path, "missing \"class\"");
    if (!o["class"].is_string()) throw bad(path + ".class", "expected a string");
    const std::string cls = o["class"].get<std::string>();
    const std::optional<K> kind = kindOfClass(cls);
    if (!kind) throw bad(path + ".class", "unknown class \"" + cls + "\"");
    Described d;
    d.kind = *kind;
    d.object = &o;
    d.path = path;
    if (o.contains("name")) {
      if (!o["name"].is_string()) throw bad(path + ".name", "expected a string");
      d.name = o["name"].get<std::string>();
    }
    d.key = d.name.empty() ? "#" + path : d.name;
    if (byKey_.count(d.key))
      throw bad(path + ".name", "the name \"" + d.name + "\" is used already at " + all_[byKey_[d.key]].path);
    static_cast<void>(inlineObject);
    byKey_[d.key] = all_.size();
    // Remembers the JSON node itself, so that the second pass, which meets the same inline object
    // again, finds it instead of adding it twice.
    byObject_[&o] = all_.size();
    all_.push_back(std::move(d));
    return all_.size() - 1;
  }

  size_t lookup(const json& v, const std::string& path) {
    // Names are global and may point forward, as the entries of "objects" are all registered
    // before the first is checked. A named inline object can be referred to once the object
    // holding it has been checked.
    if (v.is_string()) {
      auto it = byKey_.find(v.get<std::string>());
      if (it == byKey_.end()) throw bad(path, "no object is named \"" + v.get<std::string>() + "\"");
      return it->second;
    }
    if (v.is_object()) {
      auto it = byObject_.find(&v);
      if (it != byObject_.end()) return it->second;
      // The outermost object and the ones inside it make at most
      // kMaxTreeDepth levels, as a tree may have.
      const int nesting = holderNesting_ + 1;
      // The outermost object has nesting 0, so the deepest one allowed has kMaxTreeDepth - 1,
      // which makes kMaxTreeDepth levels in all.
      if (nesting >= scene::kMaxTreeDepth)
        throw bad(path, "objects are nested inline deeper than " + std::to_string(scene::kMaxTreeDepth) +
                            " levels, the most a world's tree may have");
      // This may reallocate all_, so callers must not hold references into it across a lookup. The
      // nesting has to be set before the object is built, because its own inline objects count on
      // from it.
      const size_t at = add(v, path, true);
      all_[at].nesting = nesting;
      // Returns at once while the loop in checkPending() is running, which will reach the new
      // object by itself.
      checkPending();
      return at;
    }
    throw bad(path, "expected an object's name or an inline object, found " + typeName(v));
  }

  // Validates every object not checked yet, those that turn up inline while
  // it runs among them. An inline object is checked after the one holding it
  // rather than inside it, so that nesting costs no stack.
  void checkPending() {
    // A call from inside the loop, by way of build() and lookup(), stops here. That turns what
    // would be recursion into a queue.
    if (checking_) return;
    checking_ = true;
    // The size is read again on each round, so objects added during the loop are checked by the
    // same loop.
    for (; checked_ < all_.size(); ++checked_) build(checked_, nullptr);
    checking_ = false;
  }

  // Builds object `at`'s payload; with `out` null, only validates and notes
  // its refs.
  void build(size_t at, PayloadWriter* out) {
    // Read by lookup() for the inline objects that turn up while this one is being built.
    holderNesting_ = all_[at].nesting;
    // Receives the bytes of the validating pass, which are thrown away: the refs in them are mere
    // placeholders.
    PayloadWriter scratch;
    const bool collect = out == nullptr;
    if (collect && visited_.count(at)) return;
    if (collect) visited_.insert(at);
    // Hands the builders an index for each ref and checks it on the way. It captures locals by
    // reference, so it must not be kept beyond this call.
    JsonBuilder::Resolver resolve = [&, at, collect](const json& v, RefClass what, const std::string& path,
                                                     bool adopt) -> int32_t {
      const size_t target = lookup(v, path);
      if (!refAccepts(what, all_[target].kind))
        throw bad(path, "\"" + all_[target].key + "\" is " + std::string(classOfKind(all_[target].kind)) +
                            ", expected " + refClassName(what));
      // Asked in addition to the general ref check, since a channel's target may be of an
      // acceptable class and still have nothing this particular channel can animate.
      if (what == RefClass::channelTarget && !channelAccepts(all_[at].kind, all_[target].kind))
        throw bad(path, "\"" + all_[target].key + "\" is " + article(classOfKind(all_[target].kind)) +
                            ", which " + article(classOfKind(all_[at].kind)) + " does not animate");
      if (collect) {
        all_[at].deps.push_back(target);
        all_[at].depPaths.push_back(path);
        if (adopt) {
          // emplace leaves an existing owner in place, so a second adoption is noticed even when
          // the same list names the object twice.
          auto [it, fresh] = owner_.emplace(target, at);
          if (!fresh)
            throw bad(path,
                      "\"" + all_[target].key + "\" belongs to \"" + all_[it->second].key + "\" already");
          ownerPath_[target] = path;
        }
        // Indices do not exist before order() has run. Any non-zero number will do here, as it
        // means that there is a target.
        return 1;
      }
      // The target already has its final index, because the second pass begins after the whole
      // order is known.
      return all_[target].index;
    };
    const Described& d = all_[at];
    if (hasFieldList(d.kind)) {
      // A fresh object of the class holds the defaults; nothing of the
      // engine sees it but its own field list.
      std::unique_ptr<scene::WorldObject> fresh = factory().create(d.kind, {}, nullptr);
      if (!fresh) throw bad(d.path, "the engine has no class for this record");
      // Taken first: inline objects that the fields name grow all_, which
      // may move d.
      const bool streamed = d.kind == K::animationUrl;
      JsonFields f(d.kind, *d.object, d.path, out ? *out : scratch, resolve);
      fresh->visitFields(f);
      // Marked after the walk but before the check for unknown keys, which would otherwise refuse
      // "stream".
      if (streamed) f.takenElsewhere("stream");
      // One check is enough: the second pass reads the same keys again.
      if (collect) f.checkAllUsed();
      return;
    }
    JsonBuilder b(*d.object, d.path, out ? *out : scratch, resolve);
    // d is not used after this call: inline objects named in the payload can grow all_ and leave
    // the reference dangling.
    visitPayload(b, d.kind);
    if (collect) b.checkAllUsed();
  }

  // What is likely a mistake but makes a valid world.
  void warnings(const json& world, const PackOptions& options) const {
    if (!world.contains("camera") && world.contains("scene"))
      options.warn(
          "$.world.camera: the world names no camera, so it draws nothing when played on its own "
          "(a world loaded as a clipart needs none)");
    // Without a directory there is nothing to compare the URLs with, as when the world goes to
    // stdout.
    if (options.outputDirectory.empty()) return;
    for (const Described& d : all_) {
      // Asks for the key and not for a class, so any object with a string "url" is looked at.
      auto it = d.object->find("url");
      if (it == d.object->end() || !it->is_string()) continue;
      // A streamed animation's file is the tool's own to write there.
      if (d.object->contains("stream")) continue;
      const std::string url = it->get<std::string>();
      // Only plain relative paths name a file beside the world.
      if (url.empty() || url.find(':') != std::string::npos || url[0] == '/' ||
          url.find_first_of("?#%\\") != std::string::npos)
        continue;
      // With an error code, a directory that cannot be examined counts as a missing file and gives
      // a warning instead of ending the pack.
      std::error_code ec;
      if (!std::filesystem::exists(std::filesystem::path(options.outputDirectory) / url, ec))
        options.warn(d.path + ".url: \"" + url + "\" names no file beside the world (in " +
                     options.outputDirectory + ")");
    }
  }

  // Whether a channel of `channel`'s class animates an object of `target`'s
  // (the engine would pass over such a target): asked of fresh objects of
  // both classes, once per pair.
  bool channelAccepts(K channel, K target) {
    // The order in the pair matters: the channel first, then the target.
    const auto key = std::make_pair(channel, target);
    auto it = accepts_.find(key);
    if (it != accepts_.end()) return it->second;
    std::unique_ptr<scene::WorldObject> c = factory().create(channel, {}, nullptr);
    std::unique_ptr<scene::WorldObject> t = factory().create(target, {}, nullptr);
    const auto* animates = dynamic_cast<const scene::AnimationChannel*>(c.get());
    // Answers yes when the question cannot be put, because the class is no AnimationChannel or the
    // target cannot be created; verify() still has the last word on the payload.
    const bool ok = !animates || !t || animates->accepts(*t);
    accepts_.emplace(key, ok);
    return ok;
  }

  // Picks the article by the first letter, as in "an animation" and "a mesh". The class name must
  // not be empty.
  static std::string article(const std::string& cls) {
    return (std::string("aeiou").find(cls[0]) != std::string::npos ? "an " : "a ") + cls;
  }

  void checkOwnership(const json& world) {
    // Runs after the first pass, because owner_ is complete only then. A root must be a node
    // without an owner, and inserting into this set reveals a node used for both trees.
    std::set<size_t> roots;
    for (const char* root : {"scene", "background"}) {
      if (!world.contains(root)) continue;
      const std::string path = "$.world." + std::string(root);
      const size_t r = lookup(world[root], path);
      if (!isNodeKind(all_[r].kind)) throw bad(path, "\"" + all_[r].key + "\" is not a scene node");
      if (owner_.count(r))
        throw bad(path, "\"" + all_[r].key + "\" is a child of \"" + all_[owner_[r]].key + "\"");
      if (!roots.insert(r).second) throw bad(path, "the scene and the background cannot share a root");
    }
    // A node outside both trees and a channel outside every animation would
    // be written and then dropped by the reader: say so instead.
    for (size_t i = 0; i < all_.size(); ++i) {
      const Described& d = all_[i];
      // A node is either held by another object or one of the two roots, so this finds every node
      // that nothing holds. Nodes that own each other in a ring pass this test and are caught as a
      // cycle by order().
      if (isNodeKind(d.kind) && !owner_.count(i) && !roots.count(i))
        throw bad(d.path, "\"" + d.key + "\" is in neither the scene nor the background tree");
      if (isChannelKind(d.kind) && !owner_.count(i))
        throw bad(d.path, "channel \"" + d.key + "\" belongs to no animation");
    }
  }

  // Every object after the objects it names, else in description order. A
  // depth-first walk with its path on a stack of its own: a description can
  // chain references deeper than a thread's stack would allow.
  void order() {
    // A mesh that names a material that names an image is placed as image 1, material 2, mesh 3.
    // This matters because verify() reads the records in that order and each must find its targets
    // in the table already.
    std::vector<int> state(all_.size(), 0);  // 0 new, 1 on the path, 2 placed
    struct Step {
      size_t object;
      size_t nextDep;
    };
    std::vector<Step> path;
    for (size_t start = 0; start < all_.size(); ++start) {
      if (state[start] != 0) continue;
      state[start] = 1;
      path.push_back({start, 0});
      while (!path.empty()) {
        // The push below can move the vector and leave this reference dangling, so the object is
        // copied out and nextDep advanced before that.
        Step& top = path.back();
        const size_t i = top.object;
        if (top.nextDep == all_[i].deps.size()) {
          state[i] = 2;
          ordered_.push_back(i);
          // Taken after the push, so the first object gets 1 and 0 stays free to mean no object.
          all_[i].index = static_cast<int32_t>(ordered_.size());
          path.pop_back();
          continue;
        }
        const size_t k = top.nextDep++;
        const size_t dep = all_[i].deps[k];
        // A target that is still on the path leads back to itself through the objects above it.
        // One that is already placed (state 2) needs nothing more and is passed over.
        if (state[dep] == 1) {
          if (dep == i) throw bad(all_[i].depPaths[k], "\"" + all_[i].key + "\" names itself");
          throw bad(all_[i].depPaths[k], "reference cycle through \"" + all_[dep].key + "\"");
        }
        if (state[dep] == 0) {
          state[dep] = 1;
          path.push_back({dep, 0});
        }
      }
    }
  }

  int32_t rootRef(const json& world, const char* key) {
    if (!world.contains(key)) return 0;
    return all_[lookup(world[key], "$.world." + std::string(key))].index;
  }

  // Takes any JSON number and leaves range checks to the caller.
  static double worldNumber(const json& world, const char* key, double def) {
    if (!world.contains(key)) return def;
    if (!world[key].is_number()) throw bad("$.world." + std::string(key), "expected a number");
    return world[key].get<double>();
  }

  // The engine reads each payload the way the decoder will, so what it
  // refuses is refused here with the object's path.
  void verify(size_t at, const PayloadWriter& payload) {
    const Described& d = all_[at];
    // Created anew, without the description's defaults: what the object knows comes from the
    // payload alone, as it will for a reader of the file.
    std::unique_ptr<scene::WorldObject> o = factory().create(d.kind, WideString::fromUtf8(d.name), &world_);
    if (!o) throw bad(d.path, "the engine has no class for this record");
    PayloadReader in(payload.bytes());
    const bool read = o->readPayload(in, table_);
    // Tested before the general refusal, so that a tree that is too deep gets its own message.
    if (table_.treeTooDeep())
      throw bad(d.path + ".children",
                "the tree below would be deeper than " + std::to_string(scene::kMaxTreeDepth) +
                    " levels, the most a world may have (its root and leaves included)");
    // Bytes left over are an error too: the builder has then written more than the class reads,
    // and the two disagree about the layout.
    if (!read || in.remaining() != 0) throw bad(d.path, "the engine refuses this object's fields");
    // Must happen exactly once per record and in record order, so that an object's place in the
    // table matches the index written into refs to it.
    table_.append(std::move(o));
  }

  static const scene::ObjectFactory& factory() { return engineClasses(); }

 public:
  // After pack(): the engine object that the description's object `o` was
  // read back into (its refs followed), or null.
  const scene::WorldObject* built(const json& o) {
    // Looks the object up by address, so it must be the very node inside the description given to
    // the constructor, not an equal copy.
    auto it = byObject_.find(&o);
    return it == byObject_.end() ? nullptr : table_.object(all_[it->second].index);
  }

 private:
  static void writeRecord(std::vector<uint8_t>& body, uint8_t tag, const std::string& name,
                          std::span<const uint8_t> payload) {
    // A record is the leading byte, the tag, the name in UTF-16 with the low byte first, a 16-bit
    // zero, the payload's length in 32 bits and the payload.
    body.push_back(loader::kLeadingByte);
    body.push_back(tag);
    const WideString w = WideString::fromUtf8(name);
    for (size_t i = 0; i < w.size(); ++i) {
      const char16_t u = w.data()[i];
      // The name is ended by a zero, so one inside it would make a reader take the rest of the
      // name for the length. Writing stops there instead.
      if (u == 0) break;
      body.push_back(static_cast<uint8_t>(u));
      body.push_back(static_cast<uint8_t>(u >> 8));
    }
    body.push_back(0);
    body.push_back(0);
    const auto n = static_cast<uint32_t>(payload.size());
    // Low byte first: a payload of 300 bytes gives 2C 01 00 00.
    for (int i = 0; i < 4; ++i) body.push_back(static_cast<uint8_t>(n >> (8 * i)));
    body.insert(body.end(), payload.begin(), payload.end());
  }

  static std::vector<uint8_t> container(const std::vector<uint8_t>& body, bool compress) {
    // The magic and the byte naming the compression stay outside the compressed part, so a reader
    // can tell how to treat what follows.
    std::vector<uint8_t> out(loader::kContainerMagic.begin(), loader::kContainerMagic.end());
    out.push_back(static_cast<uint8_t>(compress ? loader::Compression::deflate : loader::Compression::none));
    if (!compress) {
      out.insert(out.end(), body.begin(), body.end());
      return out;
    }
    // compressBound gives the most that zlib can need. compress2 then replaces size with the
    // length actually used, and only that much of the buffer is copied out.
    uLongf size = compressBound(static_cast<uLong>(body.size()));
    std::vector<uint8_t> z(size);
    if (compress2(z.data(), &size, body.data(), static_cast<uLong>(body.size()), Z_BEST_COMPRESSION) != Z_OK)
      throw PackError(kExitIoError, "zlib could not compress the world");
    out.insert(out.end(), z.begin(), z.begin() + static_cast<std::ptrdiff_t>(size));
    return out;
  }

  const json& d_;
  // The position in this vector identifies an object throughout the class, in deps, owner_,
  // ordered_ and the lookup maps, so entries are only ever appended.
  std::vector<Described> all_;
  std::unordered_map<std::string, size_t> byKey_;
  std::unordered_map<const json*, size_t> byObject_;
  std::set<size_t> visited_;
  // From an adopted object to the one whose list holds it, filled by the validating pass.
  std::map<size_t, size_t> owner_;
  std::map<std::pair<K, K>, bool> accepts_;
  std::map<size_t, std::string> ownerPath_;
  // Positions in all_ in record order: the entry at n has the record index n + 1.
  std::vector<size_t> ordered_;
  // Objects up to this index have been checked; checkPending is running.
  size_t checked_ = 0;
  bool checking_ = false;
  // The nesting of the object being built, for the inline objects it holds.
  int holderNesting_ = 0;
  // Declared before table_, so that the table and the objects in it, which were created with this
  // world's address, are destroyed first.
  scene::World world_;
  loader::ObjectTable table_;
};

}  // namespace

// Walks a fresh object of each class with a FieldTable, so the table follows the engine's field
// lists and the description's defaults without a text of its own to keep up to date. Meshes and
// channels are passed over.
std::string fieldTable() {
  std::string out = "| class | fields in file order, with their defaults |\n|---|---|\n";
  for (const ClassName& c : kClasses) {
    if (!hasFieldList(c.kind)) continue;
    std::unique_ptr<scene::WorldObject> fresh = engineClasses().create(c.kind, {}, nullptr);
    if (!fresh) continue;
    FieldTable t(c.kind);
    fresh->visitFields(t);
    out += std::string("| `") + c.name + "` | " + (t.text().empty() ? "(none)" : t.text()) + " |\n";
  }
  return out;
}

std::vector<uint8_t> packScene(const json& description, const PackOptions& options) {
  return Packer(description).pack(options);
}

namespace {

// Usable on JSON that has not been validated, as it tests each step before relying on it.
bool hasClass(const json& o, const char* cls) {
  return o.is_object() && o.contains("class") && o["class"].is_string() &&
         o["class"].get<std::string>() == cls;
}

// A relative URL that names a file at or below the output's directory: no
// scheme, no absolute path, no "..", so that a description cannot make the
// tool write anywhere else.
bool isPlainRelativePath(const std::string& url) {
  // Backslashes and colons are refused on every platform, since on some they separate directories
  // or name a drive.
  if (url.empty() || url.front() == '/' || url.front() == '\\' || url.find(':') != std::string::npos ||
      url.find('\\') != std::string::npos || url.find('?') != std::string::npos ||
      url.find('#') != std::string::npos)
    return false;
  std::size_t at = 0;
  // The <= lets the loop look at the part behind a final slash. That part is empty, so "walk/" is
  // refused, as is "walk//run".
  while (at <= url.size()) {
    // When no slash is left, find() gives npos and min() turns it into the end of the text. The
    // next start then lies beyond the size and ends the loop.
    const std::size_t slash = std::min(url.find('/', at), url.size());
    const std::string part = url.substr(at, slash - at);
    if (part.empty() || part == "." || part == "..") return false;
    at = slash + 1;
  }
  return true;
}

// The stream's animation: an ordinary animation holding the stream's
// channels and events, with the animationUrl's timing, appended to a copy
// of the description (in which no animationUrl keeps its stream) so that the
// channels' targets resolve against the world's own objects.
json streamDescription(const json& description, size_t at, const json& stream) {
  // Refs between objects are by name or by inline node, so the copy holds together on its own. Its
  // nodes have new addresses, and built() must be asked with those.
  json d = description;
  json& objects = d["objects"];
  for (json& o : objects)
    if (hasClass(o, "animationUrl")) o.erase("stream");
  const json& owner = description["objects"][at];
  json animation = {{"class", "animation"}};
  // Only keys that are given are copied; a missing animEndTime defaults to 1 for both classes. The
  // preload is left out, as it goes into the stream's header.
  for (const char* key : {"autoStart", "animStartTime", "animEndTime", "loops", "bounce"})
    if (owner.contains(key)) animation[key] = owner[key];
  // The caller has allowed no keys but "channels" and "events", so nothing here can replace the
  // class or the timing set above.
  for (auto it = stream.begin(); it != stream.end(); ++it) animation[it.key()] = it.value();
  // Goes to the end, so that the other objects keep their indices and error paths stay right for
  // them.
  objects.push_back(std::move(animation));
  return d;
}

}  // namespace

std::vector<AnimationFile> packAnimationStreams(const json& description, const PackOptions& options) {
  std::vector<AnimationFile> files;
  // A description without a proper list of objects has no streams. Refusing a malformed one is
  // left to packScene.
  if (!description.is_object() || !description.contains("objects") || !description["objects"].is_array())
    return files;
  const json& objects = description["objects"];
  for (size_t i = 0; i < objects.size(); ++i) {
    const json& o = objects[i];
    if (!o.is_object() || !o.contains("stream")) continue;
    const std::string path = "$.objects[" + std::to_string(i) + "]";
    if (!hasClass(o, "animationUrl")) throw bad(path + ".stream", "only an animationUrl has a stream");
    const json& stream = o["stream"];
    if (!stream.is_object()) throw bad(path + ".stream", "expected an object");
    for (auto it = stream.begin(); it != stream.end(); ++it)
      if (it.key() != "channels" && it.key() != "events")
        throw bad(path + ".stream." + it.key(), "unknown stream field (channels, events)");
    // A url that is missing or no string becomes an empty one, which the check below refuses.
    const std::string url = o.contains("url") && o["url"].is_string() ? o["url"].get<std::string>() : "";
    if (!isPlainRelativePath(url))
      throw bad(path + ".url",
                "a streamed animation written beside the world needs a relative path without \"..\"");
    float preload = 0.0f;
    if (o.contains("preload")) {
      if (!o["preload"].is_number()) throw bad(path + ".preload", "expected a number");
      preload = o["preload"].get<float>();
    }
    // Must outlive the packer below, which keeps addresses into it. Each stream packs a whole copy
    // of the world, so the cost grows with the number of streams.
    const json d = streamDescription(description, i, stream);
    // The stream's animation is the last object of the copy, so its index there equals the number
    // of objects in the original.
    const std::string appended = "$.objects[" + std::to_string(objects.size()) + "]";
    Packer packer(d);
    // The world's own pack has said what it has to say about the rest.
    PackOptions quiet = options;
    quiet.warn = nullptr;
    quiet.outputDirectory.clear();
    try {
      // The world's bytes are dropped. What is wanted is the engine's objects that pack() leaves
      // in the packer, with their refs resolved.
      packer.pack(quiet);
    } catch (const PackError& e) {
      // Said where the description has it: inside the stream.
      std::string message = e.what();
      // The search goes on from the place just replaced. The new text holds the index of the
      // animationUrl, which is smaller than the appended one, so it cannot match again and the
      // loop ends.
      for (std::size_t at = message.find(appended); at != std::string::npos; at = message.find(appended, at))
        message.replace(at, appended.size(), path + ".stream");
      throw PackError(e.code(), message);
    }
    // The object belongs to the packer, so it has to be written out before this round of the loop
    // ends.
    const auto* animation = dynamic_cast<const scene::Animation*>(packer.built(d["objects"].back()));
    if (!animation) throw bad(path + ".stream", "the engine refuses the stream's animation");
    // The same rule as for the world: the description's "compress", true by default, unless the
    // options decide.
    bool compress = true;
    if (description.contains("world") && description["world"].is_object() &&
        description["world"].contains("compress") && description["world"]["compress"].is_boolean())
      compress = description["world"]["compress"].get<bool>();
    if (options.compress >= 0) compress = options.compress != 0;
    std::vector<uint8_t> bytes = loader::writeAnimationStream(
        *animation, {preload, compress ? loader::Compression::deflate : loader::Compression::none});
    // An empty result is the sign of failure here.
    if (bytes.empty()) throw PackError(kExitIoError, "zlib could not compress " + url);
    files.push_back({url, std::move(bytes)});
  }
  return files;
}

}  // namespace kwm::pack
