// Model import: a scene description of what assimp reads from a model file,
// keeping what the model has that the engine can show (its node tree and
// names, meshes shared between nodes, materials and their textures, cameras,
// lights, node animations, vertex colours), and framing the model when it
// brings no camera.
#include <assimp/cimport.h>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <png.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "pack.h"
#include "pack_internal.h"

namespace kwm::pack {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

float clamp01(float f) { return std::clamp(f, 0.0f, 1.0f); }

json color(const aiColor3D& c) { return json::array({clamp01(c.r), clamp01(c.g), clamp01(c.b)}); }

json vec(const aiVector3D& v) { return json::array({v.x, v.y, v.z}); }

// Axis and angle in degrees of a rotation; a turn of 0 keeps the +y axis the
// descriptions default to.
std::pair<json, float> axisAngle(aiQuaternion q) {
  q.Normalize();
  if (q.w < 0) q = aiQuaternion(-q.w, -q.x, -q.y, -q.z);
  const float s = std::sqrt(std::max(0.0f, 1.0f - q.w * q.w));
  const float degrees = static_cast<float>(2.0 * std::acos(std::clamp(q.w, -1.0f, 1.0f)) / kRadiansPerDegree);
  if (s < 1e-6f || degrees < 1e-4f) return {json::array({0, 1, 0}), 0.0f};
  return {json::array({q.x / s, q.y / s, q.z / s}), degrees};
}

// The rotation that turns the frame's -z to `forward` and its +y towards `up`
// (cameras look and lights shine along -z).
aiQuaternion lookRotation(aiVector3D forward, aiVector3D up) {
  const aiVector3D z = (-forward).Normalize();
  aiVector3D y = up - z * (up * z);
  if (y.SquareLength() < 1e-12f) y = std::fabs(z.y) < 0.9f ? aiVector3D(0, 1, 0) : aiVector3D(0, 0, -1);
  y = y - z * (y * z);
  y.Normalize();
  const aiVector3D x = y ^ z;
  // Columns are the frame's axes in the parent's space.
  const aiMatrix3x3 m(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z);
  return aiQuaternion(m);
}

// The transform fields of a node matrix: scale, orientation, position.
void setTrs(json& t, const aiMatrix4x4& m) {
  aiVector3D scale, position;
  aiQuaternion rotation;
  m.Decompose(scale, rotation, position);
  if (position.SquareLength() > 0) t["position"] = vec(position);
  auto [axis, degrees] = axisAngle(rotation);
  if (degrees != 0.0f) {
    t["orientationAxis"] = axis;
    t["orientationAngle"] = degrees;
  }
  if (std::fabs(scale.x - 1) > 1e-6f || std::fabs(scale.y - 1) > 1e-6f || std::fabs(scale.z - 1) > 1e-6f)
    t["scale"] = vec(scale);
}

// Names as UTF-8: formats that predate it carry Latin-1 bytes, which are
// read as such.
std::string utf8(const char* text) {
  std::string out;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    int extra = *p < 0x80 ? 0 : (*p >> 5) == 6 ? 1 : (*p >> 4) == 14 ? 2 : (*p >> 3) == 30 ? 3 : -1;
    bool valid = extra >= 0;
    for (int k = 1; valid && k <= extra; ++k) valid = (p[k] >> 6) == 2;
    if (valid) {
      out.append(reinterpret_cast<const char*>(p), size_t(extra) + 1);
      p += extra + 1;
    } else {
      out += static_cast<char>(0xC0 | (*p >> 6));
      out += static_cast<char>(0x80 | (*p & 0x3F));
      ++p;
    }
  }
  return out;
}

std::string utf8(const aiString& s) { return utf8(s.C_Str()); }

bool finite(const aiVector3D& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::vector<uint8_t> readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<uint8_t> bytes;
  if (!in) return bytes;
  in.seekg(0, std::ios::end);
  const auto size = in.tellg();
  if (size <= 0) return bytes;
  bytes.resize(static_cast<size_t>(size));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), size);
  if (!in) bytes.clear();
  return bytes;
}

bool isPng(const std::vector<uint8_t>& b) {
  static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  return b.size() > 8 && std::memcmp(b.data(), sig, 8) == 0;
}

// A JPEG whose frame is baseline or extended sequential (the engine's decoder
// reads those; progressive and lossless ones are converted).
bool isSequentialJpeg(const std::vector<uint8_t>& b) {
  if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return false;
  size_t i = 2;
  while (i + 4 <= b.size()) {
    if (b[i] != 0xFF) return false;
    const uint8_t marker = b[i + 1];
    if (marker == 0xFF) {
      ++i;
      continue;
    }
    if (marker == 0xC0 || marker == 0xC1) return true;
    if (marker >= 0xC2 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) return false;
    if (marker == 0xDA || marker == 0xD9) return false;
    i += 2 + ((size_t(b[i + 2]) << 8) | b[i + 3]);
  }
  return false;
}

