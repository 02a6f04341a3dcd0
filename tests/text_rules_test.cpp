// The rules for numbers in texts, number texts, rounding, lower case, substrings and UTF-8.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "runtime/clock.h"
#include "runtime/failure.h"
#include "runtime/text.h"
#include "support/failure_of.h"
#include "support/fake_platform.h"

namespace labdesk {
namespace {

using testing::failureOf;
using testing::show;

// Each case pairs a text with the number read from its start. Blanks are skipped anywhere among
// the digits, and reading stops at the first character that cannot continue the number, so "12abc"
// gives 12 and "1.2.3" gives 1.2. A text with no leading number gives 0 rather than a failure.
TEST(NumericValue, ReadsTheNumberAtTheStartOfTheText) {
  struct Case {
    std::u16string text;
    double value;
  };
  const Case cases[] = {
      {u"7", 7},
      {u" 5", 5},
      {u"007", 7},
      {u"1 2 3", 123},  // blanks inside the digits are skipped too
      {u"1\t2\n3", 123},
      {u"\n\t -4", -4},
      {u"+8", 8},
      {u"- 9", -9},
      {u"-3.5e2", -350},
      {u"2D3", 2000},
      {u"2.5E-1", 0.25},
      {u"1e", 1},  // an exponent mark without digits ends the number
      {u"1e+x", 1},
      {u"&H1F", 31},
      {u"&hff", 255},
      {u"&O17", 15},
      {u"&O19", 1},  // 9 is no octal digit
      {u"&H", 0},
      {u"abc", 0},
      {u"", 0},
      {u"   ", 0},
      {u"12abc", 12},
      {u"1.2.3", 1.2},
      {u".5", 0.5},
      {u"-.5", -0.5},
      {u"5.", 5},
      {u".", 0},
      {u"-", 0},
      {u"--5", 0},
      {u"1,5", 1},
      {u"1e-400", 0},  // too small for a double: zero
      {u"99999999999999999999", 1e20},
  };
  // The streamed text names the failing case, since the expectation alone would print only the two
  // numbers.
  for (const Case& c : cases) {
    EXPECT_EQ(numericValue(c.text), c.value) << '"' << show(c.text) << '"';
  }
}

// Overflow is a failure, while underflow (1e-400 above) quietly gives zero. The last two checks
// show that the limit is on the value, not on the written exponent: 0.00001e310 is 1e305 and reads
// without failure.
TEST(NumericValue, TooLargeForADoubleIsAnOverflow) {
  EXPECT_EQ(failureOf([] { numericValue(u"1e400"); }), failure::kOverflow);
  EXPECT_EQ(failureOf([] { numericValue(u"123456789e305"); }), failure::kOverflow);
  // Three hundred hex digits lie far past the largest double, so the &H form overflows too.
  EXPECT_EQ(failureOf([] { numericValue(u"&H" + std::u16string(300, u'F')); }), failure::kOverflow);
  EXPECT_EQ(numericValue(u"1e308"), 1e308);
  EXPECT_EQ(numericValue(u"0.00001e310"), 1e305);
}

// Unlike numericValue, the whole text must be one number, with only blanks around it. An inner
// blank ("2 2"), a trailing letter or a trailing newline is a type mismatch, although numericValue
// read "1 2 3" as 123.
TEST(ConvertToNumber, WholeTextMustBeANumber) {
  struct Case {
    std::u16string text;
    std::optional<double> value;  // nullopt: type mismatch
  };
  const Case cases[] = {
      {u"2", 2},    {u" 2 ", 2},     {u"\t2", 2},  {u"2.0", 2},  {u"1", 1},    {u"3", 3},
      {u"0", 0},    {u"-2", -2},     {u"+2", 2},   {u"2e0", 2},  {u".5", 0.5}, {u"&H2", 2},
      {u"&O2", 2},  {u"", {}},       {u"   ", {}}, {u"abc", {}}, {u"2x", {}},  {u"x2", {}},
      {u"2 2", {}}, {u"1.2.3", {}},  {u".", {}},   {u"-", {}},   {u"&H", {}},  {u"2e", {}},
      {u"2\n", {}}, {u"\uFF12", {}},  // a full-width digit is no digit here
  };
  // A case with a value must convert to exactly that value; a case without one must fail, and
  // failureOf catches which failure it was.
  for (const Case& c : cases) {
    if (c.value) {
      EXPECT_EQ(convertToNumber(c.text), *c.value) << '"' << show(c.text) << '"';
    } else {
      EXPECT_EQ(failureOf([&] { convertToNumber(c.text); }), failure::kTypeMismatch)
          << '"' << show(c.text) << '"';
    }
  }
}

// The comparison is by value, so " 2.0 " equals 2. A text that is no number fails with a type
// mismatch instead of comparing unequal.
TEST(ConvertToNumber, ComparingATextWithTwo) {
  EXPECT_TRUE(textEqualsNumber(u"2", 2));
  EXPECT_TRUE(textEqualsNumber(u" 2.0 ", 2));
  EXPECT_FALSE(textEqualsNumber(u"1", 2));
  EXPECT_FALSE(textEqualsNumber(u"3", 2));
  EXPECT_FALSE(textEqualsNumber(u"0", 2));
  EXPECT_EQ(failureOf([] { textEqualsNumber(u"", 2); }), failure::kTypeMismatch);
  EXPECT_EQ(failureOf([] { textEqualsNumber(u"two", 2); }), failure::kTypeMismatch);
}

// numberItem adds one leading space where a negative number would put its minus sign, and one
// trailing space in both cases. The zero before the point is dropped (.5). At 1e15 and above, or
// below 1e-4, the text switches to exponent form with at least two exponent digits, so
// 999999999999999 stays plain but 1e15 becomes 1E+15.
TEST(NumberText, WritesNumbersLikeTheRecordFilesDo) {
  struct Case {
    double value;
    std::u16string text;
    std::u16string item;
  };
  const Case cases[] = {
      {0, u"0", u" 0 "},
      {-0.0, u"0", u" 0 "},
      {6, u"6", u" 6 "},
      {1000, u"1000", u" 1000 "},
      {50007, u"50007", u" 50007 "},
      {120000, u"120000", u" 120000 "},
      {-2, u"-2", u"-2 "},
      {-5, u"-5", u"-5 "},
      {3.5, u"3.5", u" 3.5 "},
      {0.5, u".5", u" .5 "},
      {-0.5, u"-.5", u"-.5 "},
      {0.1 + 0.2, u".3", u" .3 "},  // 15 significant digits hide the binary rest
      {1.0 / 3, u".333333333333333", u" .333333333333333 "},
      {2.0 / 3, u".666666666666667", u" .666666666666667 "},
      {123456.789, u"123456.789", u" 123456.789 "},
      {999999999999999, u"999999999999999", u" 999999999999999 "},
      {1e15, u"1E+15", u" 1E+15 "},
      {1e16, u"1E+16", u" 1E+16 "},
      {-1.5e300, u"-1.5E+300", u"-1.5E+300 "},
      {0.0001, u".0001", u" .0001 "},
      {0.00001, u"1E-05", u" 1E-05 "},
      {1.25e-7, u"1.25E-07", u" 1.25E-07 "},
  };
  // Both sides go through show, so a mismatch prints readable text, and the streamed value names
  // the case.
  for (const Case& c : cases) {
    EXPECT_EQ(show(numberText(c.value)), show(c.text)) << c.value;
    EXPECT_EQ(show(numberItem(c.value)), show(c.item)) << c.value;
  }
}

// Whole numbers of up to 15 digits are written exactly, so reading them back with numericValue
// returns the same double.
TEST(NumberText, WholeNumbersSurviveTheTripThroughText) {
  for (const double value : {0.0, 1.0, 7.0, 8.0, 100.0, 1000.0, 50007.0, -3.0, 12345678.0}) {
    EXPECT_EQ(numericValue(numberText(value)), value);
  }
}

// Exact halves go to the even neighbour on both sides of zero, so -0.5 gives zero. Anything off a
// half goes to the nearer whole number. The two sums are exact halves in binary: 78.5 goes down to
// the even 78, and 103.5 goes up to 104.
TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
  struct Case {
    double value;
    double rounded;
  };
  const Case cases[] = {
      {0.5, 0},
      {1.5, 2},
      {2.5, 2},
      {3.5, 4},
      {-0.5, 0},
      {-1.5, -2},
      {-2.5, -2},
      {0.49, 0},
      {0.51, 1},
      {2.4999, 2},
      {0.25 * 50 + 66, 78},   // 78.5
      {0.75 * 50 + 66, 104},  // 103.5
      {7, 7},
      {-7, -7},
      {1e300, 1e300},
  };
  for (const Case& c : cases) EXPECT_EQ(roundHalfEven(c.value), c.rounded) << c.value;
}

// Capitals that have a lower-case partner in this set map down; other characters, including
// capitals outside the set, come back unchanged.
TEST(LowerCase, CoversTheWindows1252Capitals) {
  EXPECT_EQ(show(lowerCase(u"ABC xyz 123 Part D")), "abc xyz 123 part d");
  EXPECT_EQ(show(lowerCase(u"\u00C0\u00C9\u00D6\u00D8\u00DE")),
            show(u"\u00E0\u00E9\u00F6\u00F8\u00FE"));
  EXPECT_EQ(show(lowerCase(u"\u0160\u0152\u017D\u0178")), show(u"\u0161\u0153\u017E\u00FF"));
  // The multiplication sign and the sharp s have no lower-case partner here.
  EXPECT_EQ(show(lowerCase(u"\u00D7\u00DF")), show(u"\u00D7\u00DF"));
  EXPECT_EQ(show(lowerCase(u"\u0391\u0416")), show(u"\u0391\u0416"));  // outside the set
}

// Both functions clip to the text: asking for more than is there returns what is there, and a
// start past the end returns nothing. Positions count from 1, so a start of 0 is an
// invalid-argument failure. Without a length, midChars returns the rest of the text from the start
// position.
TEST(Substrings, ShortTextsAndPositionsBeyondTheEnd) {
  EXPECT_EQ(show(std::u16string(leftChars(u"hello", 3))), "hel");
  EXPECT_EQ(show(std::u16string(leftChars(u"he", 3))), "he");
  EXPECT_EQ(show(std::u16string(leftChars(u"hello", 0))), "");
  EXPECT_EQ(show(std::u16string(midChars(u"12-07-2026", 1, 2))), "12");
  EXPECT_EQ(show(std::u16string(midChars(u"12-07-2026", 4, 2))), "07");
  EXPECT_EQ(show(std::u16string(midChars(u"Q 007", 3, 3))), "007");
  EXPECT_EQ(show(std::u16string(midChars(u"Q 0", 3, 3))), "0");
  EXPECT_EQ(show(std::u16string(midChars(u"Q ", 3, 3))), "");
  EXPECT_EQ(show(std::u16string(midChars(u"abc", 4))), "");
  EXPECT_EQ(show(std::u16string(midChars(u"abc", 99, 2))), "");
  EXPECT_EQ(show(std::u16string(midChars(u"abc", 2))), "bc");
  EXPECT_EQ(failureOf([] { midChars(u"abc", 0, 1); }), failure::kInvalidArgument);
}

// Encoding replaces an unpaired surrogate with the replacement character's bytes, and a
// well-formed text survives the round trip unchanged.
TEST(Utf8, ConvertsBothWaysAndReplacesWhatIsBroken) {
  const std::u16string text = u"a\u00E9\u4E2D\U0001F600z";
  EXPECT_EQ(toUtf8(text), "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80z");
  EXPECT_EQ(fromUtf8(toUtf8(text)), text);
  EXPECT_EQ(toUtf8(u"x\xD800y"), "x\xEF\xBF\xBDy");  // lone surrogate
  EXPECT_EQ(toUtf8(u"\xDC00"), "\xEF\xBF\xBD");

  struct Case {
    std::string bytes;
    std::u16string text;
  };
  // A byte that cannot begin or continue a valid sequence becomes a replacement of its own, so an
  // overlong form gives one replacement per byte. A sequence cut short gives a single replacement,
  // and the byte after it is still read.
  const Case broken[] = {
      {"a\xFF"
       "b",
       u"a\uFFFDb"},
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong slash
      {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},            // overlong, three bytes
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"\xE4\xB8", u"\uFFFD"},                            // cut short at the end
      {"\xE4\xB8z", u"\uFFFDz"},                          // cut short before an ASCII byte
      {"\x80", u"\uFFFD"},
  };
  for (const Case& c : broken) {
    EXPECT_EQ(show(fromUtf8(c.bytes)), show(c.text));
    // Where the first replacement stands, the first invalid byte lies.
    EXPECT_EQ(firstInvalidUtf8Byte(c.bytes), c.text.find(u'\uFFFD'));
  }
  // A well-formed encoding has no invalid byte, and this is reported as npos.
  EXPECT_EQ(firstInvalidUtf8Byte(toUtf8(text)), std::string_view::npos);
}

