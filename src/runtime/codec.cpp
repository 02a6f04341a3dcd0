// Windows-1252 as a bijection on bytes, with character references for what it cannot hold.
#include "runtime/codec.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "runtime/failure.h"
#include "runtime/text.h"
#include "text/unit_search.h"

namespace labdesk {

namespace {

// Bytes 0x80-0x9F; the five that Windows-1252 leaves undefined stand for themselves.
constexpr std::array<char16_t, 32> kHighControlRow = {
    u'\u20AC', u'\u0081', u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', u'\u008D', u'\u017D', u'\u008F',
    u'\u0090', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', u'\u009D', u'\u017E', u'\u0178'};

constexpr char32_t kLastCodePoint = 0x10FFFF;

// The row's characters in order, each with its byte: the checker of bank files asks for the
// byte of every character beyond ASCII it reads, and a search in order takes five steps, not 32.
struct CharacterByte {
  char16_t character;
  int byte;
};
constexpr std::array<CharacterByte, 32> kHighControlRowInOrder = [] {
  std::array<CharacterByte, 32> inOrder{};
  for (std::size_t i = 0; i < kHighControlRow.size(); ++i) {
    inOrder[i] = {kHighControlRow[i], static_cast<int>(0x80 + i)};
  }
  std::sort(inOrder.begin(), inOrder.end(),
            [](CharacterByte a, CharacterByte b) { return a.character < b.character; });
  return inOrder;
}();

// The byte that holds c, or -1 when Windows-1252 cannot hold it.
int byteOf(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  const auto found = std::lower_bound(
      kHighControlRowInOrder.begin(), kHighControlRowInOrder.end(), c,
      [](CharacterByte entry, char32_t wanted) { return entry.character < wanted; });
  return found != kHighControlRowInOrder.end() && found->character == c ? found->byte : -1;
}

// Where the next '&' from `from` on lies, else the text's size; most lines of a notes file hold
// none.
std::size_t nextAmpersand(std::u16string_view text, std::size_t from) {
  const char16_t* const end = text.data() + text.size();
  return static_cast<std::size_t>(firstWhere<EightUnits>(
                                      text.data() + from, end,
                                      [](EightUnits units) { return units == std::uint16_t{u'&'}; },
                                      [](char16_t unit) { return unit == u'&'; }) -
                                  text.data());
}

}  // namespace

char16_t charFromByte(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F) return kHighControlRow[byte - 0x80];
  return byte;
}

char16_t charFromCode(double code) {
  const double rounded = roundHalfEven(code);
  if (!(rounded >= 0 && rounded <= 255)) throw Failure(failure::kInvalidArgument);
  return charFromByte(static_cast<unsigned char>(rounded));
}

int codeOfChar(char16_t c) {
  const int byte = byteOf(c);
  return byte >= 0 ? byte : '?';
}

std::string encodeWindows1252(std::u16string_view text) {
  std::string bytes;
  appendWindows1252(bytes, text);
  return bytes;
}

void appendWindows1252(std::string& bytes, std::u16string_view text) {
  // A response of megabytes is written here: the characters that are their own byte go straight
  // into room made for them, the others through the table.
  const std::size_t start = bytes.size();
  bytes.resize(start + text.size());
  std::size_t written = start;
  constexpr std::size_t kRun = 32;
  for (std::size_t i = 0; i < text.size();) {
    if (text.size() - i >= kRun) {
      // Plain ASCII, the most of any text, a run at a time (on plain pointers, which the
      // compiler turns into vector instructions).
      const char16_t* from = text.data() + i;
      char16_t any = 0;
      for (std::size_t k = 0; k < kRun; ++k) any = static_cast<char16_t>(any | from[k]);
      if (any < 0x80) {
        char* to = bytes.data() + written;
        for (std::size_t k = 0; k < kRun; ++k) to[k] = static_cast<char>(from[k]);
        i += kRun;
        written += kRun;
        continue;
      }
    }
    const char16_t unit = text[i];
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
      bytes[written++] = static_cast<char>(unit);
      ++i;
      continue;
    }
    const char32_t c = nextCodePoint(text, i);
    const int byte = byteOf(c);
    if (byte >= 0) {
      bytes[written++] = static_cast<char>(byte);
    } else {
      const std::string reference = "&#" + std::to_string(static_cast<unsigned long>(c)) + ";";
      // A reference is longer than the units it stands for: the room left must hold the rest.
      bytes.resize(bytes.size() + reference.size());
      bytes.replace(written, reference.size(), reference);
      written += reference.size();
    }
  }
  bytes.resize(written);
}

