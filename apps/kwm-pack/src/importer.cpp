#include <assimp/cimport.h>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "pack.h"

namespace kwm::pack {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

json color(const aiColor3D& c) {
  auto clamp = [](float f) { return std::clamp(f, 0.0f, 1.0f); };
  return json::array({clamp(c.r), clamp(c.g), clamp(c.b)});
}

// The texture as a URL image beside the output; an empty string when there is
// none or it cannot be copied.
std::string copyTexture(const aiScene* scene, const aiMaterial* m, const fs::path& modelDir,
                        const ImportOptions& options, int materialIndex) {
  aiString file;
  if (m->GetTexture(aiTextureType_DIFFUSE, 0, &file) != AI_SUCCESS) return {};
  const std::string name = file.C_Str();
  const fs::path outDir =
      options.textureDirectory.empty() ? fs::path(".") : fs::path(options.textureDirectory);
  std::error_code ec;
  if (const aiTexture* embedded = scene->GetEmbeddedTexture(file.C_Str())) {
    // Only compressed (PNG/JPEG) embedded pictures can be handed on as files.
    if (embedded->mHeight != 0) return {};
    const std::string ext = embedded->achFormatHint[0] ? embedded->achFormatHint : "png";
    const std::string outName = "texture" + std::to_string(materialIndex) + "." + ext;
    std::ofstream out(outDir / outName, std::ios::binary);
    out.write(reinterpret_cast<const char*>(embedded->pcData), embedded->mWidth);
    return out ? outName : std::string();
  }
  fs::path source = modelDir / fs::path(name).relative_path();
  if (!fs::exists(source, ec)) source = modelDir / fs::path(name).filename();
  if (!fs::exists(source, ec)) return {};
  const std::string outName = source.filename().string();
  if (!fs::equivalent(source, outDir / outName, ec))
    fs::copy_file(source, outDir / outName, fs::copy_options::overwrite_existing, ec);
  return ec ? std::string() : outName;
}

}  // namespace