TEST(Utf8, RunsOfAsciiReadInBlocksEndWhereTheyEnd) {
  // A character beyond ASCII, broken or whole, at every place around the blocks of sixteen bytes.
  const std::u16string kept = u"kept ";
  // The run of 'a' before the character varies from 0 to 40 bytes, so the character falls at each
  // offset inside and across two and a half blocks. The 20 bytes of 'z' after it make sure that a
  // full block follows.
  for (std::size_t before = 0; before <= 40; ++before) {
    for (const auto& [middle, text] :
         {std::pair<std::string, std::u16string>{"\xC3\xA9", u"\u00E9"},
          {"\xF0\x9F\x98\x80", u"\U0001F600"},
          {"\xE4\xB8", u"\uFFFD"},
          {"\xFF", u"\uFFFD"}}) {
      SCOPED_TRACE(std::to_string(before) + " " + show(text));
      const std::string bytes = std::string(before, 'a') + middle + std::string(20, 'z');
      const std::u16string expected =
          std::u16string(before, u'a') + text + std::u16string(20, u'z');
      // Only the two broken middles give a replacement, and their first invalid byte lies just
      // after the run of 'a', at offset `before`.
      const std::size_t firstInvalid = text == u"\uFFFD" ? before : std::string_view::npos;
      EXPECT_EQ(fromUtf8(bytes), expected);
      EXPECT_EQ(firstInvalidUtf8Byte(bytes), firstInvalid);
      // appendFromUtf8 keeps what the string already holds. It returns the same offset as
      // firstInvalidUtf8Byte, counted within the bytes and not within the whole string.
      std::u16string appended = kept;
      EXPECT_EQ(appendFromUtf8(appended, bytes), firstInvalid);
      EXPECT_EQ(appended, kept + expected);
    }
  }
}

// tm_mon counts from 0, so January is written 01 and tm_mon 11 is written 12. The date is
// month-day-year, and every field is padded to two digits.
TEST(ClockTexts, DateAndTimeAreZeroPadded) {
  std::tm local{};
  local.tm_year = 2026 - 1900;
  local.tm_mon = 0;  // January
  local.tm_mday = 7;
  local.tm_hour = 4;
  local.tm_min = 3;
  local.tm_sec = 9;
  EXPECT_EQ(show(dateText(local)), "01-07-2026");
  EXPECT_EQ(show(timeText(local)), "04:03:09");
  local.tm_mon = 11;
  local.tm_hour = 23;
  EXPECT_EQ(show(dateText(local)), "12-07-2026");
  EXPECT_EQ(show(timeText(local)), "23:03:09");
}

}  // namespace
}  // namespace labdesk
