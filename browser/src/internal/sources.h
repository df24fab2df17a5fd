// The stand-in's own sources: local files and http(s).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "browser/stream_source.h"

namespace kwm::browser {

// The MIME type a browser hands a plug-in for a Content-Type header's value
// (null when there was none): without parameters, trimmed and in lower case;
// "application/octet-stream" when nothing is left.
std::string plainMimeType(const char* contentType);

// The stream length a plug-in is told for a Content-Length (negative when
// there was none): the length when it fits 32 bits, else 0 (unknown).
uint32_t streamLength(int64_t contentLength);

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
