/*
 * Turns pairs of name and value strings into settings for one embedded instance. Each name is
 * looked up in a table, its value goes to the parser for that parameter, and the result is either
 * kept in the returned EmbedFlags or handed to the WorldHost at once. Most parsers answer with an
 * empty optional for text they refuse, and the loop then leaves the earlier setting alone; the
 * boolean parser has no such answer and reads unknown text as false. The parsers share no state,
 * so page order matters only in the loop, where a later accepted value replaces an earlier one.
 */
#include "embed_parameters.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <string_view>

#include "world_host.h"

namespace kwm::host {
namespace {

char foldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  // Equal lengths let one index serve both views, and keep "Camera" from matching "CameraUp".
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (foldCase(a[i]) != foldCase(b[i])) return false;
  return true;
}

// The blanks C's isspace accepts in the "C" locale, which is what atol skips.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The -1 must be tested before the result is cast to unsigned, where it would set every bit of the
// word being built.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether the leading number of the value, read as atol reads it, is exactly 1.
// atol itself is undefined past the range of long, so the digits are read here
// and a long run of them simply is not 1.
bool leadingNumberIsOne(const char* value) {
  const char* p = value;
  while (isBlank(*p)) ++p;
  bool negative = false;
  // Steps over one sign of either kind and remembers only a minus; in "+-1" the second sign ends
  // the number before any digit, so the result is false.
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  uint64_t number = 0;
  for (; isDigit(*p); ++p) {
    number = number * 10 + static_cast<uint64_t>(*p - '0');
    // Leaving here keeps the number at 0 or 1 before each multiplication, so it cannot overflow
    // however long the digits run: "0001" gives 1, "10" stops at its second digit.
    if (number > 1) return false;
  }
  return number == 1 && !negative;
}

enum class Parameter {
  saveState,
  transparent,
  disableZeroZeroHack,
  progressForeground,
  progressBackground,
  downloadSize,
  antialiased,
  dithered,
  cameraPosition,
  cameraTarget,
  cameraUp,
  cameraFov,
  rendererFeatures,
};

// The name must not be null, since a string_view cannot be built from a null pointer;
// processEmbedParameters skips such names first.
std::optional<Parameter> parameterNamed(const char* name) {
  struct Entry {
    std::string_view name;
    Parameter parameter;
  };
  static constexpr Entry kTable[] = {
      {"SaveState", Parameter::saveState},
      {"Transparent", Parameter::transparent},
      {"DisableZeroZeroHack", Parameter::disableZeroZeroHack},
      {"ProgressForeground", Parameter::progressForeground},
      {"ProgressBackground", Parameter::progressBackground},
      {"DownloadSize", Parameter::downloadSize},
      {"Antialiased", Parameter::antialiased},
      {"Dithered", Parameter::dithered},
      {"CameraPosition", Parameter::cameraPosition},
      {"CameraTarget", Parameter::cameraTarget},
      {"CameraUp", Parameter::cameraUp},
      {"CameraFov", Parameter::cameraFov},
      {"RendererFeatures", Parameter::rendererFeatures},
  };
  for (const Entry& entry : kTable)
    if (equalsIgnoringCase(name, entry.name)) return entry.parameter;
  return std::nullopt;
}

}  // namespace

bool parseEmbedBoolean(const char* value) {
  if (!value) return false;
  // The word must be the whole value: "true " with a trailing blank falls through to the number
  // test, finds no digit and is false.
  return equalsIgnoringCase(value, "true") || leadingNumberIsOne(value);
}

std::optional<ColorRGB> parseEmbedColour(const char* value) {
  if (!value) return std::nullopt;
  const std::string_view text(value);
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  uint32_t rgb = 0;
  for (size_t i = 1; i < text.size(); ++i) {
    const int digit = hexDigit(text[i]);
    if (digit < 0) return std::nullopt;
    rgb = (rgb << 4) | static_cast<uint32_t>(digit);
  }
  // The shifted values still carry the higher channels, and only their low byte is meant: for
  // "#FF8000", rgb >> 8 is 0xFF80 and the green byte is 0x80.
  return ColorRGB{channelFromByte(rgb >> 16), channelFromByte(rgb >> 8), channelFromByte(rgb)};
}

