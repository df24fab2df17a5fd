#include "scene/relative_url.h"

#include <string_view>

namespace kwm::scene {
namespace {

bool isSeparator(char16_t unit) { return unit == u'/' || unit == u'\\'; }

// Where the scheme test looks for its colon or bar: long enough for the
// schemes a page names ("https", "file"), short enough that a colon deep in a
// relative path ("img/a:b") does not pass for one.
constexpr std::size_t kSchemeWindow = 8;

}  // namespace

bool isRelativeUrl(const WideString& url) {
  const std::u16string_view units = url.view();
  if (units.empty()) return true;
  if (isSeparator(units[0])) return false;
  const std::u16string_view window = units.substr(0, kSchemeWindow);
  std::size_t mark = window.find(u':');
  if (mark == std::u16string_view::npos) mark = window.find(u'|');
  if (mark == std::u16string_view::npos) return true;
  return !(mark + 1 < units.size() && isSeparator(units[mark + 1]));
}

WideString resolveUrl(const WideString& url, const WideString& base) {
  if (!isRelativeUrl(url)) return url;
  WideString resolved = base;
  resolved.append(url.view());
  return resolved;
}

}  // namespace kwm::scene
