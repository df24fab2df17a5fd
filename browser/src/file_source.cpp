#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <system_error>

#include "internal/sources.h"

namespace kwm::browser {
namespace fs = std::filesystem;
namespace {

class FileSource : public StreamSource {
 public:
  FileSource(fs::path path, size_t chunkSize)
      : path_(std::move(path)), chunkSize_(chunkSize ? chunkSize : 1) {}
  ~FileSource() override { close(); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  SourceEvent poll() override {
    SourceEvent event;
    if (done_) return event;
    if (!file_) return open();
    // Sized to the data: a chunk of a small file holds that file, not a whole
    // chunk's worth, for as long as the stream keeps it. A file that grew
    // since it was opened is read on in whole chunks.
    const size_t want =
        read_ < size_ ? static_cast<size_t>(std::min<uintmax_t>(chunkSize_, size_ - read_)) : chunkSize_;
    event.data.resize(want);
    size_t got = std::fread(event.data.data(), 1, want, file_);
    if (got > 0) {
      if (got < want) {
        event.data.resize(got);
        event.data.shrink_to_fit();
      }
      read_ += got;
      event.kind = SourceEvent::Kind::Data;
      return event;
    }
    event.data.clear();
    event.kind = SourceEvent::Kind::End;
    event.reason = std::ferror(file_) ? NPRES_NETWORK_ERR : NPRES_DONE;
    if (event.reason != NPRES_DONE) event.why = "reading the file failed";
    finish();
    return event;
  }

  void cancel() override { finish(); }

  std::string localPath() const override { return path_.string(); }

 private:
  SourceEvent open() {
    SourceEvent event;
    std::error_code error;
    // Only regular files: a directory or a device is no download.
    if (fs::is_regular_file(path_, error)) file_ = std::fopen(path_.c_str(), "rb");
    // The chunks are read straight into their own buffers.
    if (file_) std::setvbuf(file_, nullptr, _IONBF, 0);
    if (!file_) {
      event.kind = SourceEvent::Kind::End;
      event.reason = NPRES_NETWORK_ERR;
      event.why = fs::exists(path_, error) ? "it is not a file that can be read" : "there is no such file";
      finish();
      return event;
    }
    uintmax_t size = fs::file_size(path_, error);
    event.kind = SourceEvent::Kind::Open;
    event.mimeType = mimeTypeForPath(path_);
    event.length = error || size > UINT32_MAX ? 0 : static_cast<uint32_t>(size);
    size_ = error ? 0 : size;
    return event;
  }

  void finish() {
    // Without this flag, the null file_ would make the next poll() reopen the file.
    done_ = true;
    close();
  }

  void close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
  }

  fs::path path_;
  size_t chunkSize_;
  std::FILE* file_ = nullptr;
  uintmax_t size_ = 0;
  uintmax_t read_ = 0;
  bool done_ = false;
};

}  // namespace

std::string mimeTypeForPath(const fs::path& path) {
  std::string ext = path.extension().string();
  // The unsigned cast matters: tolower is undefined for negative char values other than EOF.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".kwm") return "application/vnd.talvora.kwm22";
  if (ext == ".png") return "image/png";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".html" || ext == ".htm") return "text/html";
  if (ext == ".txt") return "text/plain";
  return "application/octet-stream";
}

std::shared_ptr<StreamSource> makeFileSource(fs::path path, size_t chunkSize) {
  return std::make_shared<FileSource>(std::move(path), chunkSize);
}

}  // namespace kwm::browser
