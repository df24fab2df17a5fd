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

// A readable listing of a container's records and fields. Throws PackError
// (65) with the byte offset and the reason on a bad file.
std::string dumpWorld(const std::vector<uint8_t>& file);

struct ImportOptions {
  bool subdivide = false;
  // Where textures are copied to, and the prefix their URLs get.
  std::string textureDirectory;
};

// A scene description of a model read through assimp. Throws PackError (65
// for a file assimp cannot read).
nlohmann::json importModel(const std::string& path, const ImportOptions& options);

// The field table of FORMAT.md: every class whose fields the engine lists,
// each field in file order with its default, as a Markdown table.
std::string fieldTable();

// The classes the descriptions name, in the registration order; for --help.
std::vector<std::string> describedClasses();

}  // namespace kwm::pack
