// kwm-pack: world files from JSON scene descriptions or imported models, and
// listings of world files. See FORMAT.md.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "pack.h"

using namespace kwm::pack;

namespace {

// Loads a whole file into memory. Each failure leaves as a PackError with kExitNoInput, so main
// ends with that code whether the path is a directory, cannot be opened or breaks off while being
// read.
std::vector<uint8_t> readFile(const std::string& path) {
  // With an error code the directory test does not throw: a missing path simply gives false and is
  // reported by the failed open below.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec))
    throw PackError(kExitNoInput, path + ": is a directory, not a file");
  // Opening comes after the directory test because on some platforms a stream opens a directory
  // without complaint and fails only at the first read.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw PackError(kExitNoInput, path + ": cannot be opened");
  // The extra parentheses around the first iterator keep this from being parsed as the declaration
  // of a function.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw PackError(kExitNoInput, path + ": cannot be read");
  return bytes;
}

// "-" is stdout.
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (path == "-") {
    std::cout.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!std::cout.flush()) throw PackError(kExitIoError, "the world cannot be written to stdout");
    return;
  }
  // An existing file is emptied here, before the first byte is written.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw PackError(kExitCantCreate, path + ": cannot be created");
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so the test below also catches bytes that the disk refused only at
  // the end.
  out.close();
  if (!out) throw PackError(kExitIoError, path + ": cannot be written");
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "kwm-pack: makes .kwm world files from JSON scene descriptions (see FORMAT.md) or imported "
      "models, and lists them"};
  app.set_version_flag("--version", std::string("kwm-pack 0.1.0"));
  std::string input, output, importPath, dumpPath, view = "iso";
  bool uncompressed = false, subdivide = false, fields = false, listFormats = false;
  ImportLimits limits;
  // The option counts in MB while the limit counts in bytes: the default of 4 << 30 bytes shows as
  // 4096 here and is shifted back after parsing.
  uint64_t memoryMb = limits.memoryBytes >> 20;
  app.add_option("scene", input, "JSON scene description");
  app.add_option("-o,--output", output, "world file to write; - for stdout");
  app.add_option("--import", importPath,
                 "model to import through assimp (OBJ, glTF/GLB, PLY, STL, 3DS, OFF, ...)");
  app.add_option("--dump", dumpPath,
                 "list the records and fields of a world file, or a streamed animation file");
  app.add_flag("--fields", fields, "print the table of every class's fields and defaults (FORMAT.md's)");
  app.add_flag("--uncompressed", uncompressed, "write the body without compression");
  app.add_flag("--subdivide", subdivide, "--import: make subdivision surfaces instead of meshes");
  app.add_option(
         "--view", view,
         "--import of a model without a camera: frame it from iso (three-quarter view from above, the "
         "default), front, back, left, right or top")
      ->check(CLI::IsMember(importViews()));
  // The upper bound of 1 << 30 MB becomes 1 << 50 bytes after the shift by 20, which still fits 64
  // bits.
  app.add_option("--import-memory", memoryMb, "--import: the most memory the import may use, in MB")
      ->check(CLI::Range(uint64_t(64), uint64_t(1) << 30));
  app.add_option("--import-time", limits.seconds,
                 "--import: the most CPU time the import may take, in seconds")
      ->check(CLI::Range(1u, 86400u));
  app.add_flag("--list-formats", listFormats, "list the model formats --import reads (by file extension)");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 throws for --help and --version too; exit() prints what is due and gives 0 for those.
    // Its other codes are folded into kExitUsage.
    const int code = app.exit(e);
    return code == 0 ? 0 : kExitUsage;
  }
  // argc is 2 when the flag is the sole argument, so the table is printed before a missing output
  // file can be complained of.
  if (fields && argc == 2) {
    std::cout << fieldTable();
    return kExitOk;
  }
  if (listFormats && argc == 2) {
    for (const std::string& ext : importFormats()) std::cout << ext << "\n";
    return kExitOk;
  }
  limits.memoryBytes = memoryMb << 20;
  // Counts the sources given; exactly one is accepted. A scene together with --dump makes 2 and
  // ends in the usage text. A listing must have no -o, while a scene or an import must have one.
  const int modes = !input.empty() + !importPath.empty() + !dumpPath.empty();
  if (modes != 1 || (dumpPath.empty() && output.empty()) || (!dumpPath.empty() && !output.empty())) {
    std::cerr
        << "kwm-pack: give one of SCENE.json -o OUT.kwm, --import MODEL -o OUT.kwm, --dump WORLD.kwm or "
           "--fields alone\n"
        << app.help();
    return kExitUsage;
  }
  try {
    if (!dumpPath.empty()) {
      // The size is tested before the comparison below, so a file shorter than the magic is not
      // read past its end.
      const std::vector<uint8_t> file = readFile(dumpPath);
      // A streamed animation file is told by its magic.
      const bool animation = file.size() >= 5 && std::equal(file.begin(), file.begin() + 5, "KWA10");
      std::cout << (animation ? dumpAnimationStream(file) : dumpWorld(file));
      return kExitOk;
    }
    const auto warn = [](const std::string& w) { std::cerr << "kwm-pack: warning: " << w << "\n"; };
    PackOptions options;
    // Without the flag, compress keeps its -1 and the description decides.
    if (uncompressed) options.compress = 0;
    // Made absolute first, because a bare file name has an empty parent path, and an empty
    // outputDirectory turns the URL check off. That is what happens for stdout.
    if (output != "-") options.outputDirectory = std::filesystem::absolute(output).parent_path().string();
    options.warn = warn;
    if (!importPath.empty()) {
      if (!std::filesystem::exists(importPath)) throw PackError(kExitNoInput, importPath + ": no such file");
      if (std::filesystem::is_directory(importPath))
        throw PackError(kExitNoInput, importPath + ": is a directory, not a model file");
      ImportOptions import;
      import.subdivide = subdivide;
      import.view = view;
      import.warn = warn;
      // Written to stdout, the world's textures go to the working directory.
      import.textureDirectory = output == "-" ? std::filesystem::current_path().string()
                                              : std::filesystem::absolute(output).parent_path().string();
      writeFile(output, importWorld(importPath, import, options, limits));
      return kExitOk;
    }
    const nlohmann::json description = parseDescription(readFile(input), input);
    // Everything is made before anything is written, so a refused stream
    // leaves no world behind.
    const std::vector<uint8_t> world = packScene(description, options);
    const std::vector<AnimationFile> streams = packAnimationStreams(description, options);
    writeFile(output, world);
    // Streamed animations go beside the world, at their URLs (in the working
    // directory when the world goes to stdout, as an import's textures do).
    const std::filesystem::path dir =
        output == "-" ? std::filesystem::current_path() : std::filesystem::absolute(output).parent_path();
    // By now the world is on disk and the streams are complete in memory, so what can still fail
    // here is the writing itself.
    for (const AnimationFile& f : streams) {
      const std::filesystem::path path = dir / f.url;
      // The error code is not looked at: if the directories cannot be made, writeFile fails to
      // create the file and reports the path.
      std::error_code ec;
      std::filesystem::create_directories(path.parent_path(), ec);
      writeFile(path.string(), f.bytes);
    }
    return kExitOk;
  } catch (const PackError& e) {
    // The message goes to stderr, so it cannot mix with a world or a listing on stdout.
    std::cerr << "kwm-pack: " << e.what() << "\n";
    return e.code();
  }
}
