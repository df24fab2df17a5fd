/*
 * Checks WideString, a string of UTF-16 units with an explicit length, through its conversions
 * from and to UTF-8, its comparisons and its hash. A parameterised table covers decoding,
 * including ill-formed bytes, which become U+FFFD and do not fail. The remaining tests cover zero
 * units inside a string, ordering by unit value and use as a map key.
 */
#include "core/wide_string.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_map>

namespace kwm {
namespace {

// Both texts are string objects with their own length, so a case can hold a zero in the middle.
// The name becomes part of the test's name and must be unique and alphanumeric.
struct Utf8Case {
  const char* name;
  std::string utf8;
  std::u16string units;
};

class Utf8Decode : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Decode, GivesUnits) {
  const Utf8Case& c = GetParam();
  EXPECT_EQ(WideString::fromUtf8(c.utf8).view(), std::u16string_view(c.units));
}

// Ill-formed input yields one U+FFFD per maximal ill-formed subpart.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Decode,
    testing::Values(Utf8Case{"Empty", "", u""}, Utf8Case{"Ascii", "Camera01", u"Camera01"},
                    Utf8Case{"TwoByte", "\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
                    Utf8Case{"ThreeByte", "\xE2\x82\xAC", u"\u20AC"},
                    Utf8Case{"FourByteIsSurrogatePair", "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
                    Utf8Case{"EmbeddedZero", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
                    Utf8Case{"LoneContinuation", "a\x80z", u"a\uFFFDz"},
                    Utf8Case{"OverlongTwoByte", "\xC0\xAF", u"\uFFFD\uFFFD"},
                    Utf8Case{"OverlongThreeByte", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
                    Utf8Case{"EncodedSurrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
                    Utf8Case{"AboveUnicode", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
                    Utf8Case{"TruncatedAtEnd", "ab\xE2\x82", u"ab\uFFFD"},
                    Utf8Case{"TruncatedBeforeAscii", "\xF0\x9F\x98z", u"\uFFFDz"},
                    Utf8Case{"InvalidLead", "\xFF", u"\uFFFD"}),
    [](const testing::TestParamInfo<Utf8Case>& i) { return std::string(i.param.name); });

TEST(WideString, ToUtf8RoundTripsAndReplacesUnpairedSurrogates) {
  const std::string text = "x\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  EXPECT_EQ(WideString::fromUtf8(text).toUtf8(), text);
  // The literal is split because b is a hex digit and would otherwise be read as part of the
  // escape. The lone surrogate comes out as EF BF BD, the UTF-8 form of U+FFFD.
  EXPECT_EQ(WideString::fromUtf16(u"a\xD800"
                                  u"b")
                .toUtf8(),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(WideString::fromUtf16(u"\xDC00").toUtf8(), "\xEF\xBF\xBD");
}

TEST(WideString, KeepsExplicitLengthAndTerminates) {
  const char16_t units[] = {u'a', 0, u'b', u'c'};
  // Length 3 takes in the zero unit and leaves out the c.
  const WideString s(units, 3);
  EXPECT_EQ(s.size(), 3u);
  EXPECT_EQ(s[1], 0);
  // The source has c at this index, so a zero here shows that the string ends its own copy of the
  // units.
  EXPECT_EQ(s.data()[3], 0);
  EXPECT_NE(s, WideString::fromUtf8("a"));
}

TEST(WideString, ComparesExactlyUnitByUnit) {
  const auto w = [](const char16_t* s) { return WideString::fromUtf16(s); };
  EXPECT_EQ(w(u"Box"), WideString::fromUtf8("Box"));
  EXPECT_NE(w(u"Box"), w(u"box"));
  EXPECT_NE(w(u"\u00E9"), w(u"e\u0301"));  // no normalisation either
  EXPECT_LT(w(u"Bo"), w(u"Box"));
  // Order follows the unit values, 0x5A before 0x61, and not the alphabet.
  EXPECT_LT(w(u"Z"), w(u"a"));
  // Units compare unsigned: U+FFFF sorts after every ASCII unit.
  EXPECT_LT(w(u"a"), w(u"\uFFFF"));
  EXPECT_TRUE(WideString().empty());
  EXPECT_EQ(WideString(), w(u""));
}

TEST(WideString, HashesForMaps) {
  std::unordered_map<WideString, int> names;
  names[WideString::fromUtf8("Light")] = 1;
  names[WideString::fromUtf8("light")] = 2;
  EXPECT_EQ(names.size(), 2u);
  EXPECT_EQ(names.at(WideString::fromUtf16(u"Light")), 1);
  // Equal strings must hash alike however they were built, or map lookups would miss.
  EXPECT_EQ(std::hash<WideString>{}(WideString::fromUtf8("abc")),
            std::hash<WideString>{}(WideString::fromUtf16(u"abc")));
}

}  // namespace
}  // namespace kwm
