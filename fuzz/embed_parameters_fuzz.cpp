// The embed element's parameters on arbitrary text: each value through the
// parameter readers, checked against plain readings of their rules, then the
// whole list through NPP_New (and NPP_Destroy), as a browser hands it over.
//
// Input: name and value strings, each ended by a zero byte, in page order; a
// string of the single byte 0xFF stands for a null pointer. Checked: the
// readers agree with the rules (a boolean is "true" in any case or a leading
// number of 1, as C's strtol reads it; a colour is '#' and six hexadecimal
// digits; a download size is blanks, an optional '+', then 0..4294967295 in
// decimal and nothing else), and NPP_New accepts any list. Seed: the
// parameters the examples' pages use (fuzz/seed.sh).
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "embed_parameters.h"
#include "fuzz_check.h"
#include "host_harness.h"

namespace {

bool caseless(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    const char x = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a + 32) : *a;
    const char y = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b + 32) : *b;
    if (x != y) return false;
  }
  return *a == *b;
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool booleanRule(const char* v) {
  errno = 0;
  const long long n = std::strtoll(v, nullptr, 10);
  return caseless(v, "true") || n == 1;
}

std::optional<uint32_t> colourRule(const char* v) {
  if (std::strlen(v) != 7 || v[0] != '#') return std::nullopt;
  uint32_t rgb = 0;
  const auto [end, error] = std::from_chars(v + 1, v + 7, rgb, 16);
  if (error != std::errc() || end != v + 7) return std::nullopt;
  return rgb;
}

std::optional<uint32_t> sizeRule(const char* v) {
  while (blank(*v)) ++v;
  if (*v == '+') ++v;
  const char* end = v + std::strlen(v);
  if (v == end || *v < '0' || *v > '9') return std::nullopt;
  uint32_t n = 0;
  const auto [stop, error] = std::from_chars(v, end, n, 10);
  if (error != std::errc() || stop != end) return std::nullopt;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kwm::host;
  std::vector<std::string> strings;
  std::vector<bool> isNull;
  size_t at = 0;
  while (at < size && strings.size() < 64) {
    const void* zero = std::memchr(data + at, 0, size - at);
    const size_t end = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - data) : size;
    strings.emplace_back(reinterpret_cast<const char*>(data + at), end - at);
    isNull.push_back(strings.back() == "\xFF");
    at = end + 1;
  }
  for (size_t i = 0; i < strings.size(); ++i) {
    if (isNull[i]) continue;
    const char* v = strings[i].c_str();
    check(parseEmbedBoolean(v) == booleanRule(v));
    const std::optional<kwm::ColorRGB> colour = parseEmbedColour(v);
    const std::optional<uint32_t> rgb = colourRule(v);
    check(colour.has_value() == rgb.has_value());
    if (colour) check(static_cast<uint32_t>(colour->toScriptInt()) == *rgb);
    check(parseEmbedDownloadSize(v) == sizeRule(v));
    check(isEmbedNone(v) == caseless(v, "none"));
  }
  check(!parseEmbedBoolean(nullptr) && !parseEmbedColour(nullptr) && !isEmbedNone(nullptr) &&
        !parseEmbedDownloadSize(nullptr));

  std::vector<char*> names, values;
  for (size_t i = 0; i + 1 < strings.size(); i += 2) {
    names.push_back(isNull[i] ? nullptr : strings[i].data());
    values.push_back(isNull[i + 1] ? nullptr : strings[i + 1].data());
  }
  NPPluginFuncs& module = kwm::fuzzing::attachedModule();
  NPP_t npp{};
  char mime[] = "application/vnd.talvora.kwm22";
  check(module.newp(mime, &npp, NP_EMBED, static_cast<int16_t>(names.size()), names.data(), values.data(),
                    nullptr) == NPERR_NO_ERROR);
  NPSavedData* saved = nullptr;
  check(module.destroy(&npp, &saved) == NPERR_NO_ERROR);
  if (saved) {
    std::free(saved->buf);
    std::free(saved);
  }
  return 0;
}