json importModel(const std::string& path, const ImportOptions& options) {
  const unsigned flags = aiProcess_Triangulate | aiProcess_JoinIdenticalVertices |
                         aiProcess_GenSmoothNormals | aiProcess_PreTransformVertices | aiProcess_SortByPType |
                         aiProcess_ValidateDataStructure;
  const aiScene* scene = aiImportFile(path.c_str(), flags);
  if (!scene || !scene->mRootNode)
    throw PackError(kExitDataError,
                    path + ": the model cannot be read (" + std::string(aiGetErrorString()) + ")");

  json objects = json::array();
  json children = json::array();
  const fs::path modelDir = fs::path(path).parent_path();
  const std::string stem = fs::path(path).stem().string();

  for (unsigned i = 0; i < scene->mNumMaterials; ++i) {
    const aiMaterial* m = scene->mMaterials[i];
    json mat = {{"class", "material"}, {"name", "Material " + std::to_string(i)}};
    aiColor3D c;
    if (m->Get(AI_MATKEY_COLOR_DIFFUSE, c) == AI_SUCCESS) mat["diffuse"] = color(c);
    if (m->Get(AI_MATKEY_COLOR_AMBIENT, c) == AI_SUCCESS) mat["ambient"] = color(c);
    if (m->Get(AI_MATKEY_COLOR_SPECULAR, c) == AI_SUCCESS) mat["specular"] = color(c);
    float f = 0;
    // The engine's exponent is 2^(10 x shininess).
    if (m->Get(AI_MATKEY_SHININESS, f) == AI_SUCCESS && f > 1.0f)
      mat["shininess"] = std::clamp(std::log2(f) / 10.0f, 0.0f, 1.0f);
    if (m->Get(AI_MATKEY_OPACITY, f) == AI_SUCCESS) mat["opacity"] = std::clamp(f, 0.0f, 1.0f);
    const std::string texture = copyTexture(scene, m, modelDir, options, static_cast<int>(i));
    if (!texture.empty()) {
      const std::string imageName = "Texture " + std::to_string(i);
      objects.push_back({{"class", "imageUrl"}, {"name", imageName}, {"url", texture}, {"important", true}});
      mat["colorMap"] = imageName;
    }
    objects.push_back(mat);
  }

  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  int meshCount = 0;
  for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
    const aiMesh* mesh = scene->mMeshes[i];
    if (!(mesh->mPrimitiveTypes & aiPrimitiveType_TRIANGLE) || mesh->mNumVertices == 0) continue;
    json positions = json::array(), normals = json::array(), uvs = json::array(), faces = json::array();
    for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
      const aiVector3D& p = mesh->mVertices[v];
      positions.push_back({p.x, p.y, p.z});
      const float q[3] = {p.x, p.y, p.z};
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], q[k]);
        hi[k] = std::max(hi[k], q[k]);
      }
      if (mesh->HasNormals())
        normals.push_back({mesh->mNormals[v].x, mesh->mNormals[v].y, mesh->mNormals[v].z});
      if (mesh->HasTextureCoords(0))
        uvs.push_back({mesh->mTextureCoords[0][v].x, 1.0f - mesh->mTextureCoords[0][v].y, 0.0f});
    }
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
      const aiFace& face = mesh->mFaces[f];
      if (face.mNumIndices != 3) continue;
      faces.push_back({face.mIndices[0], face.mIndices[1], face.mIndices[2]});
    }
    if (faces.empty()) continue;
    const std::string name = mesh->mName.length ? std::string(mesh->mName.C_Str()) + " " + std::to_string(i)
                                                : stem + " " + std::to_string(i);
    json facetList = {{"material", "Material " + std::to_string(mesh->mMaterialIndex)}, {"faces", faces}};
    json shape = {{"name", name}, {"positions", positions}, {"facetLists", json::array({facetList})}};
    if (!uvs.empty()) shape["uvs"] = uvs;
    if (options.subdivide) {
      shape["class"] = "subdivisionSurface";
      shape["displayLevel"] = 1;
      shape["builtLevel"] = 1;
    } else {
      shape["class"] = "mesh";
      if (!normals.empty()) shape["normals"] = normals;
    }
    objects.push_back(shape);
    children.push_back(name);
    ++meshCount;
  }
  const unsigned sceneCameras = scene->mNumCameras, sceneLights = scene->mNumLights;
  aiReleaseImport(scene);
  if (meshCount == 0) throw PackError(kExitDataError, path + ": the model holds no triangle mesh");

  // Files with cameras and lights keep none of them through the flattening
  // above, so the view is always made here: a camera on +z of the model's box
  // looking back at its centre (cameras look along -z), a light beside it.
  static_cast<void>(sceneCameras);
  static_cast<void>(sceneLights);
  float centre[3], half[3], radius = 0.0f;
  for (int k = 0; k < 3; ++k) {
    centre[k] = 0.5f * (lo[k] + hi[k]);
    half[k] = 0.5f * (hi[k] - lo[k]);
    radius = std::max(radius, half[k]);
  }
  radius = std::max(radius, 1e-3f);
  // At zoom 1 the view spans as far to each side as it is deep, and 3/4 of
  // that up and down in a 4:3 embed: the box's front face fills 80% of it.
  const float distance = half[2] + std::max({half[0], half[1] / 0.75f, 1e-3f}) / 0.8f;
  objects.push_back(
      {{"class", "camera"}, {"name", "Camera"}, {"front", 0.01f * radius}, {"backOffset", 20.0f * radius}});
  objects.push_back({{"class", "transform"},
                     {"name", "CameraTransform"},
                     {"position", {centre[0], centre[1], centre[2] + distance}},
                     {"children", {"Camera"}}});
  // Without decay: a point light fades as 1 / distance in the model's own
  // units, which left models a few hundred units across unlit.
  objects.push_back({{"class", "light"}, {"name", "Light"}, {"brightness", 1.0f}, {"decay", 0}});
  objects.push_back({{"class", "transform"},
                     {"name", "LightTransform"},
                     {"position", {centre[0] + distance, centre[1] + distance, centre[2] + distance}},
                     {"children", {"Light"}}});
  objects.push_back({{"class", "ambientLight"}, {"name", "Ambient"}, {"color", {0.3, 0.3, 0.3}}});
  json rootChildren = children;
  for (const char* n : {"CameraTransform", "LightTransform", "Ambient"}) rootChildren.push_back(n);
  objects.push_back({{"class", "transform"}, {"name", "Root"}, {"children", rootChildren}});
  return {{"world", {{"scene", "Root"}, {"camera", "Camera"}, {"maxFrameRate", 30}}}, {"objects", objects}};
}

}  // namespace kwm::pack