// 8-bit RGBA rows top first, written as a PNG.
bool writePng(const fs::path& file, int width, int height, const uint8_t* rgba) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  const bool ok = png_image_write_to_file(&image, file.c_str(), 0, rgba, 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

struct Decoded {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  bool translucent = false;  // some pixel's alpha is below 255
};

// Any picture a well-kept decoder reads (PNG, JPEG, TGA, BMP, PSD, GIF, HDR,
// PNM, ...), as RGBA.
bool decodeAny(const std::vector<uint8_t>& bytes, Decoded& out, std::string& why) {
  int w = 0, h = 0, n = 0;
  if (bytes.size() > INT32_MAX) {
    why = "it is too large";
    return false;
  }
  uint8_t* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n, 4);
  if (!pixels) {
    why = std::string("its picture cannot be decoded (") + stbi_failure_reason() + ")";
    return false;
  }
  out.width = w;
  out.height = h;
  out.rgba.assign(pixels, pixels + size_t(w) * size_t(h) * 4);
  stbi_image_free(pixels);
  out.translucent = false;
  for (size_t i = 3; i < out.rgba.size(); i += 4)
    if (out.rgba[i] != 255) {
      out.translucent = true;
      break;
    }
  return true;
}

// The file (or folder) in `dir` whose name is `name` in any letter case, or
// empty.
fs::path inAnyCase(const fs::path& dir, const std::string& name, bool folder = false) {
  std::error_code ec;
  auto fits = [&](const fs::path& p) {
    return folder ? fs::is_directory(p, ec) : fs::is_regular_file(p, ec);
  };
  if (fits(dir / name)) return dir / name;
  const std::string wanted = lower(name);
  for (fs::directory_iterator it(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    if (lower(it->path().filename().string()) == wanted && fits(it->path())) return it->path();
  return {};
}

// The file a material names, found as the other viewers find it: Windows
// separators read as '/', "//" (relative to the model, as some tools write)
// and "file://" dropped; then the path relative to the model's folder, as
// given when absolute, and the path's trailing parts (a model made on another
// machine names "D:/work/models/OBJ/tex.jpg") below the model's folder and
// the three folders above it, each part matched in any letter case; last,
// the file's name anywhere in the model's folder and two levels below it.
fs::path findTexture(const std::string& given, const fs::path& modelDir) {
  std::string name = given;
  std::replace(name.begin(), name.end(), '\\', '/');
  if (name.rfind("file://", 0) == 0) name = name.substr(7);
  if (name.rfind("//", 0) == 0) name = name.substr(2);
  if (name.size() > 2 && name[1] == ':') name = name.substr(2);  // a drive letter
  std::error_code ec;
  const fs::path p(name);
  if (p.is_relative() && fs::is_regular_file(modelDir / p, ec)) return modelDir / p;
  if (p.is_absolute() && fs::is_regular_file(p, ec)) return p;
  std::vector<std::string> parts;
  for (const fs::path& part : p.relative_path())
    if (!part.empty() && part != "." && part != "..") parts.push_back(part.string());
  if (parts.empty()) return {};
  fs::path base = modelDir.empty() ? fs::path(".") : modelDir;
  for (int up = 0; up <= 3; ++up) {
    // The last k parts, shortest first; above the model's folder at least
    // one folder must match too.
    for (size_t k = up == 0 ? 1 : 2; k <= parts.size(); ++k) {
      fs::path dir = base;
      for (size_t i = parts.size() - k; i + 1 < parts.size() && !dir.empty(); ++i)
        dir = inAnyCase(dir, parts[i], true);
      if (dir.empty()) continue;
      if (fs::path f = inAnyCase(dir, parts.back()); !f.empty()) return f;
    }
    if (!base.has_parent_path() || base.parent_path() == base) break;
    base = base.parent_path();
  }
  const std::string wanted = lower(parts.back());
  fs::recursive_directory_iterator it(modelDir.empty() ? fs::path(".") : modelDir,
                                      fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it.depth() > 2) {
      it.disable_recursion_pending();
      continue;
    }
    if (lower(it->path().filename().string()) == wanted && it->is_regular_file(ec)) return it->path();
  }
  return {};
}

class Importer {
 public:
  Importer(const aiScene* scene, const std::string& path, const ImportOptions& options)
      : scene_(scene),
        options_(options),
        modelDir_(fs::path(path).parent_path()),
        stem_(fs::path(path).stem().string()),
        outDir_(options.textureDirectory.empty() ? fs::path(".") : fs::path(options.textureDirectory)) {}

  json run() {
    for (unsigned i = 0; i < scene_->mNumMaterials; ++i) materials_.push_back(material(i));
    json roots = json::array();
    walk(roots);
    if (meshes_ == 0) throw PackError(kExitDataError, stem_ + ": the model holds no triangle mesh");
    animations();
    json rootChildren = roots;
    if (camera_.empty()) frame(rootChildren);
    if (!hasLights_) keyLight(rootChildren);
    if (!hasAmbient_) {
      objects_.push_back(
          {{"class", "ambientLight"}, {"name", unique("Ambient")}, {"color", {0.3, 0.3, 0.3}}});
      rootChildren.push_back(objects_.back()["name"]);
    }
    background();
    const std::string root = unique("Root");
    objects_.push_back({{"class", "transform"}, {"name", root}, {"children", rootChildren}});
    return {
        {"world", {{"scene", root}, {"background", "Background"}, {"camera", camera_}, {"maxFrameRate", 30}}},
        {"objects", objects_}};
  }

 private:
  void warn(const std::string& w) const {
    if (options_.warn) options_.warn(w);
  }

  std::string unique(const std::string& wanted) {
    std::string base = wanted.empty() ? stem_ : wanted;
    std::string name = base;
    for (int k = 2; !names_.insert(name).second; ++k) name = base + " " + std::to_string(k);
    return name;
  }

  // --- Materials and their textures ---

  struct MaterialInfo {
    std::string name;
    bool textured = false;
  };

  // The picture a material's map names, written beside the world as a URL
  // image; its image name, or empty (with a warning saying why).
  std::string texture(const aiMaterial* m, aiTextureType type, const std::string& materialName,
                      const char* role, bool* translucent = nullptr) {
    aiString file;
    if (m->GetTexture(type, 0, &file) != AI_SUCCESS) return {};
    const std::string given = utf8(file);
    if (auto it = textures_.find(given); it != textures_.end()) {
      if (translucent) *translucent = it->second.translucent;
      return it->second.image;
    }
    std::vector<uint8_t> bytes;
    std::string source;
    if (const aiTexture* embedded = scene_->GetEmbeddedTexture(file.C_Str())) {
      source = "the embedded picture " + given;
      if (embedded->mHeight == 0) {
        const auto* p = reinterpret_cast<const uint8_t*>(embedded->pcData);
        bytes.assign(p, p + embedded->mWidth);
      } else {
        // Raw texels, BGRA.
        Decoded d;
        d.width = static_cast<int>(embedded->mWidth);
        d.height = static_cast<int>(embedded->mHeight);
        d.rgba.resize(size_t(d.width) * size_t(d.height) * 4);
        for (size_t i = 0; i < size_t(d.width) * size_t(d.height); ++i) {
          const aiTexel& t = embedded->pcData[i];
          d.rgba[4 * i] = t.r;
          d.rgba[4 * i + 1] = t.g;
          d.rgba[4 * i + 2] = t.b;
          d.rgba[4 * i + 3] = t.a;
          d.translucent = d.translucent || t.a != 255;
        }
        return store(given, d, materialName, role, translucent);
      }
    } else {
      const fs::path found = findTexture(given, modelDir_);
      if (found.empty()) {
        warn("texture \"" + given + "\" (" + role + " of material \"" + materialName +
             "\") is not used: no such file beside the model");
        textures_[given] = {};
        return {};
      }
      source = found.string();
      bytes = readAll(found);
      if (bytes.empty()) {
        warn("texture \"" + source + "\" (" + role + " of material \"" + materialName +
             "\") is not used: it cannot be read");
        textures_[given] = {};
        return {};
      }
    }
    Decoded d;
    std::string why;
    if (!decodeAny(bytes, d, why)) {
      warn("texture \"" + source + "\" (" + role + " of material \"" + materialName +
           "\") is not used: " + why);
      textures_[given] = {};
      return {};
    }
    // PNG and sequential JPEG go as they are; every other format as PNG.
    if (isPng(bytes) || isSequentialJpeg(bytes)) {
      const std::string out = stem_ + "-" + std::to_string(++written_) + (isPng(bytes) ? ".png" : ".jpg");
      std::ofstream f(outDir_ / out, std::ios::binary);
      f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      if (!f) {
        warn("texture \"" + source + "\" is not used: " + (outDir_ / out).string() + " cannot be written");
        textures_[given] = {};
        return {};
      }
      return image(given, out, d.translucent, translucent);
    }
    return store(given, d, materialName, role, translucent);
  }

  std::string store(const std::string& given, const Decoded& d, const std::string& materialName,
                    const char* role, bool* translucent) {
    const std::string out = stem_ + "-" + std::to_string(++written_) + ".png";
    if (!writePng(outDir_ / out, d.width, d.height, d.rgba.data())) {
      warn("texture \"" + given + "\" (" + role + " of material \"" + materialName +
           "\") is not used: " + (outDir_ / out).string() + " cannot be written");
      textures_[given] = {};
      return {};
    }
    return image(given, out, d.translucent, translucent);
  }

  std::string image(const std::string& given, const std::string& url, bool isTranslucent, bool* translucent) {
    const std::string name = unique("Texture " + fs::path(url).stem().string());
    objects_.push_back({{"class", "imageUrl"}, {"name", name}, {"url", url}, {"important", true}});
    textures_[given] = {name, isTranslucent};
    if (translucent) *translucent = isTranslucent;
    return name;
  }

  MaterialInfo material(unsigned index) {
    const aiMaterial* m = scene_->mMaterials[index];
    aiString given;
    m->Get(AI_MATKEY_NAME, given);
    MaterialInfo info;
    info.name = unique(given.length ? utf8(given) : "Material " + std::to_string(index));
    json mat = {{"class", "material"}, {"name", info.name}};
    aiColor3D c;
    aiColor4D base;
    bool haveDiffuse = false;
    if (m->Get(AI_MATKEY_BASE_COLOR, base) == AI_SUCCESS) {
      mat["diffuse"] = color(aiColor3D(base.r, base.g, base.b));
      haveDiffuse = true;
    } else if (m->Get(AI_MATKEY_COLOR_DIFFUSE, c) == AI_SUCCESS) {
      mat["diffuse"] = color(c);
      haveDiffuse = true;
    }
    // Most formats leave the ambient colour out, black or at a token grey
    // (0.05 from several readers); the ambient light then shows nothing of
    // the model, so it follows the diffuse colour.
    if (m->Get(AI_MATKEY_COLOR_AMBIENT, c) == AI_SUCCESS && (c.r > 0.1f || c.g > 0.1f || c.b > 0.1f))
      mat["ambient"] = color(c);
    else if (haveDiffuse)
      mat["ambient"] = mat["diffuse"];
    float f = 0;
    float roughness = -1, metallic = 0;
    const bool pbr = m->Get(AI_MATKEY_ROUGHNESS_FACTOR, roughness) == AI_SUCCESS;
    m->Get(AI_MATKEY_METALLIC_FACTOR, metallic);
    if (pbr) {
      // The nearest the engine has: a highlight as tight and as bright as the
      // surface is smooth, coloured by the base colour on metals.
      const float smooth = clamp01(1.0f - roughness);
      mat["shininess"] = smooth * 0.8f;
      mat["shininessStrength"] = smooth * (0.3f + 0.7f * clamp01(metallic));
      if (metallic > 0.5f && haveDiffuse) mat["specular"] = mat["diffuse"];
    } else {
      if (m->Get(AI_MATKEY_COLOR_SPECULAR, c) == AI_SUCCESS) mat["specular"] = color(c);
      // The engine's exponent is 2^(10 x shininess).
      if (m->Get(AI_MATKEY_SHININESS, f) == AI_SUCCESS && f > 1.0f) {
        mat["shininess"] = std::clamp(std::log2(f) / 10.0f, 0.0f, 1.0f);
        float strength = 1.0f;
        m->Get(AI_MATKEY_SHININESS_STRENGTH, strength);
        mat["shininessStrength"] = std::clamp(strength, 0.0f, 1.0f);
      }
    }
    if (m->Get(AI_MATKEY_OPACITY, f) == AI_SUCCESS) mat["opacity"] = clamp01(f);
    if (m->Get(AI_MATKEY_COLOR_EMISSIVE, c) == AI_SUCCESS) {
      const float glow = std::max({c.r, c.g, c.b});
      if (glow > 0.01f) mat["selfIllumination"] = clamp01(glow);
    }
    int twoSided = 0;
    int flags = 0;
    if (m->Get(AI_MATKEY_TWOSIDED, twoSided) == AI_SUCCESS && twoSided) flags |= 1;

    bool translucent = false;
    std::string colour = texture(m, aiTextureType_BASE_COLOR, info.name, "base colour", &translucent);
    if (colour.empty()) colour = texture(m, aiTextureType_DIFFUSE, info.name, "diffuse map", &translucent);
    if (!colour.empty()) {
      mat["colorMap"] = colour;
      flags |= 2;  // filtered
      info.textured = true;
      // The picture's own alpha makes the material see-through where the
      // model asks for blending or cut-outs (glTF) or gives no mode.
      aiString alphaMode;
      const bool hasMode = m->Get("$mat.gltf.alphaMode", 0, 0, alphaMode) == AI_SUCCESS;
      if (translucent && (!hasMode || std::strcmp(alphaMode.C_Str(), "OPAQUE") != 0)) {
        mat["opacityMap"] = colour;
        mat["opacityFromAlpha"] = true;
      }
      // Texture colours are shown as they are, not tinted by a grey diffuse.
      if (!haveDiffuse) {
        mat["diffuse"] = "#FFFFFF";
        mat["ambient"] = "#FFFFFF";
      }
    }
    if (!mat.contains("opacityMap")) {
      const std::string opacity = texture(m, aiTextureType_OPACITY, info.name, "opacity map");
      if (!opacity.empty()) mat["opacityMap"] = opacity;
    }
    std::string bump = texture(m, aiTextureType_HEIGHT, info.name, "bump map");
    if (bump.empty()) bump = texture(m, aiTextureType_NORMALS, info.name, "normal map");
    if (!bump.empty()) mat["bumpMap"] = bump;
    const std::string reflection = texture(m, aiTextureType_REFLECTION, info.name, "reflection map");
    if (!reflection.empty()) mat["reflectionMap"] = reflection;
    for (auto [type, role] : {std::pair{aiTextureType_METALNESS, "metalness map"},
                              std::pair{aiTextureType_DIFFUSE_ROUGHNESS, "roughness map"},
                              std::pair{aiTextureType_EMISSIVE, "emissive map"},
                              std::pair{aiTextureType_AMBIENT_OCCLUSION, "occlusion map"},
                              std::pair{aiTextureType_SPECULAR, "specular map"}}) {
      aiString file;
      if (m->GetTexture(type, 0, &file) == AI_SUCCESS && !warnedKind_.count(info.name + role)) {
        warnedKind_.insert(info.name + role);
        warn("texture \"" + utf8(file) + "\" (" + role + " of material \"" + info.name +
             "\") is not used: the engine has no such map");
      }
    }
    if (flags) mat["flags"] = flags;
    objects_.push_back(mat);
    return info;
  }

  // --- The node tree ---

  // Each node becomes a transform of the same name holding its meshes, its
  // camera or light, and its children; a mesh that a second node shows is a
  // mesh instance there. Walked without recursion.
  void walk(json& roots) {
    std::map<std::string, const aiCamera*> cameras;
    std::map<std::string, const aiLight*> lights;
    for (unsigned i = 0; i < scene_->mNumCameras; ++i)
      cameras[scene_->mCameras[i]->mName.C_Str()] = scene_->mCameras[i];
    for (unsigned i = 0; i < scene_->mNumLights; ++i)
      lights[scene_->mLights[i]->mName.C_Str()] = scene_->mLights[i];
    // Transforms are emitted once the walk has given each its children.
    struct Pending {
      json transform;
      json children = json::array();
    };
    struct Visit {
      const aiNode* node;
      aiMatrix4x4 parentToWorld;
      long parent;  // index in `pending`, -1 for the root
    };
    std::vector<Pending> pending;
    std::vector<Visit> visits{{scene_->mRootNode, aiMatrix4x4(), -1}};
    while (!visits.empty()) {
      const Visit v = visits.back();
      visits.pop_back();
      const aiNode* node = v.node;
      const aiMatrix4x4 toWorld = v.parentToWorld * node->mTransformation;
      Pending p;
      const std::string name = unique(node->mName.length ? utf8(node->mName) : stem_);
      nodeTransform_.emplace(node->mName.C_Str(), name);
      p.transform = {{"class", "transform"}, {"name", name}};
      setTrs(p.transform, node->mTransformation);
      for (unsigned k = 0; k < node->mNumMeshes; ++k) {
        const std::string shape = mesh(node->mMeshes[k], toWorld);
        if (!shape.empty()) p.children.push_back(shape);
      }
      if (auto it = cameras.find(node->mName.C_Str()); it != cameras.end())
        p.children.push_back(camera(*it->second));
      if (auto it = lights.find(node->mName.C_Str()); it != lights.end()) {
        const std::string l = light(*it->second, toWorld);
        if (!l.empty()) p.children.push_back(l);
      }
      const long at = static_cast<long>(pending.size());
      if (v.parent >= 0)
        pending[static_cast<size_t>(v.parent)].children.push_back(name);
      else
        roots.push_back(name);
      pending.push_back(std::move(p));
      // Children in their order: pushed last first.
      for (unsigned k = node->mNumChildren; k-- > 0;) visits.push_back({node->mChildren[k], toWorld, at});
    }
    for (Pending& p : pending) {
      if (!p.children.empty()) p.transform["children"] = std::move(p.children);
      objects_.push_back(std::move(p.transform));
    }
  }

  // The mesh's shape: the mesh itself the first time, an instance of it after.
  std::string mesh(unsigned index, const aiMatrix4x4& toWorld) {
    const aiMesh* mesh = scene_->mMeshes[index];
    bound(mesh, toWorld);
    if (auto it = meshNames_.find(index); it != meshNames_.end()) {
      if (it->second.empty()) return {};
      const std::string name = unique(it->second + " copy");
      objects_.push_back({{"class", "meshInstance"},
                          {"name", name},
                          {"mesh", it->second},
                          {"materials", meshMaterials_[index]}});
      return name;
    }
    meshNames_[index] = {};
    if (!(mesh->mPrimitiveTypes & aiPrimitiveType_TRIANGLE) || mesh->mNumVertices == 0) return {};
    if (mesh->mNumBones > 0 && !warnedSkin_) {
      warnedSkin_ = true;
      warn("the model's skinned meshes are imported in their rest pose: skin animation is not imported");
    }
    if (mesh->mNumAnimMeshes > 0 && !warnedMorph_) {
      warnedMorph_ = true;
      warn("the model's morph targets are not imported: its meshes keep their base shape");
    }
    json positions = json::array(), normals = json::array(), uvs = json::array();
    for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
      if (!finite(mesh->mVertices[v]))
        throw PackError(kExitDataError, "vertex " + std::to_string(v) + " of mesh \"" + utf8(mesh->mName) +
                                            "\" is not a finite point");
      positions.push_back(vec(mesh->mVertices[v]));
      // A normal the reader could not make (a degenerate face) points along z.
      if (mesh->HasNormals())
        normals.push_back(finite(mesh->mNormals[v]) ? vec(mesh->mNormals[v]) : json::array({0, 0, 1}));
      if (mesh->HasTextureCoords(0))
        uvs.push_back({mesh->mTextureCoords[0][v].x, 1.0f - mesh->mTextureCoords[0][v].y, 0.0f});
    }
    const MaterialInfo& mat = materials_.at(mesh->mMaterialIndex);
    // Vertex colours, on an untextured material: faces grouped by their
    // colour (8 levels a channel), each group with a material of that colour.
    std::map<int, json> groups;
    const bool coloured = mesh->HasVertexColors(0) && !mat.textured;
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
      const aiFace& face = mesh->mFaces[f];
      if (face.mNumIndices != 3) continue;
      int group = -1;
      if (coloured) {
        aiColor4D sum(0, 0, 0, 0);
        for (int k = 0; k < 3; ++k) sum = sum + mesh->mColors[0][face.mIndices[k]];
        auto level = [](float c) { return std::clamp(static_cast<int>(c / 3.0f * 7.0f + 0.5f), 0, 7); };
        group = (level(sum.r) << 6) | (level(sum.g) << 3) | level(sum.b);
      }
      groups[group].push_back({face.mIndices[0], face.mIndices[1], face.mIndices[2]});
    }
    if (groups.empty()) return {};
    json facetLists = json::array(), materials = json::array();
    for (auto& [group, faces] : groups) {
      std::string material = mat.name;
      if (group >= 0) material = vertexColourMaterial(mat.name, group);
      facetLists.push_back({{"material", material}, {"faces", std::move(faces)}});
      materials.push_back(material);
    }
    const std::string name = unique(mesh->mName.length ? utf8(mesh->mName) : stem_ + " mesh");
    json shape = {{"name", name}, {"positions", positions}, {"facetLists", facetLists}};
    if (!uvs.empty()) shape["uvs"] = uvs;
    if (options_.subdivide) {
      shape["class"] = "subdivisionSurface";
      shape["displayLevel"] = 1;
      shape["builtLevel"] = 1;
    } else {
      shape["class"] = "mesh";
      if (!normals.empty()) shape["normals"] = normals;
    }
    objects_.push_back(shape);
    meshNames_[index] = name;
    meshMaterials_[index] = materials;
    ++meshes_;
    return name;
  }

  std::string vertexColourMaterial(const std::string& base, int group) {
    const std::string key = base + "#" + std::to_string(group);
    if (auto it = colourMaterials_.find(key); it != colourMaterials_.end()) return it->second;
    const float r = ((group >> 6) & 7) / 7.0f, g = ((group >> 3) & 7) / 7.0f, b = (group & 7) / 7.0f;
    const std::string name = unique(base + " colour " + std::to_string(group));
    objects_.push_back(
        {{"class", "material"}, {"name", name}, {"diffuse", {r, g, b}}, {"ambient", {r, g, b}}});
    colourMaterials_[key] = name;
    return name;
  }

  void bound(const aiMesh* mesh, const aiMatrix4x4& toWorld) {
    for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
      const aiVector3D p = toWorld * mesh->mVertices[v];
      lo_.x = std::min(lo_.x, p.x), lo_.y = std::min(lo_.y, p.y), lo_.z = std::min(lo_.z, p.z);
      hi_.x = std::max(hi_.x, p.x), hi_.y = std::max(hi_.y, p.y), hi_.z = std::max(hi_.z, p.z);
    }
  }

  // A camera of the file: a transform under its node placing it as the file
  // does; the first becomes the world's camera.
  std::string camera(const aiCamera& c) {
    const std::string name = unique(c.mName.length ? utf8(c.mName) + " camera" : "Camera");
    // The importer's readers (Collada, glTF, FBX) give the whole horizontal
    // angle of the view (its documentation says half: measured on the test
    // models, it is the whole); the engine's zoom is the tangent of half.
    float zoom = std::clamp(std::tan(std::clamp(c.mHorizontalFOV, 0.02f, 3.1f) / 2), 0.01f, 60.0f);
    if (c.mHorizontalFOV <= 0.0f) {
      // Orthographic: the engine's cameras all have perspective.
      zoom = std::tan(std::numbers::pi_v<float> / 6);
      warn("camera \"" + utf8(c.mName) + "\" is orthographic: imported with a 60 degree perspective view");
    }
    const float front = c.mClipPlaneNear > 0 ? c.mClipPlaneNear : 0.1f;
    const float back = std::max(c.mClipPlaneFar - front, front);
    objects_.push_back(
        {{"class", "camera"}, {"name", name}, {"zoom", zoom}, {"front", front}, {"backOffset", back}});
    json t = {{"class", "transform"}, {"name", unique(name + " view")}, {"children", {name}}};
    if (c.mPosition.SquareLength() > 0) t["position"] = vec(c.mPosition);
    aiVector3D look = c.mLookAt, up = c.mUp;
    if (look.SquareLength() < 1e-12f) look = aiVector3D(0, 0, -1);
    auto [axis, degrees] = axisAngle(lookRotation(look, up));
    if (degrees != 0.0f) {
      t["orientationAxis"] = axis;
      t["orientationAngle"] = degrees;
    }
    objects_.push_back(t);
    if (camera_.empty()) camera_ = name;
    return t["name"];
  }

  // A light of the file. Its brightness is its colour's largest channel (at
  // most 2), its colour the rest; lights that fade with distance fade from
  // where they reach the model's middle, so the model is lit as the file
  // means whatever its units.
  std::string light(const aiLight& l, const aiMatrix4x4& toWorld) {
    aiColor3D c = l.mColorDiffuse;
    const float peak = std::max({c.r, c.g, c.b});
    if (l.mType == aiLightSource_AMBIENT) {
      hasAmbient_ = true;
      const std::string name = unique(l.mName.length ? utf8(l.mName) : "Ambient");
      objects_.push_back({{"class", "ambientLight"}, {"name", name}, {"color", color(l.mColorAmbient)}});
      return name;
    }
    hasLights_ = true;
    const std::string name = unique(l.mName.length ? utf8(l.mName) + " light" : "Light");
    json light = {{"class", "light"}, {"name", name}};
    if (peak > 0) light["color"] = color(aiColor3D(c.r / peak, c.g / peak, c.b / peak));
    light["brightness"] = std::min(peak, 2.0f);
    switch (l.mType) {
      case aiLightSource_DIRECTIONAL:
        light["flags"] = 1;
        break;
      case aiLightSource_SPOT: {
        // The file gives the cone's half angles; the engine its full widths.
        const float outer = static_cast<float>(2.0 * l.mAngleOuterCone / kRadiansPerDegree);
        const float inner = static_cast<float>(2.0 * l.mAngleInnerCone / kRadiansPerDegree);
        light["beamWidth"] = std::clamp(outer, 1.0f, 179.0f);
        light["innerBeamWidth"] = std::clamp(inner, 0.0f, std::clamp(outer, 1.0f, 179.0f));
        break;
      }
      default:
        if (l.mType != aiLightSource_POINT)
          warn("light \"" + utf8(l.mName) + "\" is an area or unknown kind: imported as a point light");
        break;
    }
    if (l.mType != aiLightSource_DIRECTIONAL) {
      const int decay = l.mAttenuationQuadratic > 0 ? 2 : l.mAttenuationLinear > 0 ? 1 : 0;
      light["decay"] = decay;
      fadingLights_.push_back({objects_.size(), toWorld * l.mPosition});
    }
    objects_.push_back(light);
    json t = {{"class", "transform"}, {"name", unique(name + " place")}, {"children", {name}}};
    if (l.mPosition.SquareLength() > 0) t["position"] = vec(l.mPosition);
    if (l.mType != aiLightSource_POINT && l.mDirection.SquareLength() > 1e-12f) {
      auto [axis, degrees] = axisAngle(lookRotation(l.mDirection, l.mUp));
      if (degrees != 0.0f) {
        t["orientationAxis"] = axis;
        t["orientationAngle"] = degrees;
      }
    }
    objects_.push_back(t);
    return t["name"];
  }

  // --- Animations ---

  void animations() {
    // Decay starts are known once the model's bounds are.
    const aiVector3D centre = (lo_ + hi_) * 0.5f;
    for (auto [at, position] : fadingLights_)
      objects_[at]["decayStart"] = std::max((position - centre).Length(), 1e-3f * radius());
    for (unsigned a = 0; a < scene_->mNumAnimations; ++a) {
      const aiAnimation* anim = scene_->mAnimations[a];
      if (anim->mNumMorphMeshChannels > 0 || anim->mNumMeshChannels > 0) {
        if (!warnedMorph_) {
          warnedMorph_ = true;
          warn("the model's mesh and morph animations are not imported: its meshes keep their base shape");
        }
      }
      const double perSecond = anim->mTicksPerSecond > 0 ? anim->mTicksPerSecond : 25.0;
      json channels = json::array();
      double end = 0;
      for (unsigned c = 0; c < anim->mNumChannels; ++c) {
        const aiNodeAnim* na = anim->mChannels[c];
        auto it = nodeTransform_.find(na->mNodeName.C_Str());
        if (it == nodeTransform_.end()) continue;
        const std::string& target = it->second;
        auto keys = [&](const char* cls, unsigned count, auto time, auto value) {
          json times = json::array(), values = json::array();
          double last = -1;
          for (unsigned k = 0; k < count; ++k) {
            const double t = time(k) / perSecond;
            if (t <= last) continue;  // the engine's keys ascend
            last = t;
            times.push_back(t);
            values.push_back(value(k));
            end = std::max(end, t);
          }
          if (!times.empty())
            channels.push_back({{"class", cls}, {"targets", {target}}, {"times", times}, {"values", values}});
        };
        keys(
            "positionChannel", na->mNumPositionKeys, [&](unsigned k) { return na->mPositionKeys[k].mTime; },
            [&](unsigned k) { return vec(na->mPositionKeys[k].mValue); });
        keys(
            "orientationChannel", na->mNumRotationKeys,
            [&](unsigned k) { return na->mRotationKeys[k].mTime; },
            [&](unsigned k) {
              auto [axis, degrees] = axisAngle(na->mRotationKeys[k].mValue);
              return json::array({axis[0], axis[1], axis[2], degrees});
            });
        keys(
            "scaleChannel", na->mNumScalingKeys, [&](unsigned k) { return na->mScalingKeys[k].mTime; },
            [&](unsigned k) { return vec(na->mScalingKeys[k].mValue); });
      }
      if (channels.empty()) continue;
      const std::string name =
          unique(anim->mName.length ? utf8(anim->mName) : "Animation " + std::to_string(a));
      objects_.push_back({{"class", "animation"},
                          {"name", name},
                          {"autoStart", !startedOne_},
                          {"loops", 0},
                          {"animEndTime", std::max(end, 1e-3)},
                          {"channels", channels}});
      startedOne_ = true;
    }
  }

  // --- Framing, light and backdrop for a model that brings none ---

  float radius() const {
    const aiVector3D half = (hi_ - lo_) * 0.5f;
    return std::max(half.Length(), 1e-3f);
  }

  // The view direction (from the model's middle to the camera) and up.
  std::pair<aiVector3D, aiVector3D> viewDirection() const {
    const std::string& v = options_.view;
    if (v == "front") return {{0, 0, 1}, {0, 1, 0}};
    if (v == "back") return {{0, 0, -1}, {0, 1, 0}};
    if (v == "left") return {{-1, 0, 0}, {0, 1, 0}};
    if (v == "right") return {{1, 0, 0}, {0, 1, 0}};
    if (v == "top") return {{0, 1, 0}, {0, 0, -1}};
    // Three-quarter view from above: 45 degrees round from the front
    // towards the right, 30 degrees up.
    const float c30 = std::cos(std::numbers::pi_v<float> / 6), s45 = std::numbers::sqrt2_v<float> / 2;
    return {{c30 * s45, 0.5f, c30 * s45}, {0, 1, 0}};
  }

  void frame(json& rootChildren) {
    const aiVector3D centre = (lo_ + hi_) * 0.5f;
    const float r = radius();
    auto [dir, up] = viewDirection();
    // The bounding sphere inside the narrower half angle of a 4:3 view at
    // zoom 1 (tan = 0.75, sin = 0.6), with a little room.
    const float distance = r / 0.6f * 1.05f;
    const std::string cam = unique("Camera");
    objects_.push_back({{"class", "camera"},
                        {"name", cam},
                        {"front", std::max(distance - 2.0f * r, 0.01f * r)},
                        {"backOffset", 4.0f * r + distance}});
    auto [axis, degrees] = axisAngle(lookRotation(-dir, up));
    json t = {{"class", "transform"},
              {"name", unique("CameraTransform")},
              {"position", vec(centre + dir * distance)},
              {"children", {cam}}};
    if (degrees != 0.0f) {
      t["orientationAxis"] = axis;
      t["orientationAngle"] = degrees;
    }
    objects_.push_back(t);
    rootChildren.push_back(t["name"]);
    camera_ = cam;
    viewDir_ = dir;
    viewUp_ = up;
  }

  // A sun over the viewer's left shoulder.
  void keyLight(json& rootChildren) {
    const aiVector3D right = (viewUp_ ^ viewDir_).Normalize();
    const aiVector3D from = (viewDir_ + viewUp_ * 0.8f - right * 0.6f).Normalize();
    const std::string name = unique("Key light");
    objects_.push_back({{"class", "light"}, {"name", name}, {"flags", 1}, {"brightness", 0.9}});
    json t = {{"class", "transform"}, {"name", unique("Key light direction")}, {"children", {name}}};
    auto [axis, degrees] = axisAngle(lookRotation(-from, viewUp_));
    if (degrees != 0.0f) {
      t["orientationAxis"] = axis;
      t["orientationAngle"] = degrees;
    }
    objects_.push_back(t);
    rootChildren.push_back(t["name"]);
  }

  // A neutral grey behind the model: the renderer clears to the ambient
  // colour of a "BackgroundMaterial" on the background's first child.
  void background() {
    names_.insert("BackgroundMaterial");
    names_.insert("Background");
    objects_.push_back({{"class", "material"}, {"name", "BackgroundMaterial"}, {"ambient", "#6E737B"}});
    const std::string box = unique("BackgroundBox");
    objects_.push_back({{"class", "box"}, {"name", box}, {"material", "BackgroundMaterial"}});
    objects_.push_back({{"class", "transform"}, {"name", "Background"}, {"children", {box}}});
  }

  struct Texture {
    std::string image;
    bool translucent = false;
  };

  const aiScene* scene_;
  const ImportOptions& options_;
  fs::path modelDir_;
  std::string stem_;
  fs::path outDir_;
  json objects_ = json::array();
  std::set<std::string> names_;
  std::vector<MaterialInfo> materials_;
  std::map<std::string, Texture> textures_;
  std::set<std::string> warnedKind_;
  int written_ = 0;
  std::map<unsigned, std::string> meshNames_;
  std::map<unsigned, json> meshMaterials_;
  std::map<std::string, std::string> colourMaterials_;
  std::map<std::string, std::string> nodeTransform_;
  std::vector<std::pair<size_t, aiVector3D>> fadingLights_;
  aiVector3D lo_{1e30f, 1e30f, 1e30f}, hi_{-1e30f, -1e30f, -1e30f};
  aiVector3D viewDir_{0, 0, 1}, viewUp_{0, 1, 0};
  std::string camera_;
  int meshes_ = 0;
  bool hasLights_ = false, hasAmbient_ = false;
  bool warnedSkin_ = false, warnedMorph_ = false, startedOne_ = false;
};

}  // namespace

