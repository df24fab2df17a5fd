#include "browser/origin.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <system_error>

namespace kwm::browser {
namespace fs = std::filesystem;
namespace {

// The URL's scheme in lower case, or empty when it has none.
std::string schemeOf(std::string_view url) {
  // A scheme starts with a letter, so "/a:b" has none; nor has "a/b:c", where the slash ends the
  // scan before the colon. The cast keeps negative char values out of isalpha.
  if (url.empty() || !std::isalpha(static_cast<unsigned char>(url[0]))) return {};
  for (size_t i = 1; i < url.size(); ++i) {
    char c = url[i];
    if (c == ':') {
      std::string scheme(url.substr(0, i));
      for (char& s : scheme) s = static_cast<char>(std::tolower(static_cast<unsigned char>(s)));
      return scheme;
    }
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
  }
  return {};
}

bool isHttp(std::string_view scheme) { return scheme == "http" || scheme == "https"; }

// Without a "?" or "#" the search gives npos, and substr then returns the whole text.
std::string_view withoutQuery(std::string_view url) { return url.substr(0, url.find_first_of("?#")); }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decoding of a path; refuses malformed escapes and escaped NULs, which
// would let a URL name a different file than it appears to.
std::optional<std::string> percentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // An escape needs two more characters: "%4" at the end is refused, while "%41" just fits and
    // becomes "A".
    if (i + 2 >= text.size()) return std::nullopt;
    int high = hexValue(text[i + 1]);
    int low = hexValue(text[i + 2]);
    if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

// The local path of a file: URL ("file:///p", "file://localhost/p" or
// "file:/p"); none for another host or a malformed escape.
std::optional<fs::path> filePathOf(std::string_view url) {
  // The query goes before decoding, so an escaped "%3F" stays part of the file name.
  std::string_view rest = withoutQuery(url.substr(url.find(':') + 1));
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    size_t slash = rest.find('/');
    std::string_view host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost") return std::nullopt;
    if (slash == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(slash);
  }
  if (rest.empty() || rest[0] != '/') return std::nullopt;
  std::optional<std::string> decoded = percentDecoded(rest);
  if (!decoded) return std::nullopt;
  return fs::path(*decoded);
}

// True when path lies strictly inside directory (both absolute and canonical).
bool isInside(const fs::path& path, const fs::path& directory) {
  auto [dirEnd, pathAt] = std::mismatch(directory.begin(), directory.end(), path.begin(), path.end());
  // A trailing separator of the directory shows up as an empty last element.
  if (dirEnd != directory.end() && !(std::next(dirEnd) == directory.end() && dirEnd->empty())) return false;
  // So does one of the path: "<directory>/" is the directory itself.
  return pathAt != path.end() && !(std::next(pathAt) == path.end() && pathAt->empty());
}

Resolution refused(std::string why) {
  Resolution r;
  r.why = std::move(why);
  return r;
}

// The path with every link resolved. weakly_canonical resolves links only in
// the part of the path that exists and normalises the rest by its text, so a
// ".." after a name that does not exist ("ghost/../link/x") leaves the link
// it lands on unresolved; resolving again until nothing changes follows it.
// Each round that changes the path resolves at least one more link or name,
// and a path that keeps changing (a loop of links) is not resolved.
std::optional<fs::path> resolvedPath(const fs::path& absolute) {
  std::error_code error;
  fs::path path = fs::weakly_canonical(absolute, error);
  for (int round = 0; !error && round < 64; ++round) {
    fs::path again = fs::weakly_canonical(path, error);
    if (error) break;
    if (again == path) return path;
    path = std::move(again);
  }
  return std::nullopt;
}

Resolution localFile(const Origin& origin, const fs::path& requested) {
  if (origin.kind != Origin::Kind::Local) return refused("local file from a page that is not local");
  fs::path absolute = requested.is_absolute() ? requested : origin.directory / requested;
  std::optional<fs::path> resolved = resolvedPath(absolute);
  if (!resolved) return refused("cannot resolve the path");
  const fs::path& canonical = *resolved;
  if (!isInside(canonical, origin.directory)) return refused("outside the page's directory");
  Resolution r;
  r.kind = Resolution::Kind::LocalFile;
  r.url = fileUrl(absolute.lexically_normal());
  r.path = canonical;
  return r;
}

Resolution http(std::string url) {
  Resolution r;
  r.kind = Resolution::Kind::Http;
  r.url = std::move(url);
  return r;
}

Origin localOrigin(const fs::path& page) {
  std::error_code error;
  fs::path absolute = fs::absolute(page, error);
  if (error) return {};
  Origin origin;
  origin.kind = Origin::Kind::Local;
  // A page that is a directory is its own base; for a file, or a path that does not exist, the
  // parent is taken.
  fs::path directory = fs::is_directory(absolute, error) ? absolute : absolute.parent_path();
  origin.directory = fs::weakly_canonical(directory, error);
  if (error) return {};
  return origin;
}

}  // namespace

Origin originOf(std::string_view pageUrl) {
  std::string scheme = schemeOf(pageUrl);
  if (scheme.empty()) return pageUrl.empty() ? Origin{} : localOrigin(fs::path(std::string(pageUrl)));
  if (scheme == "file") {
    std::optional<fs::path> path = filePathOf(pageUrl);
    return path ? localOrigin(*path) : Origin{};
  }
  if (!isHttp(scheme)) return {};
  std::string_view afterScheme = pageUrl.substr(scheme.size() + 1);
  if (afterScheme.substr(0, 2) != "//") return {};
  size_t pathStart = pageUrl.find_first_of("/?#", scheme.size() + 3);
  Origin origin;
  origin.kind = Origin::Kind::Remote;
  origin.authority = std::string(pageUrl.substr(0, pathStart));
  std::string_view path =
      pathStart == std::string_view::npos ? std::string_view{} : withoutQuery(pageUrl.substr(pathStart));
  size_t lastSlash = path.rfind('/');
  origin.base =
      origin.authority +
      (lastSlash == std::string_view::npos ? std::string("/") : std::string(path.substr(0, lastSlash + 1)));
  return origin;
}

Resolution resolve(const Origin& origin, std::string_view requested) {
  if (requested.empty()) return refused("empty URL");
  if (std::any_of(requested.begin(), requested.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
    return refused("control character in URL");

  std::string scheme = schemeOf(requested);
  if (isHttp(scheme)) return http(std::string(requested));
  if (scheme == "file") {
    std::optional<fs::path> path = filePathOf(requested);
    return path ? localFile(origin, *path) : refused("malformed file URL");
  }
  if (!scheme.empty()) return refused("scheme " + scheme + " is not served");

  // A relative reference.
  switch (origin.kind) {
    case Origin::Kind::Remote: {
      if (requested.substr(0, 2) == "//")
        return http(origin.authority.substr(0, origin.authority.find(':')) + ":" + std::string(requested));
      if (requested[0] == '/') return http(origin.authority + std::string(requested));
      return http(origin.base + std::string(requested));
    }
    case Origin::Kind::Local: {
      if (requested.substr(0, 2) == "//") {
        std::optional<fs::path> path = filePathOf("file:" + std::string(requested));
        return path ? localFile(origin, *path) : refused("malformed file URL");
      }
      std::optional<std::string> decoded = percentDecoded(withoutQuery(requested));
      if (!decoded) return refused("malformed escape in URL");
      return localFile(origin, fs::path(*decoded));
    }
    case Origin::Kind::Opaque:
      return refused("relative URL on a page without a base");
  }
  return refused("relative URL on a page without a base");
}

bool hasScheme(std::string_view url) { return !schemeOf(url).empty(); }

std::string fileUrl(const fs::path& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : path.string()) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

// Text with "://" is taken as a URL and used unchanged in both fields; anything else is a path,
// made absolute against the current directory.
WorldPage worldPage(const std::string& world) {
  if (world.find("://") != std::string::npos) return WorldPage{world, world};
  std::error_code error;
  const fs::path path = fs::absolute(world, error).lexically_normal();
  return WorldPage{path.string(), fileUrl(path)};
}

}  // namespace kwm::browser
