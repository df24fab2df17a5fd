// kwm-pack's library: JSON scene descriptions to world containers, the
// listing of a container, and model import. The command line (main.cpp) and
// the tests share it.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kwm::pack {

// Exit codes of the tool, after sysexits.
enum ExitCode : int {
  kExitOk = 0,
  kExitUsage = 2,
  kExitDataError = 65,
  kExitNoInput = 66,
  kExitCantCreate = 73,
  kExitIoError = 74,
};

// A refusal with the exit code it ends the tool with and a message that says
// what and where (a JSON path such as `objects[3].children[1]`, or a byte
// offset). The tool is no engine code: it reports through this exception and
// main turns it into a message and an exit code.
class PackError : public std::runtime_error {
 public:
  PackError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

struct PackOptions {
  // null: as the description says ("compress", true by default).
  int compress = -1;
  // Where the world file goes: relative URLs that name no file there are
  // warned about. Empty: not checked.
  std::string outputDirectory;
  // Hears each warning (a path and what is likely wrong); the world is still
  // written. Null: warnings are dropped.
  std::function<void(const std::string&)> warn;
};

// The description in a JSON text. Throws PackError (65) for a text that is
// not JSON or holds a number beyond a double's range, with the JSON path of
// the place and `source` (the file's name) in the message.
nlohmann::json parseDescription(const std::vector<uint8_t>& text, const std::string& source);

// The container a description makes. Throws PackError.
std::vector<uint8_t> packScene(const nlohmann::json& description, const PackOptions& options = {});

// A streamed animation file that a description's animationUrl carries in
// its "stream" (the channels and events of an animation), to be written at
// `url`, relative to the world file's directory.
struct AnimationFile {
  std::string url;
  std::vector<uint8_t> bytes;
};

// The streamed animation files of a description, in description order; the
// header takes the animationUrl's own timing and preload. Throws PackError
// (65) with the JSON path for a bad stream, or for a url that is not a plain
// relative path (no scheme, no absolute path, no ".."), which could name a
// file outside the world's directory.
std::vector<AnimationFile> packAnimationStreams(const nlohmann::json& description,
                                                const PackOptions& options = {});

// A readable listing of a streamed animation file's blocks. Throws
// PackError (65) with the byte offset and the reason on a bad file.
std::string dumpAnimationStream(const std::vector<uint8_t>& file);

// A readable listing of a container's records and fields. Throws PackError
// (65) with the byte offset and the reason on a bad file.
std::string dumpWorld(const std::vector<uint8_t>& file);

struct ImportOptions {
  bool subdivide = false;
  // Where the model's textures are written, named after the model
  // ("engine-1.png"), as the URL images of the world beside them.
  std::string textureDirectory;
  // How a model without a camera of its own is framed: "iso" (a
  // three-quarter view from above), "front", "back", "left", "right", "top".
  std::string view = "iso";
  // Hears what of the model is left out, and why (a texture that is
  // missing or cannot be decoded, skin and morph animation, ...).
  std::function<void(const std::string&)> warn;
};

// The views --view names for a model without a camera, "iso" first (the
// default).
const std::vector<std::string>& importViews();

// A scene description of a model read through assimp. Throws PackError (65
// for a file assimp cannot read, 2 for an unknown view).
nlohmann::json importModel(const std::string& path, const ImportOptions& options);

// The file extensions the importer reads, sorted ("3ds", "fbx", "glb", ...).
std::vector<std::string> importFormats();

// What one import may cost. A hostile or broken model can make the importer
// ask for any amount of memory or loop for long.
struct ImportLimits {
  uint64_t memoryBytes = uint64_t(4) << 30;
  unsigned seconds = 300;
};

// Whether the tools take `path` as a model to import rather than a world
// file: it does not start as a world file does and its extension is one the
// importer reads. A missing file is no model.
bool isImportableModel(const std::string& path);

// A model imported for viewing: its world and textures in a temporary folder
// of their own, removed when this goes.
class ImportedModel {
 public:
  // Throws PackError as importWorld does.
  ImportedModel(const std::string& model, const ImportOptions& options, const ImportLimits& limits = {});
  ~ImportedModel();
  ImportedModel(const ImportedModel&) = delete;
  ImportedModel& operator=(const ImportedModel&) = delete;
  // The world file, beside the model's textures.
  const std::string& world() const { return world_; }

 private:
  std::string folder_;
  std::string world_;
};

// importModel and packScene, run in a child process held to `limits` (its
// address space and CPU time): the world file. Warnings reach
// options.warn. Throws PackError: the child's own refusal, or 65 when the
// import went past a bound or died, saying which.
std::vector<uint8_t> importWorld(const std::string& path, const ImportOptions& options,
                                 const PackOptions& packOptions, const ImportLimits& limits);

// The field table of FORMAT.md: every class whose fields the engine lists,
// each field in file order with its default, as a Markdown table.
std::string fieldTable();

// The classes the descriptions name, in the registration order; for --help.
std::vector<std::string> describedClasses();

}  // namespace kwm::pack
