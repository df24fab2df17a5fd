// WideString: the engine's text type.
//
// Names, URLs and texts are sequences of 16-bit code units with an explicit
// length, as the world file and the scripting interface carry them. Equality and
// ordering are exact, unit by unit: no case folding and no normalisation, so two
// names that a person would read as the same can still be different names.
// Embedded zero units are ordinary units; a zero unit always follows the last
// one, so data() can be handed to code that wants a terminated string.
#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kwm {

class WideString {
 public:
  WideString() = default;
  WideString(const char16_t* units, std::size_t length) : units_(units, length) {}
  explicit WideString(std::u16string_view units) : units_(units) {}

  // Decodes UTF-8 (ASCII is a subset). Ill-formed sequences become U+FFFD, one
  // per maximal ill-formed subpart; code points above U+FFFF become surrogate
  // pairs.
  static WideString fromUtf8(std::string_view utf8);
  // UTF-16 is taken as it is, unpaired surrogates included.
  static WideString fromUtf16(std::u16string_view units) { return WideString(units); }

  // Encodes as UTF-8 for tools and diagnostics; an unpaired surrogate becomes
  // U+FFFD, so the output is always well-formed.
  std::string toUtf8() const;

  std::size_t size() const { return units_.size(); }
  bool empty() const { return units_.empty(); }
  const char16_t* data() const { return units_.c_str(); }
  char16_t operator[](std::size_t i) const { return units_[i]; }
  std::u16string_view view() const { return units_; }

  void append(char16_t unit) { units_.push_back(unit); }
  void append(std::u16string_view units) { units_.append(units); }

  friend bool operator==(const WideString&, const WideString&) = default;
  // Lexicographic by unsigned unit value, shorter first on a common prefix.
  friend std::strong_ordering operator<=>(const WideString& a, const WideString& b) {
    return a.units_.compare(b.units_) <=> 0;
  }

  std::size_t hash() const { return std::hash<std::u16string_view>{}(units_); }

 private:
  std::u16string units_;
};

}  // namespace kwm

template <>
struct std::hash<kwm::WideString> {
  std::size_t operator()(const kwm::WideString& s) const noexcept { return s.hash(); }
};
