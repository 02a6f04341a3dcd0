// The scan of bank files: what it finds from a file's bytes is what decoding the file finds,
// however the reads cut the bytes, and a file that is no regular file is refused, not waited on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "formats/bank_files.h"
#include "formats/bank_lines.h"
#include "runtime/text.h"
#include "support/fake_platform.h"

namespace labdesk {
namespace {

namespace fs = std::filesystem;

std::string lines(std::size_t count, const std::string& line) {
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i) bytes += line + "\n";
  return bytes;
}

TEST(BankScan, FindsWhatDecodingTheFileFinds) {
  struct Case {
    const char* name;
    std::string bytes;
    std::u16string assignment;
    bool holdsHeading;
    std::size_t problemLine;  // 0: no problem
    std::string problem;
  };
  const std::string longLine(300, 'x');
  const Case cases[] = {
      {"heading first", "001.  One\n\nq?\n", u"001", true, 0, ""},
      {"heading after other lines", "intro\n\n001.  One\n", u"001", true, 0, ""},
      {"heading after a long line", longLine + "\n001.  One", u"001", true, 0, ""},
      {"another assignment's heading", "002.  Two\n", u"001", false, 0, ""},
      {"the number inside a line", "see 001.  One\n", u"001", false, 0, ""},
      {"no period", "001  One\n", u"001", false, 0, ""},
      {"the heading alone, CR LF", "x\r\n001.\r\n", u"001", true, 0, ""},
      {"byte-order mark before the heading",
       "\xEF\xBB\xBF"
       "001.  One\n",
       u"001", true, 0, ""},
      {"byte-order mark alone", "\xEF\xBB\xBF", u"001", false, 0, ""},
      {"empty file", "", u"001", false, 0, ""},
      {"a mark later is a character",
       "x\n\xEF\xBB\xBF"
       "001.",
       u"001", false, 0, ""},
      {"half a mark", "\xEF\xBB", u"001", false, 1, "byte 1 is not valid UTF-8"},
      {"a number beyond ASCII", "00\xC3\xA9.  Caf\xC3\xA9\n", u"00\u00e9", true, 0, ""},
      {"a number beyond U+FFFF", "0\xF0\x9F\x99\x82.  Smile\n", u"0\U0001F642", true, 0, ""},
      // The four characters compared hold the number's lone surrogate, which no line holds.
      {"a lone surrogate", "00\xEF\xBF\xBD.\n", std::u16string(u"00") + char16_t(0xD800), false, 0,
       ""},
      {"four characters are compared", "1234.  Long\n", u"1234", false, 0, ""},
      // A shorter heading is found only as a whole line; CR LF ends it, a last CR does not.
      {"empty number, the line is the period", "x\n.\n", u"", true, 0, ""},
      {"empty number, CR LF", ".\r\n", u"", true, 0, ""},
      {"empty number, a CR at the end", ".\r", u"", false, 0, ""},
      {"empty number, more after the period", ". x\n", u"", false, 0, ""},
      {"short number beyond U+FFFF", "\xF0\x9F\x99\x82.\r\n", u"\U0001F642", true, 0, ""},
      {"Windows-1252 heading", "001.  Caf\xE9\n", u"001", false, 1, "byte 10 is not valid UTF-8"},
      {"bad byte after the heading", "001.  One\nok\n\xFF\n", u"001", false, 3,
       "byte 1 is not valid UTF-8"},
      {"sequence a line end breaks", "001.\na\xE2\x80\nb\n", u"001", false, 2,
       "byte 2 is not valid UTF-8"},
      {"cut short at the end", "001.\nab\xE2\x80", u"001", false, 2, "byte 3 is not valid UTF-8"},
      {"bad byte far into a long line", "001.\n" + longLine + "\xC0\xAF", u"001", false, 2,
       "byte 301 is not valid UTF-8"},
      {"5000 lines", "001.\n" + lines(4999, "x"), u"001", true, 0, ""},
      {"5001 lines", "001.\n" + lines(5000, "x"), u"001", false, 5001,
       "the file has more than 5000 lines, the most a question bank holds"},
      {"5001 lines win over a bad byte", "001.\n\xFF\n" + lines(4999, "x"), u"001", false, 5001,
       "the file has more than 5000 lines, the most a question bank holds"},
      {"bad byte on line 5000", "001.\n" + lines(4998, "x") + "\xFF", u"001", false, 5000,
       "byte 1 is not valid UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // What decoding finds: the reading's problem, or a line the locator takes for the heading.
    const BankFileReading reading = parseBankFile(c.bytes);
    ASSERT_EQ(reading.problem ? reading.problem->line : 0, c.problemLine);
    if (reading.problem) {
      ASSERT_EQ(reading.problem->what, c.problem);
    }
    ASSERT_EQ(
        std::any_of(reading.lines.begin(), reading.lines.end(),
                    [&](const std::u16string& line) { return isHeadingOf(line, c.assignment); }),
        c.holdsHeading);
    // Buffers from four bytes on cut the mark, the heading, characters and CR LF everywhere.
    for (const std::size_t buffer : {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16, 17, 64, 1 << 16}) {
      SCOPED_TRACE("buffer " + std::to_string(buffer));
      const BankFileScan scan = scanBankBytes(c.bytes, c.assignment, buffer);
      EXPECT_EQ(scan.holdsHeading, c.holdsHeading);
      EXPECT_EQ(scan.problem ? scan.problem->line : 0, c.problemLine);
      if (scan.problem) {
        EXPECT_EQ(scan.problem->what, c.problem);
      }
    }
  }
}

TEST(BankScan, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
  testing::FakePlatform fake;  // for its temporary folder
  const fs::path folder = fs::path(fake.dataRoot()) / "banks";
  fs::create_directories(folder / "folder.txt");
  ASSERT_EQ(mkfifo((folder / "fifo.txt").c_str(), 0600), 0);
  std::ofstream(folder / "good.txt", std::ios::binary) << "003.  Three\n\nq?\n";

  struct Case {
    const char* file;
    std::string problem;
  };
  const Case cases[] = {
      {"fifo.txt", "it cannot be read: it is not a regular file"},
      {"folder.txt", "it cannot be read: it is a folder"},
      {"missing.txt", "it cannot be read: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const BankFileScan scan = scanBankFile(folder / c.file, u"003");
    ASSERT_TRUE(scan.problem.has_value());
    EXPECT_EQ(scan.problem->line, 0u);
    EXPECT_EQ(scan.problem->what, c.problem);
    ASSERT_TRUE(readBankFile(folder / c.file).problem.has_value());
    EXPECT_EQ(readBankFile(folder / c.file).problem->what, c.problem);
  }

  // Each is named, and the run goes on to the file that holds the heading.
  const BankChoice choice =
      chooseBank({folder / "fifo.txt", folder / "folder.txt", folder / "good.txt"}, u"003");
  ASSERT_EQ(choice.refused.size(), 2u);
  EXPECT_EQ(choice.refused[0].first, folder / "fifo.txt");
  EXPECT_EQ(choice.refused[1].first, folder / "folder.txt");
  EXPECT_EQ(choice.file, folder / "good.txt");
  EXPECT_EQ(choice.lines, (std::vector<std::u16string>{u"003.  Three", u"", u"q?"}));
}

TEST(BankScan, TheChosenFileIsDecodedWhole) {
  testing::FakePlatform fake;
  const fs::path file = fs::path(fake.dataRoot()) / "big.txt";
  // Longer than a scan's buffer, with the heading last and characters beyond ASCII throughout.
  std::string bytes;
  std::vector<std::u16string> expected;
  for (int line = 0; line < 4000; ++line) {
    bytes += "Caf\xC3\xA9 line " + std::to_string(line) + std::string(100, '.') + "\r\n";
    expected.push_back(u"Caf\u00e9 line " + fromUtf8(std::to_string(line)) +
                       std::u16string(100, u'.'));
  }
  bytes += "004.  Four";
  expected.push_back(u"004.  Four");
  std::ofstream(file, std::ios::binary) << bytes;

  const BankChoice choice = chooseBank({file}, u"004");
  EXPECT_TRUE(choice.refused.empty());
  EXPECT_EQ(choice.file, file);
  EXPECT_EQ(choice.lines, expected);
}

}  // namespace
}  // namespace labdesk
