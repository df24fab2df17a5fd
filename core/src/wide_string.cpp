/*
 * Converts text between UTF-8 and the UTF-16 units held in units_. Decoding checks each byte
 * sequence before its code point is split into units; encoding joins surrogate pairs before
 * writing bytes. Malformed input in either direction becomes U+FFFD instead of an error, so broken
 * text does not survive a round trip unchanged.
 */
#include "core/wide_string.h"

#include <cstdint>

namespace kwm {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

void appendCodePoint(std::u16string& out, uint32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    // Above the 16-bit range the remaining 20 bits are split in half: 0x1F600 leaves 0xF600, which
    // gives the pair D83D DE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

WideString WideString::fromUtf8(std::string_view utf8) {
  WideString result;
  std::u16string& out = result.units_;
  // Enough for any input, since no sequence yields more units than it has bytes; four bytes give
  // two units.
  out.reserve(utf8.size());
  const std::size_t n = utf8.size();
  std::size_t i = 0;
  while (i < n) {
    const auto lead = static_cast<uint8_t>(utf8[i]);
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    // The allowed range of the second byte depends on the lead byte; this is
    // what rules out overlong forms, surrogates and values above U+10FFFF
    // without decoding first (Unicode table 3-7).
    std::size_t trail;
    uint8_t lo = 0x80, hi = 0xBF;
    uint32_t cp;
    if (lead >= 0xC2 && lead <= 0xDF) {
      trail = 1;
      cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      trail = 2;
      cp = lead & 0x0F;
      if (lead == 0xE0) lo = 0xA0;
      if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      trail = 3;
      cp = lead & 0x07;
      if (lead == 0xF0) lo = 0x90;
      if (lead == 0xF4) hi = 0x8F;
    } else {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    ++i;
    bool complete = true;
    for (std::size_t k = 0; k < trail; ++k) {
      if (i >= n) {
        complete = false;
        break;
      }
      const auto b = static_cast<uint8_t>(utf8[i]);
      if (b < lo || b > hi) {
        complete = false;
        break;
      }
      // Each trailing byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
      cp = (cp << 6) | (b & 0x3F);
      ++i;
      // Only the second byte has a range that depends on the lead; later ones take the full 80 to
      // BF.
      lo = 0x80;
      hi = 0xBF;
    }
    // A broken sequence yields one replacement for the bytes consumed so far;
    // the offending byte starts the next sequence.
    appendCodePoint(out, complete ? cp : kReplacement);
  }
  return result;
}

std::string WideString::toUtf8() const {
  std::string out;
  out.reserve(units_.size());
  const std::size_t n = units_.size();
  for (std::size_t i = 0; i < n; ++i) {
    const uint32_t u = units_[i];
    // The bounds test comes before the look at the next unit, so a high surrogate at the very end
    // falls through to the replacement branch, as does a low one without a partner.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && units_[i + 1] >= 0xDC00 && units_[i + 1] <= 0xDFFF) {
      appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (units_[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      appendUtf8(out, kReplacement);
    } else {
      appendUtf8(out, u);
    }
  }
  return out;
}

}  // namespace kwm
