// The stand-in's own sources: local files and http(s).
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "browser/stream_source.h"

namespace kwm::browser {

// The MIME type a local file is served with, from its extension.
std::string mimeTypeForPath(const std::filesystem::path& path);

// Reads a local file on the UI thread, chunkSize bytes per poll.
std::shared_ptr<StreamSource> makeFileSource(std::filesystem::path path, size_t chunkSize);

// Fetches an http(s) URL with libcurl on a worker thread of its own, which
// hands each chunk over to the UI thread. Redirects stay within http(s). A
// transfer that brings nothing for stallSeconds (0: no limit) ends as
// NPRES_NETWORK_ERR.
std::shared_ptr<StreamSource> makeHttpSource(std::string url, uint32_t stallSeconds);

}  // namespace kwm::browser
