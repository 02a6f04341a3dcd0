// Windows-1252: the byte table, character codes and the references for what it cannot hold.
#include "runtime/codec.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "runtime/failure.h"
#include "support/fake_platform.h"

namespace labdesk {
namespace {

using testing::show;

TEST(Codec, EveryByteRoundTripsThroughItsOwnCharacter) {
  std::string bytes;
  for (int byte = 0; byte < 256; ++byte) bytes += static_cast<char>(byte);
  const std::u16string text = decodeWindows1252(bytes);
  ASSERT_EQ(text.size(), 256u);
  EXPECT_EQ(std::set<char16_t>(text.begin(), text.end()).size(), 256u);  // no two bytes alike
  EXPECT_EQ(encodeWindows1252(text), bytes);
  // Characters below U+0100 kept one byte each are written as their wide selves are, repeated
  // past the runs the encoder looks at together.
  std::string narrow;
  std::u16string wide;
  for (int round = 0; round < 3; ++round) {
    for (int c = 0; c < 256; ++c) {
      narrow += static_cast<char>(c);
      wide += static_cast<char16_t>(c);
    }
    narrow += std::string(70, 'a');
    wide += std::u16string(70, u'a');
  }
  std::string written = "before ";
  appendWindows1252(written, narrow);
  EXPECT_EQ(written, "before " + encodeWindows1252(wide));
  for (int byte = 0; byte < 256; ++byte) {
    EXPECT_EQ(codeOfChar(charFromByte(static_cast<unsigned char>(byte))), byte);
    EXPECT_EQ(charFromCode(byte), charFromByte(static_cast<unsigned char>(byte)));
  }
}

TEST(Codec, TheHighControlRowHoldsTheWindowsCharacters) {
  struct Case {
    unsigned char byte;
    char16_t c;
  };
  const Case cases[] = {{0x80, u'\u20AC'}, {0x81, u'\u0081'}, {0x85, u'\u2026'}, {0x8A, u'\u0160'},
                        {0x8D, u'\u008D'}, {0x8F, u'\u008F'}, {0x90, u'\u0090'}, {0x93, u'\u201C'},
                        {0x99, u'\u2122'}, {0x9D, u'\u009D'}, {0x9F, u'\u0178'}, {0xA0, u'\u00A0'},
                        {0xE9, u'\u00E9'}, {0x7F, u'\u007F'}};
  for (const Case& c : cases) EXPECT_EQ(charFromByte(c.byte), c.c) << int{c.byte};
  // C1 controls that the table does not use have no byte.
  EXPECT_EQ(codeOfChar(u'\u0080'), 63);
  EXPECT_EQ(codeOfChar(u'\u009A'), 63);
  EXPECT_EQ(codeOfChar(u'\u4E2D'), 63);
  EXPECT_EQ(codeOfChar(u'?'), 63);
}

TEST(Codec, CharacterCodesAreRoundedAndBounded) {
  EXPECT_EQ(charFromCode(65.4), u'A');
  EXPECT_EQ(charFromCode(65.5), u'B');  // 66 is even
  EXPECT_EQ(charFromCode(66.5), u'B');
  EXPECT_EQ(charFromCode(255.49), u'\u00FF');
  EXPECT_EQ(charFromCode(-0.5), u'\0');
  for (const double code : {-1.0, 256.0, 255.5, -0.51, 1e9}) {
    try {
      charFromCode(code);
      ADD_FAILURE() << code << " made a character";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.number(), failure::kInvalidArgument) << code;
    }
  }
}

TEST(Codec, WhatTheBytesCannotHoldIsWrittenAsAReferenceAndReadBack) {
  struct Case {
    std::u16string text;
    std::string bytes;
  };
  const Case cases[] = {
      {u"a\u4E2Db", "a&#20013;b"},
      {u"\U0001F600", "&#128512;"},  // a surrogate pair is one code point
      {u"\u00E9\u20AC", "\xE9\x80"},
      {u"\u0391\u03A9", "&#913;&#937;"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encodeWindows1252(c.text), c.bytes) << show(c.text);
    EXPECT_EQ(show(expandCharacterReferences(decodeWindows1252(c.bytes))), show(c.text));
  }
  // A lone surrogate keeps its own value both ways.
  EXPECT_EQ(encodeWindows1252(u"x\xD83Dy"), "x&#55357;y");
  EXPECT_EQ(expandCharacterReferences(u"x&#55357;y"), u"x\xD83Dy");

  // In a long text, as a response is, each of them is written and read back the same wherever it
  // stands among plain characters, a surrogate pair split or not between runs of them.
  for (const Case& c : cases) {
    for (const std::size_t at : {0, 1, 30, 31, 32, 63, 64, 100}) {
      const std::string before(at, 'a');
      const std::string after(70, 'b');
      const std::u16string text = std::u16string(at, u'a') + c.text + std::u16string(70, u'b');
      EXPECT_EQ(encodeWindows1252(text), before + c.bytes + after) << show(c.text) << " at " << at;
      EXPECT_EQ(show(expandCharacterReferences(decodeWindows1252(before + c.bytes + after))),
                show(text))
          << " at " << at;
    }
  }
}

TEST(Codec, ReferencesTheEncoderNeverWritesStayAsTyped) {
  for (const std::u16string text :
       {u"&#65;", u"&#233;", u"&#8364;", u"&#;", u"&#x4E2D;", u"&#20013", u"& #20013;",
        u"&#1114112;", u"&#99999999999;", u"&&#", u"fish & chips"}) {
    EXPECT_EQ(show(expandCharacterReferences(text)), show(text));
  }
  EXPECT_EQ(show(expandCharacterReferences(u"&&#20013;;")), show(u"&\u4E2D;"));
}

// Bytes read back as themselves exactly when decoding and expanding them leaves each byte its own
// character, wherever the one byte that does not lies among many.
TEST(Codec, BytesReadAsThemselvesUnlessOneWouldChange) {
  for (std::size_t length = 0; length <= 40; ++length) {
    const std::string plain(length, '\xe9');
    EXPECT_TRUE(readsAsItself(plain)) << length;
    for (std::size_t at = 0; at < length; ++at) {
      for (const char other : {'&', '\x80', '\x9f'}) {
        std::string bytes = plain;
        bytes[at] = other;
        EXPECT_FALSE(readsAsItself(bytes)) << "length " << length << " at " << at;
      }
    }
  }
  EXPECT_TRUE(readsAsItself(std::string("\x7f\xa0\x00 ascii", 10)));
}

}  // namespace
}  // namespace labdesk
