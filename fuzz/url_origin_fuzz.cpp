// URL resolution and the origin policy on arbitrary text: the page's URL
// (local path, file:, http(s) or anything), a URL the page asks for, and the
// module's own relative-URL rule for the URLs a world names.
//
// Input: byte 0 picks the page (low 2 bits: 0 a local page in a sandbox
// directory this target makes, 1 an http page, 2 and 3 a page URL from the
// input); then the page URL (when it comes from the input) up to a '\n', and
// up to a zero byte, since a page URL is a C string; the
// rest is the requested URL. Checked: only a local page reads local files,
// and only files strictly inside its directory, after links are resolved (the
// sandbox holds a link that leads out); an http answer's URL is http(s); a
// refusal says why; and the module's rule resolves a relative URL by
// appending it to the base and leaves any other alone. Seed: fuzz/seed.sh.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "browser/origin.h"
#include "fuzz_check.h"
#include "url_util.h"

namespace {

namespace fs = std::filesystem;
using namespace kwm::browser;

// <tmp>/kwm-origin-fuzz/page/{page.html, sub/w.kwm, out -> ../outside}.
const fs::path& sandboxPage() {
  static const fs::path page = [] {
    const fs::path root = fs::temp_directory_path() / "kwm-origin-fuzz";
    std::error_code error;
    fs::create_directories(root / "page" / "sub", error);
    fs::create_directories(root / "outside", error);
    std::ofstream(root / "page" / "page.html") << "page";
    std::ofstream(root / "page" / "sub" / "w.kwm") << "world";
    std::ofstream(root / "outside" / "secret") << "secret";
    if (!fs::is_symlink(root / "page" / "out"))
      fs::create_directory_symlink(root / "outside", root / "page" / "out", error);
    return fs::canonical(root / "page" / "page.html");
  }();
  return page;
}

bool startsWithCaseless(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] + 32) : text[i];
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string pageUrl;
  switch (data[0] & 3) {
    case 0:
      pageUrl = sandboxPage().string();
      break;
    case 1:
      pageUrl = "http://host.test:8080/dir/page.html";
      break;
    default: {
      const size_t end = rest.find('\n');
      pageUrl = std::string(rest.substr(0, end));
      rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
      // A page URL comes from a command line or a test, as a C string.
      pageUrl = pageUrl.substr(0, pageUrl.find('\0'));
    }
  }
  const std::string requested(rest);

  const Origin origin = originOf(pageUrl);
  if (origin.kind == Origin::Kind::Local) check(origin.directory.is_absolute());
  if (origin.kind == Origin::Kind::Remote) check(origin.base.rfind(origin.authority, 0) == 0);
  const Resolution r = resolve(origin, requested);
  switch (r.kind) {
    case Resolution::Kind::LocalFile: {
      check(origin.kind == Origin::Kind::Local);
      check(r.url.rfind("file://", 0) == 0);
      // Strictly inside the page's directory once every link is resolved.
      std::error_code error;
      const fs::path resolved = fs::weakly_canonical(r.path, error);
      if (!error) {
        const std::string dir = origin.directory.string();
        const std::string path = resolved.string();
        const bool separated = dir.back() == '/' || (path.size() > dir.size() && path[dir.size()] == '/');
        const size_t after = dir.back() == '/' ? dir.size() : dir.size() + 1;
        check(path.compare(0, dir.size(), dir) == 0 && separated && path.size() > after);
      }
      break;
    }
    case Resolution::Kind::Http:
      check(startsWithCaseless(r.url, "http:") || startsWithCaseless(r.url, "https:"));
      break;
    case Resolution::Kind::Refused:
      check(!r.why.empty());
      break;
  }
  for (char c : requested)
    if (static_cast<unsigned char>(c) < 0x20) check(r.kind == Resolution::Kind::Refused);

  // The module's side: a URL from the browser, resolved against a world's base.
  const kwm::WideString url = kwm::host::urlFromBrowser(requested.c_str());
  check(url.size() <= kwm::host::kMaxUrlUnits);
  const kwm::WideString base = kwm::host::urlFromBrowser(pageUrl.c_str());
  const kwm::WideString resolved = kwm::host::resolveUrl(url, base);
  kwm::WideString appended = base;
  appended.append(url.view());
  check(resolved == (kwm::host::isRelativeUrl(url) ? appended : url));
  kwm::host::urlToBrowser(resolved);
  kwm::host::worldUrlFromBrowser(requested.c_str());
  return 0;
}
