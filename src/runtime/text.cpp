// The runtime's rules for texts and numbers, independent of the host's locale.
#include "runtime/text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <system_error>

#include "runtime/failure.h"
#include "text/unit_search.h"

namespace labdesk {

namespace {

constexpr char16_t kReplacement = u'\uFFFD';

bool isDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

// The value of c as a digit of the base, or -1.
int digitValue(char16_t c, int base) {
  // Each of the three ranges sets the value independently and the base check comes last, so for
  // base 8 the digits '8', '9' and any letter give -1, and for base 16 'f' gives 15 and 'g' gives
  // -1.
  int value = -1;
  if (c >= u'0' && c <= u'9') value = c - u'0';
  if (c >= u'a' && c <= u'f') value = c - u'a' + 10;
  if (c >= u'A' && c <= u'F') value = c - u'A' + 10;
  return value < base ? value : -1;
}

char16_t upper(char16_t c) {
  // Only ASCII letters are changed; every other unit passes through as it is.
  return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
}

struct ScannedNumber {
  bool found = false;  // at least one digit was read
  double value = 0;
  std::size_t end = 0;  // position after the last character that belongs to the number
};

// Reads a whole number in the base after an &H or &O.
ScannedNumber scanRadixDigits(std::u16string_view text, std::size_t position, int base) {
  ScannedNumber number;
  // The value is built in a double, so a long run of digits loses precision before it can
  // overflow; infinity is checked only once, after the last digit.
  while (position < text.size() && digitValue(text[position], base) >= 0) {
    number.value = number.value * base + digitValue(text[position], base);
    number.found = true;
    ++position;
  }
  // A radix number carries no sign or exponent, so reaching infinity here means the digits alone
  // exceeded a double.
  if (std::isinf(number.value)) throw Failure(failure::kOverflow);
  number.end = position;
  return number;
}

// Turns "digits[.digits]" and a decimal exponent into a double without help from the locale.
double decimalValue(const std::string& mantissa, long long exponent) {
  if (exponent > 100000) exponent = 100000;
  if (exponent < -100000) exponent = -100000;
  const std::string text = mantissa + "e" + std::to_string(exponent);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars reports out_of_range both for overflow and underflow and leaves value unset, so the
  // two are told apart by hand.
  if (error == std::errc::result_out_of_range) {
    // Too large or too small for a double: which one follows from the leading digit's position.
    const std::size_t firstNonZero = mantissa.find_first_not_of("0.");
    if (firstNonZero == std::string::npos) return 0;
    const std::size_t point = mantissa.find('.');
    const auto pointPosition =
        static_cast<long long>(point == std::string::npos ? mantissa.size() : point);
    const auto first = static_cast<long long>(firstNonZero);
    // leading is the decimal exponent of the first non-zero digit. For "123.4" it is 3-0-1 = 2,
    // and 2+400 > 0 gives overflow. For "0.001" it is 1-4 = -3, and -3-400 <= 0 gives zero.
    const long long leading =
        first < pointPosition ? pointPosition - first - 1 : pointPosition - first;
    if (leading + exponent > 0) throw Failure(failure::kOverflow);
    return 0;
  }
  return value;
}

// Reads a number at the start of text: sign, digits, one period, an exponent introduced by E or
// D, or &H / &O. The text must already be free of the characters the reading skips.
ScannedNumber scanNumber(std::u16string_view text) {
  std::size_t position = 0;
  // An '&' not followed by H or O falls through to the decimal scan, which stops at the '&' and
  // reports no number.
  if (text.size() >= 2 && text[0] == u'&') {
    const char16_t radix = upper(text[1]);
    if (radix == u'H') return scanRadixDigits(text, 2, 16);
    if (radix == u'O') return scanRadixDigits(text, 2, 8);
  }

  ScannedNumber number;
  bool negative = false;
  // The sign is read only here, after the radix check, so "-&H10" is no number.
  if (position < text.size() && (text[position] == u'+' || text[position] == u'-')) {
    negative = text[position] == u'-';
    ++position;
  }
  std::string mantissa;
  bool seenPeriod = false;
  // A second period ends the mantissa: "1.2.3" reads as 1.2 with end at the second period.
  for (; position < text.size(); ++position) {
    const char16_t c = text[position];
    if (isDigit(c)) {
      mantissa += static_cast<char>(c);
      number.found = true;
    } else if (c == u'.' && !seenPeriod) {
      mantissa += '.';
      seenPeriod = true;
    } else {
      break;
    }
  }
  // Without a digit, a lone sign or period counts as nothing read and end stays 0.
  if (!number.found) return ScannedNumber{};
  number.end = position;

  long long exponent = 0;
  // D is taken as an exponent marker just like E. The exponent counts only when a digit follows,
  // so in "1E" or "1E+" the number ends before the E.
  if (position < text.size() && (upper(text[position]) == u'E' || upper(text[position]) == u'D')) {
    std::size_t exponentPosition = position + 1;
    bool negativeExponent = false;
    if (exponentPosition < text.size() &&
        (text[exponentPosition] == u'+' || text[exponentPosition] == u'-')) {
      negativeExponent = text[exponentPosition] == u'-';
      ++exponentPosition;
    }
    if (exponentPosition < text.size() && isDigit(text[exponentPosition])) {
      for (; exponentPosition < text.size() && isDigit(text[exponentPosition]);
           ++exponentPosition) {
        // Digits past a million are still consumed but no longer accumulated, which keeps the long
        // long from overflowing; decimalValue then clamps further.
        if (exponent < 1000000) exponent = exponent * 10 + (text[exponentPosition] - u'0');
      }
      if (negativeExponent) exponent = -exponent;
      number.end = exponentPosition;
    }
  }
  if (mantissa == ".") mantissa = "0";
  // from_chars needs a digit before the point, so ".5" becomes "0.5", and "5." becomes "5".
  if (mantissa.front() == '.') mantissa.insert(mantissa.begin(), '0');
  if (mantissa.back() == '.') mantissa.pop_back();
  number.value = decimalValue(mantissa, exponent);
  if (negative) number.value = -number.value;
  return number;
}

bool isSkippedInNumber(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n';
}

bool isBlankAround(char16_t c) {
  return c == u' ' || c == u'\t';
}

std::u16string ascii(std::string_view text) {
  return {text.begin(), text.end()};
}

void appendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

double numericValue(std::u16string_view text) {
  std::u16string kept;
  kept.reserve(text.size());
  for (const char16_t c : text) {
    // Skipped characters are dropped from anywhere in the text, not only the ends, so "1 2" reads
    // as 12.
    if (!isSkippedInNumber(c)) kept += c;
  }
  return scanNumber(kept).value;
}

double convertToNumber(std::u16string_view text) {
  while (!text.empty() && isBlankAround(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlankAround(text.back())) text.remove_suffix(1);
  const ScannedNumber number = scanNumber(text);
  // Any trailing character makes the text a mismatch, whereas numericValue would simply stop
  // reading there.
  if (!number.found || number.end != text.size()) throw Failure(failure::kTypeMismatch);
  return number.value;
}

bool textEqualsNumber(std::u16string_view text, double number) {
  return convertToNumber(text) == number;
}

std::u16string numberText(double value) {
  if (std::isnan(value)) return u"NaN";
  if (std::isinf(value)) return value < 0 ? u"-Infinity" : u"Infinity";
  if (value == 0) return u"0";

  // 15 significant digits, as d.dddddddddddddde[+-]x.
  std::array<char, 64> buffer{};
  // Precision 14 after the point gives 15 significant digits. For example, 1234.5 becomes
  // "1.23450000000000e+03", whose digits are "123450000000000" with exponent 3.
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value),
                                    std::chars_format::scientific, 14);
  const std::string_view scientific(buffer.data(),
                                    static_cast<std::size_t>(result.ptr - buffer.data()));
  const std::size_t e = scientific.find('e');
  std::string digits;
  for (const char c : scientific.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  // std::from_chars rejects a leading '+', so that sign is stepped over while a '-' is left for it
  // to read.
  std::from_chars(scientific.data() + e + (scientific[e + 1] == '+' ? 2 : 1),
                  scientific.data() + scientific.size(), exponent);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string text = value < 0 ? "-" : "";
  // Exponents from -4 to 14 are written out in full and all others in E form, padded to two
  // exponent digits; for example, 1e15 gives "1E+15" and 1e-5 gives "1E-05".
  if (exponent >= 15 || exponent < -4) {
    text += digits[0];
    if (digits.size() > 1) {
      text += '.';
      text.append(digits, 1);
    }
    const int magnitude = exponent < 0 ? -exponent : exponent;
    text += exponent < 0 ? "E-" : "E+";
    if (magnitude < 10) text += '0';
    text += std::to_string(magnitude);
  } else if (exponent < 0) {
    // No "0" before the point: .5, -.25
    text += '.';
    // For 0.05 the exponent is -2, so the point is followed by one '0' and then "5", giving ".05".
    text.append(static_cast<std::size_t>(-exponent - 1), '0');
    text += digits;
  } else {
    const auto wholeDigits = static_cast<std::size_t>(exponent) + 1;
    // For 1234.5 there are four whole digits ahead of the trimmed "12345", giving "1234.5". For
    // 1000 the digits "1" are padded with three zeros.
    if (digits.size() <= wholeDigits) {
      text += digits;
      text.append(wholeDigits - digits.size(), '0');
    } else {
      text.append(digits, 0, wholeDigits);
      text += '.';
      text.append(digits, wholeDigits);
    }
  }
  return ascii(text);
}

std::u16string numberItem(double value) {
  // Negative zero has its sign bit set, but it still gets the blank and prints as "0".
  std::u16string item = std::signbit(value) && value != 0 ? u"" : u" ";
  item += numberText(value);
  item += u' ';
  return item;
}

double roundHalfEven(double value) {
  const double nearest = std::round(value);  // halves away from zero
  // Only exact halves go to the even neighbour. For 2.5, 2*round(1.25) = 2; for 3.5, 2*round(1.75)
  // = 4; for -2.5 the result is -2.
  if (std::fabs(value - std::trunc(value)) == 0.5) return 2.0 * std::round(value / 2.0);
  return nearest;
}

std::u16string lowerCase(std::u16string_view text) {
  std::u16string lower(text);
  for (char16_t& c : lower) c = lowerChar(c);
  return lower;
}

std::u16string_view midChars(std::u16string_view text, std::size_t start, std::size_t length) {
  // When start is one past the last character or beyond, the result is empty. substr clips length,
  // so the npos default runs to the end.
  if (start == 0) throw Failure(failure::kInvalidArgument);
  if (start > text.size()) return {};
  return text.substr(start - 1, length);
}

char32_t nextCodePoint(std::u16string_view text, std::size_t& i) {
  const char32_t first = text[i++];
  const bool high = first >= 0xD800 && first <= 0xDBFF;
  if (!high || i >= text.size() || !isLowSurrogate(text[i])) return first;
  // The high surrogate gives the top ten bits and the low one the bottom ten. For example, D83D
  // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  return 0x10000 + ((first - 0xD800) << 10) + (text[i++] - 0xDC00u);
}

void appendCodePoint(std::u16string& out, char32_t code) {
  // A lone surrogate value below 0x10000 is written back as a single unit, so it round-trips
  // through nextCodePoint.
  if (code < 0x10000) {
    out += static_cast<char16_t>(code);
  } else {
    code -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (code >> 10));
    out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
  }
}

std::string toUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    // A run of ASCII, most of any text, goes over in one step.
    std::size_t end = i;
    while (end < text.size() && text[end] < 0x80) ++end;
    if (end != i) {
      const std::size_t at = out.size();
      // The ASCII run is written in place after a single resize, instead of one append per
      // character.
      out.resize(at + (end - i));
      for (std::size_t k = i; k < end; ++k) out[at + (k - i)] = static_cast<char>(text[k]);
      i = end;
      continue;
    }
    const char32_t code = nextCodePoint(text, i);
    // A lone surrogate has no UTF-8 form.
    appendUtf8(out, code >= 0xD800 && code <= 0xDFFF ? char32_t{kReplacement} : code);
  }
  return out;
}

