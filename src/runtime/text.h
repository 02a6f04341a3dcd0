// The runtime's rules for texts and numbers: numeric value of a text, number items, whole
// numbers joined to text, rounding, lower-casing and the substring rules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace labdesk {

// The number read from the start of a text: blanks, tabs and line feeds are skipped wherever
// they stand; an optional sign, digits, at most one period, an exponent introduced by E or D,
// or &H / &O for hexadecimal and octal; 0 when no number leads the text. Failure 6 (overflow)
// when the number is too large for a double.
double numericValue(std::u16string_view text);

// Converts a whole text to a number the way a comparison of a text with a number does: blanks
// around the number are allowed, anything else that is not part of the number raises failure 13
// (type mismatch), and so does the empty text.
double convertToNumber(std::u16string_view text);

// The text compared with a whole number, as numbers (failure 13 when the text is no number).
bool textEqualsNumber(std::u16string_view text, double number);

// A number as decimal text: minus sign when negative, no leading blank, up to 15 significant
// digits, no decimal point for whole numbers (6, 10, 1000, 3.5, -2, .5).
std::u16string numberText(double value);

// A number as an item of a record line: a blank (or a minus sign), the number, one blank.
std::u16string numberItem(double value);

// Rounds to the nearest whole number, halves to the even neighbour.
double roundHalfEven(double value);

// Lower-cases the letters of the Windows-1252 repertoire (A-Z and the accented capitals).
std::u16string lowerCase(std::u16string_view text);
inline char16_t lowerChar(char16_t c) {
  if ((c >= u'A' && c <= u'Z') || (c >= u'\u00C0' && c <= u'\u00DE' && c != u'\u00D7')) {
    return static_cast<char16_t>(c + 0x20);
  }
  if (c == u'\u0160' || c == u'\u0152' || c == u'\u017D') return static_cast<char16_t>(c + 1);
  if (c == u'\u0178') return u'\u00FF';
  return c;
}
// Whether lowerCase(text) begins with `lowerPrefix`, without making the lower-cased copy.
inline bool startsLowered(std::u16string_view text, std::u16string_view lowerPrefix) {
  if (text.size() < lowerPrefix.size()) return false;
  for (std::size_t i = 0; i < lowerPrefix.size(); ++i) {
    if (lowerChar(text[i]) != lowerPrefix[i]) return false;
  }
  return true;
}
// The same of a text's UTF-8 bytes, for a prefix of ASCII characters: in UTF-8 an ASCII character
// is a byte of its own and every byte of any other character is 0x80 or above, which lower-cases
// to no ASCII character, so the bytes answer as the text would.
inline bool startsLowered(std::string_view utf8, std::u16string_view lowerAsciiPrefix) {
  if (utf8.size() < lowerAsciiPrefix.size()) return false;
  for (std::size_t i = 0; i < lowerAsciiPrefix.size(); ++i) {
    if (lowerChar(static_cast<unsigned char>(utf8[i])) != lowerAsciiPrefix[i]) return false;
  }
  return true;
}

// The first n characters (the whole text when it is shorter).
inline std::u16string_view leftChars(std::u16string_view text, std::size_t n) {
  return text.substr(0, n);
}

// Characters from 1-based position start on, at most length of them; empty beyond the end.
// Failure 5 when start is 0.
std::u16string_view midChars(std::u16string_view text, std::size_t start,
                             std::size_t length = std::u16string_view::npos);

// The code point that begins at text[i], a surrogate pair read as one; i moves past it. A lone
// surrogate is read as its own value.
char32_t nextCodePoint(std::u16string_view text, std::size_t& i);
// Appends a code point, as a surrogate pair above U+FFFF.
void appendCodePoint(std::u16string& out, char32_t code);
// The first and the second half of a surrogate pair.
inline bool isHighSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
inline bool isLowSurrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

// UTF-8 and UTF-16 conversions for the host's file names and messages.
std::string toUtf8(std::u16string_view text);
// A broken sequence becomes one U+FFFD.
std::u16string fromUtf8(std::string_view text);
// The same appended to `into`; returns what firstInvalidUtf8Byte does, found on the way.
std::size_t appendFromUtf8(std::u16string& into, std::string_view text);
// Where the run of ASCII bytes that begins at text[from] ends (text.size() when it runs to the
// end); sixteen bytes are looked at at a time, as most of any text is ASCII.
std::size_t endOfAscii(std::string_view text, std::size_t from);
// The same of UTF-16 units: where the run of ASCII characters from text[from] on ends.
std::size_t endOfAscii(std::u16string_view text, std::size_t from);
// The offset of the first byte that begins no valid UTF-8 sequence; npos when all are valid.
std::size_t firstInvalidUtf8Byte(std::string_view text);

}  // namespace labdesk
