/*
 * Turns browser text into the engine's 16-bit strings and back; the world URL takes the same
 * conversion and length cut before its bar is replaced.
 */
#include "url_util.h"

#include <cstring>
#include <string_view>

namespace kwm::host {

WideString urlFromBrowser(const char* text) {
  if (!text) return WideString();
  WideString url = WideString::fromUtf8(std::string_view(text, std::strlen(text)));
  if (url.size() <= kMaxUrlUnits) return url;
  return WideString(url.view().substr(0, kMaxUrlUnits));
}

std::string urlToBrowser(const WideString& url) { return url.toUtf8(); }

WideString worldUrlFromBrowser(const char* text) {
  std::u16string units(urlFromBrowser(text).view());
  // Later bars stay: "C|/a|b" becomes "C:/a|b".
  const std::size_t bar = units.find(u'|');
  if (bar != std::u16string::npos) units[bar] = u':';
  return WideString(units);
}

}  // namespace kwm::host