namespace {

// Reads the UTF-8 sequence that begins at text[i]. Valid: its code point, and i moves past it. A
// broken sequence (overlong forms, surrogates and code points past U+10FFFF included) gives
// nullopt, and i moves to the byte that broke it, where reading resumes.
std::optional<char32_t> nextUtf8CodePoint(std::string_view text, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  std::size_t length = 0;
  char32_t code = 0;
  char32_t lowest = 0;
  // Lead bytes 0x80 to 0xC1 and 0xF5 and above start no valid sequence and are skipped one at a
  // time. The range C2 to DF already rules out overlong two-byte forms.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1Fu, lowest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0Fu, lowest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07u, lowest = 0x10000;
  } else {
    ++i;
    return std::nullopt;
  }
  for (std::size_t taken = 1; taken < length; ++taken) {
    // Past the end of the text, a zero stands in for the missing byte; it fails the continuation
    // test, so a truncated sequence breaks where the text ends.
    const auto next = i + taken < text.size() ? static_cast<unsigned char>(text[i + taken]) : 0;
    const char32_t extended = (code << 6) | (next & 0x3Fu);
    // Overlong forms, surrogates and code points past U+10FFFF show at the second byte, which
    // then starts the next character.
    bool broken = (next & 0xC0) != 0x80;
    if (!broken && taken == 1 && length >= 3) {
      // top is the smallest code point the first two bytes allow. E0 80 gives 0, below 0x800 and
      // so overlong. ED A0 gives 0xD800, a surrogate. F4 90 gives 0x110000, past the last code
      // point.
      const char32_t top = extended << (6 * (length - 2));
      broken = top < lowest || (top >= 0xD800 && top <= 0xDFFF) || top > 0x10FFFF;
    }
    if (broken) {
      // The byte that broke the sequence is left unread, so it is decoded again as a possible lead
      // byte.
      i += taken;
      return std::nullopt;
    }
    code = extended;
  }
  i += length;
  return code;
}

}  // namespace

