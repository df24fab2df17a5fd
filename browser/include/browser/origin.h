// Where a page came from and what it may read.
//
// The URLs a world asks for are outside input. A page loaded over http(s)
// reads no local files; a page loaded from a local file reads only files under
// its own directory, judged after "." and ".." and symbolic links are resolved;
// any other page (such as "about:blank") reads no local files. Every page may
// fetch http(s) URLs. Other schemes are refused.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kwm::browser {

struct Origin {
  enum class Kind { Local, Remote, Opaque };
  Kind kind = Kind::Opaque;
  // Local: the page's directory, absolute and with its links resolved.
  std::filesystem::path directory;
  // Remote: the page URL up to and including the last "/" of its path, and
  // its "scheme://authority" part.
  std::string base;
  std::string authority;
};

// A page URL may be a local path (absolute or relative to the working
// directory), a file: URL or an http(s) URL.
Origin originOf(std::string_view pageUrl);

struct Resolution {
  enum class Kind { LocalFile, Http, Refused };
  Kind kind = Kind::Refused;
  // The absolute URL the module is told (file: or http(s)).
  std::string url;
  // LocalFile: the file to read, links resolved.
  std::filesystem::path path;
  // Refused: why, for the trace.
  std::string why;
};

// Resolves a URL a page asks for against the page and applies the policy.
Resolution resolve(const Origin& origin, std::string_view requested);

// True when url starts with a scheme ("http:", "file:", ...).
bool hasScheme(std::string_view url);

// "file://" followed by the path, with the characters that would change the
// URL's meaning percent-encoded.
std::string fileUrl(const std::filesystem::path& path);

// A world named on a command line, as a page that embeds it: a URL ("scheme://...")
// is both the page and the embed's src; a local path makes its own
// absolute file the page (so the world may read its neighbours) and that
// file's file: URL the src.
struct WorldPage {
  std::string pageUrl;
  std::string src;
};
WorldPage worldPage(const std::string& world);

}  // namespace kwm::browser