const std::vector<std::string>& importViews() {
  static const std::vector<std::string> views = {"iso", "front", "back", "left", "right", "top"};
  return views;
}

json importModel(const std::string& path, const ImportOptions& options) {
  const std::vector<std::string>& views = importViews();
  if (std::find(views.begin(), views.end(), options.view) == views.end())
    throw PackError(kExitUsage, "--view " + options.view + ": give front, back, left, right, top or iso");
  const unsigned flags = aiProcess_Triangulate | aiProcess_JoinIdenticalVertices |
                         aiProcess_GenSmoothNormals | aiProcess_SortByPType | aiProcess_ValidateDataStructure;
  const aiScene* scene = aiImportFile(path.c_str(), flags);
  if (!scene || !scene->mRootNode)
    throw PackError(kExitDataError,
                    path + ": the model cannot be read (" + std::string(aiGetErrorString()) + ")");
  try {
    json description = Importer(scene, path, options).run();
    aiReleaseImport(scene);
    return description;
  } catch (...) {
    aiReleaseImport(scene);
    throw;
  }
}

std::vector<std::string> importFormats() {
  aiString list;
  aiGetExtensionList(&list);
  std::vector<std::string> out;
  std::string all = list.C_Str();
  size_t at = 0;
  while (at < all.size()) {
    size_t end = all.find(';', at);
    if (end == std::string::npos) end = all.size();
    std::string ext = all.substr(at, end - at);
    if (ext.rfind("*.", 0) == 0) ext = ext.substr(2);
    if (!ext.empty()) out.push_back(ext);
    at = end + 1;
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace kwm::pack
