// An import held to a memory and time bound: the importer runs in a child
// process whose address space and CPU time are limited, and hands back the
// packed world, its warnings or its refusal through a pipe. A model that makes
// the importer ask for any amount of memory, loop or crash ends the child, not
// the tool, and the tool says which bound it reached.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "loader/container.h"
#include "pack.h"

namespace kwm::pack {

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers reserve terabytes of address space for their shadow; an
// address-space bound would stop them, not the import.
constexpr bool kBoundAddressSpace = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kBoundAddressSpace = false;
#else
constexpr bool kBoundAddressSpace = true;
#endif
#else
constexpr bool kBoundAddressSpace = true;
#endif

// Messages of the child: a kind byte, a 32-bit length, that many bytes.
enum Kind : char { kWarning = 'W', kRefusal = 'E', kWorld = 'R', kOutOfMemory = 'M' };

// write may take fewer bytes than asked or be interrupted by a signal, so it is repeated for the
// rest. A size of 0 succeeds without touching data, which lets the out-of-memory message pass a
// null pointer.
bool writeAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// On the pipe a message is the kind byte, the 32-bit code, the 32-bit length and then the data, a
// header of 1 + 4 + 4 = 9 bytes that importWorld reads back. The numbers are in the machine's own
// byte order, as both ends run on the same machine.
void send(int fd, Kind kind, const void* data, size_t size, int32_t code = 0) {
  const uint32_t length = static_cast<uint32_t>(size);
  writeAll(fd, &kind, 1);
  writeAll(fd, &code, sizeof code);
  writeAll(fd, &length, sizeof length);
  writeAll(fd, data, size);
}

[[noreturn]] void child(int fd, const std::string& path, const ImportOptions& options,
                        const PackOptions& packOptions, const ImportLimits& limits) {
  if (kBoundAddressSpace) {
    const rlimit memory{limits.memoryBytes, limits.memoryBytes};
    setrlimit(RLIMIT_AS, &memory);
  }
  // Reaching the soft limit raises SIGXCPU, which importWorld reports as a timeout; the hard limit
  // is a second later. With seconds = 30 that is 30 and 31 s of CPU time, and the alarm below
  // comes after 61 s.
  const rlimit cpu{limits.seconds, limits.seconds + 1};
  setrlimit(RLIMIT_CPU, &cpu);
  // A wall-clock bound too, for an import that waits rather than computes.
  alarm(limits.seconds * 2 + 1);
  try {
    // Copies, because warn is replaced: the caller's callback would act on the child's copy of
    // memory and its effects would be lost with it. Warnings go through the pipe and the parent
    // calls the real callback.
    ImportOptions o = options;
    PackOptions p = packOptions;
    auto warn = [fd](const std::string& w) { send(fd, kWarning, w.data(), w.size()); };
    o.warn = warn;
    p.warn = warn;
    const std::vector<uint8_t> world = packScene(importModel(path, o), p);
    send(fd, kWorld, world.data(), world.size());
  } catch (const PackError& e) {
    const std::string what = e.what();
    // importModel puts the importer library's error text into its PackError, so a failed
    // allocation caught inside the library can be recognised only by its name in the message.
    if (what.find("bad_alloc") != std::string::npos)
      send(fd, kOutOfMemory, nullptr, 0);
    else
      send(fd, kRefusal, what.data(), what.size(), e.code());
  } catch (const std::bad_alloc&) {
    send(fd, kOutOfMemory, nullptr, 0);
  } catch (const std::exception& e) {
    const std::string what = path + ": the import failed (" + e.what() + ")";
    send(fd, kRefusal, what.data(), what.size(), kExitDataError);
  }
  ::close(fd);
  // Unlike exit, this runs no exit handlers and does not flush stdio buffers copied from the
  // parent, whose contents would otherwise be written twice.
  _exit(0);
}

}  // namespace