bool isEmbedNone(const char* value) { return value && equalsIgnoringCase(value, "none"); }

std::optional<uint32_t> parseEmbedDownloadSize(const char* value) {
  if (!value) return std::nullopt;
  const char* p = value;
  while (isBlank(*p)) ++p;
  if (*p == '+') ++p;
  // A minus is not skipped above, so "-1" ends here, as do "" and "+".
  if (!isDigit(*p)) return std::nullopt;
  uint64_t number = 0;
  for (; isDigit(*p); ++p) {
    number = number * 10 + static_cast<uint64_t>(*p - '0');
    // Testing after each digit keeps the number within 32 bits before the next multiplication, so
    // the 64-bit arithmetic cannot wrap; 4294967296 is refused at its last digit.
    if (number > UINT32_MAX) return std::nullopt;
  }
  if (*p != '\0') return std::nullopt;
  return static_cast<uint32_t>(number);
}

std::optional<uint32_t> parseEmbedFeatureWord(const char* value) {
  if (!value) return std::nullopt;
  // The second character is read only after a '0', never past the end of an empty value. The
  // prefix must come first: " 0x10" goes to the decimal reader, which stops at the 'x' and refuses
  // it.
  if (value[0] != '0' || (value[1] != 'x' && value[1] != 'X')) return parseEmbedDownloadSize(value);
  const char* p = value + 2;
  uint32_t word = 0;
  int digits = 0;
  for (; *p; ++p, ++digits) {
    const int digit = hexDigit(*p);
    // Leading zeros count towards the eight digits, so "0x000000001" is refused although its value
    // would fit.
    if (digit < 0 || digits == 8) return std::nullopt;
    word = (word << 4) | static_cast<uint32_t>(digit);
  }
  if (digits == 0) return std::nullopt;
  return word;
}

namespace {

// A finite decimal number from p (blanks before it skipped; read the same in
// every locale); p moves past it. None when there is no number.
std::optional<double> readNumber(const char*& p) {
  while (isBlank(*p)) ++p;
  double number = 0;
#if defined(__EMSCRIPTEN__)
  // The WebAssembly build's library reads no floating-point from_chars; strtod
  // reads the same numbers in the "C" locale, which that program never leaves,
  // once the forms from_chars refuses are refused first (a sign "+", hexadecimal).
  const char* digits = *p == '-' ? p + 1 : p;
  if (*digits == '+' || (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))) return std::nullopt;
  char* stop = nullptr;
  number = std::strtod(p, &stop);
  const char* end = stop;
  if (end == p || !std::isfinite(number)) return std::nullopt;
#else
  const auto [end, error] = std::from_chars(p, p + std::strlen(p), number, std::chars_format::general);
  // from_chars also reads "inf" and "nan", hence the separate test for a finite number.
  if (error != std::errc() || end == p || !std::isfinite(number)) return std::nullopt;
#endif
  p = end;
  while (isBlank(*p)) ++p;
  return number;
}

}  // namespace

std::optional<Vec3> parseEmbedVector(const char* value) {
  if (!value) return std::nullopt;
  const char* p = value;
  double xyz[3];
  for (int i = 0; i < 3; ++i) {
    const std::optional<double> number = readNumber(p);
    // The bound lies well inside float's range, so narrowing the three numbers below cannot
    // overflow.
    if (!number || std::fabs(*number) > 1e30) return std::nullopt;
    xyz[i] = *number;
    // The comma is consumed after the first two numbers only; after the third, p stays put for the
    // end test. "1,2" fails here, finding the terminator in place of the second comma.
    if (i < 2 && *p++ != ',') return std::nullopt;
  }
  if (*p != '\0') return std::nullopt;
  return Vec3{static_cast<float>(xyz[0]), static_cast<float>(xyz[1]), static_cast<float>(xyz[2])};
}