void appendWindows1252(std::string& bytes, std::string_view narrowText) {
  // Every such character but U+0080 to U+009F is its own byte: those are copied a run at a time.
  const auto ownByte = [](char c) { return (static_cast<unsigned char>(c) & 0xE0) != 0x80; };
  constexpr std::size_t kRun = 32;
  while (!narrowText.empty()) {
    std::size_t own = 0;
    // Plain ASCII, the most of any text, a run at a time (which the compiler vectorises).
    for (; narrowText.size() - own >= kRun; own += kRun) {
      unsigned char any = 0;
      for (std::size_t k = 0; k < kRun; ++k) {
        any = static_cast<unsigned char>(any | static_cast<unsigned char>(narrowText[own + k]));
      }
      if (any >= 0x80) break;
    }
    while (own < narrowText.size() && ownByte(narrowText[own])) ++own;
    bytes.append(narrowText.data(), own);
    narrowText.remove_prefix(own);
    if (!narrowText.empty()) {
      const char16_t c = static_cast<unsigned char>(narrowText.front());
      appendWindows1252(bytes, std::u16string_view(&c, 1));
      narrowText.remove_prefix(1);
    }
  }
}

std::u16string decodeWindows1252(std::string_view bytes) {
  std::u16string text;
  decodeWindows1252(bytes, text);
  return text;
}

void decodeWindows1252(std::string_view bytes, std::u16string& text) {
  // A notes file of megabytes is read here: each byte is widened straight into room made for it,
  // and the table is looked at only when a byte 0x80-0x9F was seen.
  text.resize(bytes.size());
  const auto* const in = reinterpret_cast<const unsigned char*>(bytes.data());
  char16_t* const out = text.data();
  const std::size_t size = bytes.size();
  unsigned highControls = 0;
  for (std::size_t i = 0; i < size; ++i) {
    out[i] = in[i];
    highControls |= static_cast<unsigned>(in[i] - 0x80u < 0x20u);
  }
  if (highControls != 0) {
    for (char16_t& c : text) c = charFromByte(static_cast<unsigned char>(c));
  }
}

bool readsAsItself(std::string_view bytes) {
  // Every line of a notes file of megabytes is looked at here.
  const char* const end = bytes.data() + bytes.size();
  return firstWhere<SixteenBytes>(
             bytes.data(), end,
             [](SixteenBytes chunk) {
               return reinterpret_cast<SixteenBytes>((chunk - std::uint8_t{0x80}) <
                                                     std::uint8_t{0x20}) |
                      reinterpret_cast<SixteenBytes>(chunk == std::uint8_t{'&'});
             },
             [](char c) {
               const auto value = static_cast<unsigned char>(c);
               return value - 0x80u < 0x20u || value == '&';
             }) == end;
}

std::u16string expandCharacterReferences(std::u16string text) {
  expandCharacterReferencesIn(text);
  return text;
}

void expandCharacterReferencesIn(std::u16string& text) {
  // In place: a reference is longer than the units it stands for, and most lines of a notes file
  // of megabytes hold none, so that they go back as they came.
  std::size_t read = nextAmpersand(text, 0);
  std::size_t written = read;
  while (read < text.size()) {
    const std::size_t i = read;
    bool expanded = false;
    if (i + 2 < text.size() && text[i + 1] == u'#') {
      std::size_t end = i + 2;
      char32_t code = 0;
      while (end < text.size() && end - i - 2 < 8 && text[end] >= u'0' && text[end] <= u'9') {
        code = code * 10 + (text[end] - u'0');
        ++end;
      }
      const bool wellFormed = end > i + 2 && end < text.size() && text[end] == u';';
      // Only what the encoder itself writes is turned back: a character the byte set cannot
      // hold. A lone surrogate was written from a lone surrogate and comes back as one.
      if (wellFormed && code <= kLastCodePoint && byteOf(code) < 0) {
        std::u16string units;
        appendCodePoint(units, code);
        for (const char16_t unit : units) text[written++] = unit;
        read = end + 1;
        expanded = true;
      }
    }
    if (!expanded) text[written++] = text[read++];
    // What lies before the next '&' is taken as it is, a run at a time.
    const std::size_t next = nextAmpersand(text, read);
    if (written != read) {
      std::copy(text.begin() + static_cast<std::ptrdiff_t>(read),
                text.begin() + static_cast<std::ptrdiff_t>(next),
                text.begin() + static_cast<std::ptrdiff_t>(written));
    }
    written += next - read;
    read = next;
  }
  text.resize(written);
}

}  // namespace labdesk
