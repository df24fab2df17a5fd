#include "url_util.h"

#include <cstring>
#include <string_view>

namespace kwm::host {
namespace {

bool isSeparator(char16_t unit) { return unit == u'/' || unit == u'\\'; }

// Where the scheme test looks for its colon or bar.
constexpr std::size_t kSchemeWindow = 8;

}  // namespace

WideString urlFromBrowser(const char* text) {
  if (!text) return WideString();
  WideString url = WideString::fromUtf8(std::string_view(text, std::strlen(text)));
  if (url.size() <= kMaxUrlUnits) return url;
  return WideString(url.view().substr(0, kMaxUrlUnits));
}

std::string urlToBrowser(const WideString& url) { return url.toUtf8(); }

WideString worldUrlFromBrowser(const char* text) {
  std::u16string units(urlFromBrowser(text).view());
  const std::size_t bar = units.find(u'|');
  if (bar != std::u16string::npos) units[bar] = u':';
  return WideString(units);
}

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

}  // namespace kwm::host