std::size_t endOfAscii(std::string_view text, std::size_t from) {
  const char* const end = text.data() + text.size();
  return static_cast<std::size_t>(
      firstWhere<SixteenBytes>(
          text.data() + from, end,
          [](SixteenBytes bytes) { return reinterpret_cast<SixteenSignedBytes>(bytes) < 0; },
          [](char c) { return static_cast<unsigned char>(c) >= 0x80; }) -
      text.data());
}

std::size_t endOfAscii(std::u16string_view text, std::size_t from) {
  const char16_t* const end = text.data() + text.size();
  return static_cast<std::size_t>(firstWhere<EightUnits>(
                                      text.data() + from, end,
                                      [](EightUnits units) { return units >= 0x80; },
                                      [](char16_t unit) { return unit >= 0x80; }) -
                                  text.data());
}

std::u16string fromUtf8(std::string_view text) {
  std::u16string out;
  appendFromUtf8(out, text);
  return out;
}

std::size_t appendFromUtf8(std::u16string& into, std::string_view text) {
  // A byte gives at most one UTF-16 unit: a four-byte sequence gives two.
  const std::size_t kept = into.size();
  // The output is first sized for one unit per byte, which is never too small, and is then shrunk
  // to the units actually written.
  into.resize(kept + text.size());
  char16_t* out = into.data() + kept;
  std::size_t firstInvalid = std::string_view::npos;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t end = endOfAscii(text, i);
    // ASCII bytes map to units of the same value, copied without decoding.
    for (; i < end; ++i) *out++ = static_cast<unsigned char>(text[i]);
    if (i == text.size()) break;
    const std::size_t start = i;
    const std::optional<char32_t> code = nextUtf8CodePoint(text, i);
    if (!code) {
      // Only the first broken sequence is recorded, but every broken sequence still becomes one
      // U+FFFD.
      if (firstInvalid == std::string_view::npos) firstInvalid = start;
      *out++ = kReplacement;
    } else if (*code < 0x10000) {
      *out++ = static_cast<char16_t>(*code);
    } else {
      *out++ = static_cast<char16_t>(0xD800 + ((*code - 0x10000) >> 10));
      *out++ = static_cast<char16_t>(0xDC00 + ((*code - 0x10000) & 0x3FF));
    }
  }
  into.resize(static_cast<std::size_t>(out - into.data()));
  return firstInvalid;
}

std::size_t firstInvalidUtf8Byte(std::string_view text) {
  // The loop alternates between skipping an ASCII run and decoding a single sequence, stopping at
  // the first one that fails.
  for (std::size_t i = endOfAscii(text, 0); i < text.size(); i = endOfAscii(text, i)) {
    const std::size_t start = i;
    if (!nextUtf8CodePoint(text, i)) return start;
  }
  return std::string_view::npos;
}

}  // namespace labdesk