std::optional<float> parseEmbedFieldOfView(const char* value) {
  if (!value) return std::nullopt;
  const char* p = value;
  const std::optional<double> number = readNumber(p);
  if (!number || *p != '\0' || !(*number > 0.0 && *number < 180.0)) return std::nullopt;
  return static_cast<float>(*number);
}

std::optional<renderer::ViewOverride> EmbedFlags::viewOverride() const {
  if (!cameraPosition && !cameraFov) return std::nullopt;
  renderer::ViewOverride view;
  if (cameraPosition) {
    view.eye = *cameraPosition;
    view.target = cameraTarget.value_or(Vec3{});
    view.up = cameraUp.value_or(Vec3{0.0f, 1.0f, 0.0f});
  }
  // Zero stands for no field of view given. With a field of view alone, eye, target and up keep
  // what ViewOverride starts with.
  view.fovDegrees = cameraFov.value_or(0.0f);
  return view;
}

EmbedFlags processEmbedParameters(WorldHost& host, int16_t count, const char* const* names,
                                  const char* const* values) {
  EmbedFlags flags;
  if (!names || !values) return flags;
  for (int16_t i = 0; i < count; ++i) {
    const char* name = names[i];
    const char* value = values[i];
    if (!name || !value) continue;
    const std::optional<Parameter> parameter = parameterNamed(name);
    if (!parameter) continue;
    switch (*parameter) {
      case Parameter::saveState:
        flags.saveState = parseEmbedBoolean(value);
        break;
      case Parameter::transparent:
        flags.transparent = parseEmbedBoolean(value);
        break;
      case Parameter::disableZeroZeroHack:
        flags.disableZeroZeroHack = parseEmbedBoolean(value);
        break;
      case Parameter::antialiased:
        // Any non-null value fills the optional, so "no" asks for false, which differs from
        // leaving the parameter out.
        flags.antialiased = parseEmbedBoolean(value);
        break;
      case Parameter::dithered:
        flags.dithered = parseEmbedBoolean(value);
        break;
      case Parameter::progressForeground:
        if (const std::optional<ColorRGB> colour = parseEmbedColour(value)) {
          host.setProgressForegroundColour(*colour);
        } else if (isEmbedNone(value)) {
          // "none" hides the whole progress root here, but only the background under
          // ProgressBackground.
          host.hideProgressRoot();
        }
        break;
      case Parameter::progressBackground:
        if (const std::optional<ColorRGB> colour = parseEmbedColour(value)) {
          host.setProgressBackgroundColour(*colour);
        } else if (isEmbedNone(value)) {
          host.hideProgressBackground();
        }
        break;
      case Parameter::cameraPosition:
        if (const std::optional<Vec3> v = parseEmbedVector(value)) flags.cameraPosition = v;
        break;
      case Parameter::cameraTarget:
        if (const std::optional<Vec3> v = parseEmbedVector(value)) flags.cameraTarget = v;
        break;
      case Parameter::cameraUp:
        // A zero vector gives no direction, so it is dropped and an earlier up vector, or the
        // default, holds.
        if (const std::optional<Vec3> v = parseEmbedVector(value); v && !v->isZero()) flags.cameraUp = v;
        break;
      case Parameter::cameraFov:
        if (const std::optional<float> fov = parseEmbedFieldOfView(value)) flags.cameraFov = fov;
        break;
      case Parameter::rendererFeatures:
        if (const std::optional<uint32_t> word = parseEmbedFeatureWord(value)) flags.rendererFeatures = word;
        break;
      case Parameter::downloadSize:
        // The test asks whether a size was read, not whether it is nonzero, so "0" reaches the
        // host too.
        if (const std::optional<uint32_t> size = parseEmbedDownloadSize(value)) host.applyDownloadSize(*size);
        break;
    }
  }
  return flags;
}

}  // namespace kwm::host