// Forks, collects the child's messages until the pipe closes, then waits for it and interprets
// them. The parent closes its own write end before reading, or the end of the data would never
// show.
std::vector<uint8_t> importWorld(const std::string& path, const ImportOptions& options,
                                 const PackOptions& packOptions, const ImportLimits& limits) {
  int fds[2];
  if (::pipe(fds) != 0) throw PackError(kExitDataError, path + ": the import cannot start (no pipe)");
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    throw PackError(kExitDataError, path + ": the import cannot start (no process)");
  }
  if (pid == 0) {
    ::close(fds[0]);
    child(fds[1], path, options, packOptions, limits);
  }
  ::close(fds[1]);
  // Read to the end before waitpid: a child with more to send than the pipe holds blocks until it
  // is read, and waiting first would hang both.
  std::vector<char> all;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    all.insert(all.end(), buffer, buffer + n);
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }

  std::vector<uint8_t> world;
  bool gotWorld = false;
  size_t at = 0;
  // Bytes to whole megabytes: 2147483648 >> 20 is 2048.
  const std::string memory = std::to_string(limits.memoryBytes >> 20) + " MB";
  while (at + 9 <= all.size()) {
    const char kind = all[at];
    int32_t code = 0;
    uint32_t length = 0;
    // Copied rather than cast, since the number starts at an odd place in the buffer and may be
    // misaligned.
    std::memcpy(&code, &all[at + 1], sizeof code);
    std::memcpy(&length, &all[at + 5], sizeof length);
    at += 9;
    // A child that died while writing leaves a last message shorter than its length says; it is
    // dropped and the exit status explains the failure.
    if (length > all.size() - at) break;
    const char* data = all.data() + at;
    at += length;
    switch (kind) {
      case kWarning:
        if (options.warn) options.warn(std::string(data, length));
        break;
      case kWorld:
        world.assign(reinterpret_cast<const uint8_t*>(data), reinterpret_cast<const uint8_t*>(data) + length);
        gotWorld = true;
        break;
      case kRefusal:
        throw PackError(code, std::string(data, length));
      case kOutOfMemory:
        throw PackError(kExitDataError, path + ": the import needed more memory than its bound of " + memory +
                                            " (--import-memory)");
      default:
        break;
    }
  }
  // A world received whole counts, however the child ended afterwards.
  if (gotWorld) return world;
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    if (sig == SIGXCPU || sig == SIGALRM)
      throw PackError(kExitDataError, path + ": the import took longer than its bound of " +
                                          std::to_string(limits.seconds) + " s (--import-time)");
    if (sig == SIGKILL)
      throw PackError(kExitDataError,
                      path + ": the import was killed (out of memory below its bound of " + memory + "?)");
    throw PackError(kExitDataError, path + ": the importer crashed on this model (signal " +
                                        std::to_string(sig) + ", " + strsignal(sig) + ")");
  }
  throw PackError(kExitDataError, path + ": the import ended without a world (exit status " +
                                      std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")");
}

// Accepts a regular file that does not start with the container magic and whose extension the
// importer lists. The content is looked at before the name, so a packed world is turned down
// whatever its extension.
bool isImportableModel(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  {
    std::ifstream in(path, std::ios::binary);
    char head[loader::kContainerMagic.size()] = {};
    in.read(head, sizeof head);
    if (in.gcount() == sizeof head &&
        std::equal(loader::kContainerMagic.begin(), loader::kContainerMagic.end(),
                   reinterpret_cast<const uint8_t*>(head)))
      return false;
  }
  std::string ext = std::filesystem::path(path).extension().string();
  if (ext.empty()) return false;
  // Drops the dot, then lowers the case: "Chair.OBJ" is looked up as "obj".
  ext = ext.substr(1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  const std::vector<std::string> formats = importFormats();
  return std::find(formats.begin(), formats.end(), ext) != formats.end();
}

// Imports into a new temporary folder that this object owns: the textures are written there by the
// child, and the world beside them, so that image names relative to the world can be found. A
// model "a/chair.obj" gives "chair.kwm" in that folder.
ImportedModel::ImportedModel(const std::string& model, const ImportOptions& options,
                             const ImportLimits& limits) {
  // mkdtemp replaces the X characters in place, so afterwards pattern holds the real folder name.
  std::string pattern = (std::filesystem::temp_directory_path() / "kwm-model-XXXXXX").string();
  if (!mkdtemp(pattern.data()))
    throw PackError(kExitCantCreate, "a temporary folder for the model cannot be made");
  folder_ = pattern;
  try {
    ImportOptions o = options;
    o.textureDirectory = folder_;
    PackOptions p;
    p.warn = options.warn;
    const std::vector<uint8_t> bytes = importWorld(model, o, p, limits);
    world_ =
        (std::filesystem::path(folder_) / (std::filesystem::path(model).stem().string() + ".kwm")).string();
    std::ofstream out(world_, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw PackError(kExitIoError, world_ + ": cannot be written");
  } catch (...) {
    // The destructor does not run when the constructor throws, so the folder is removed here. The
    // error code keeps a failed removal from replacing the original exception.
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
    throw;
  }
}

// The world and its textures go with the object, so their paths are valid only while it lives.
ImportedModel::~ImportedModel() {
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
}

}  // namespace kwm::pack
