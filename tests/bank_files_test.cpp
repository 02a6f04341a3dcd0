// Bank files: the folders searched, which bank a run uses, how a file is read, what a student is
// told about a file the program cannot use, and the order of an assignment's question lines.
#include "formats/bank_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "formats/bank_lines.h"
#include "runtime/text.h"
#include "support/fake_platform.h"
#include "support/run_state_probe.h"
#include "window/cmd_pend_exp.h"
#include "window/messages.h"

namespace labdesk {
namespace {

namespace fs = std::filesystem;
using testing::FakePlatform;
using testing::show;

void writeBytes(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

// Three assignment folders under the fake's temporary root, as a user's, a site's and the
// system's would be, searched in that order.
struct BankFolderRun {
  BankFolderRun() {
    const fs::path root(fake.dataRoot());
    folders = {root / "home", root / "local", root / "system"};
  }

  // Starts a run of the assignment on the bank chosen from the folders.
  RunStateProbe& start(std::u16string assignment) {
    window.emplace(fake, cmd_pend_exp::BankFolders(folders));
    probe.emplace(*window);
    testing::startRun(*window, fake, {u"1", u"Ann Lee", u"AL", std::move(assignment)});
    return *probe;
  }
  // The bank lines from entry 1 up to the last non-empty one, and a check that all after are
  // empty.
  std::vector<std::u16string> bank() {
    std::vector<std::u16string> lines;
    std::size_t last = 0;
    for (std::size_t entry = 1; entry <= 5000; ++entry) {
      if (!probe->bankLine(entry).empty()) last = entry;
    }
    for (std::size_t entry = 1; entry <= last; ++entry) lines.push_back(probe->bankLine(entry));
    EXPECT_EQ(probe->bankLine(0), u"");
    return lines;
  }
  void clickNextQuestion() { window->dispatch(&cmd_pend_exp::cmdNextQuestion_Click); }

  FakePlatform fake;
  std::vector<fs::path> folders;
  std::optional<cmd_pend_exp> window;
  std::optional<RunStateProbe> probe;
};

std::vector<std::u16string> builtInBankUpToLastLine() {
  std::vector<std::u16string> bank = storedQuestionBank();
  while (!bank.empty() && bank.back().empty()) bank.pop_back();
  return bank;
}

TEST(BankFiles, TheFirstFileHoldingTheHeadingIsTheBankAndShadowsTheRest) {
  struct Case {
    const char* name;
    std::u16string assignment;
    std::vector<std::u16string> bank;  // entries 1 on
  };
  const Case cases[] = {
      // The user's folder comes before the system's, for the same heading.
      {"user before system", u"2", {u"002.  Mine", u"", u"mine?", u"003.  From a", u"", u"a?"}},
      // Within a folder, files in name order: a.txt before b.txt.
      {"a file with several assignments is the bank whole",
       u"3",
       {u"002.  Mine", u"", u"mine?", u"003.  From a", u"", u"a?"}},
      // A file shadows the built-in bank for the same heading.
      {"file before built-in", u"001", {u"001.  Replaced", u"", u"new?"}},
      // A heading found nowhere in the files leaves the built-in bank (and its end of run).
      {"built-in", u"4", builtInBankUpToLastLine()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BankFolderRun run;
    writeBytes(run.folders[0] / "b.txt", "002.  Mine\n\nmine?\n003.  From a\n\na?\n");
    writeBytes(run.folders[0] / "notes.md", "004.  Not a bank file\n");
    writeBytes(run.folders[0] / ".hidden.txt", "004.  Hidden\n");
    writeBytes(run.folders[1] / "a.txt", "001.  Replaced\n\nnew?\n");
    writeBytes(run.folders[1] / "c.txt", "003.  From c\n");
    writeBytes(run.folders[2] / "system.txt", "002.  System\n\nsystem?\n");
    run.start(c.assignment);
    EXPECT_EQ(run.bank(), c.bank);
    if (c.assignment != u"4") {
      EXPECT_TRUE(run.fake.messages.empty()) << show(run.fake.messages[0]);
    }
  }
}

TEST(BankFiles, NameOrderDecidesBetweenFilesOfOneFolder) {
  BankFolderRun run;
  writeBytes(run.folders[2] / "b.txt", "003.  From b\n");
  writeBytes(run.folders[2] / "a.txt", "003.  From a\n");
  run.start(u"3");
  EXPECT_EQ(run.bank(), std::vector<std::u16string>{u"003.  From a"});
}

TEST(BankFiles, FilesWithoutTheHeadingLeaveEverythingAsWithTheBuiltInBank) {
  // The same clicks on the built-in bank alone and with bank files that do not hold
  // assignment 1: the same boxes, messages and record files, byte for byte.
  const auto play = [](cmd_pend_exp& window, FakePlatform& fake) {
    fake.randomScript = {0.25f, 0.5f, 0.75f};
    testing::startRun(window, fake, {u"1", u"Ann Lee", u"AL", u"1"});
    for (int click = 0; click < 3; ++click) {
      window.dispatch(&cmd_pend_exp::cmdNextQuestion_Click);
      fake.boxes[TextBox::answer] = u"answer " + numberText(click);
      window.dispatch(&cmd_pend_exp::cmd_enter_response_Click);
    }
    // Reading past the last question ends the run.
    for (int click = 0; click < 3; ++click) {
      window.dispatch(&cmd_pend_exp::cmdNextQuestion_Click);
    }
  };
  FakePlatform builtIn;
  cmd_pend_exp plain(builtIn);
  play(plain, builtIn);

  BankFolderRun withFiles;
  writeBytes(withFiles.folders[0] / "other.txt", "002.  Another\n\nq\n");
  cmd_pend_exp searching(withFiles.fake, cmd_pend_exp::BankFolders(withFiles.folders));
  play(searching, withFiles.fake);

  for (const std::u16string_view path :
       {u"z:\\izerevad\\masterFile_Ann_Lee.txt", u"z:\\izerevad\\send_1207Ann_Lee.txt"}) {
    ASSERT_TRUE(builtIn.fileBytes(path).has_value());
    EXPECT_EQ(withFiles.fake.fileBytes(path), builtIn.fileBytes(path));
  }
  EXPECT_EQ(withFiles.fake.messages, builtIn.messages);
  EXPECT_EQ(withFiles.fake.messages.back(), kInvalidAssignmentMessage);
  for (const TextBox box : {TextBox::question, TextBox::answer}) {
    EXPECT_EQ(withFiles.fake.boxes[box], builtIn.boxes[box].str());
  }
  EXPECT_TRUE(searching.ended());
}

TEST(BankFiles, AFileWithCrLfAndAByteOrderMarkReadsAsItsLines) {
  BankFolderRun run;
  writeBytes(
      run.folders[0] / "windows.txt",
      "\xEF\xBB\xBF"
      "005.  Caf\xC3\xA9\r\n\r\n`q001 First?\r\nSecond\xE2\x80\x94line\r\nlast, no line end");
  run.start(u"5");
  EXPECT_EQ(run.bank(), (std::vector<std::u16string>{u"005.  Caf\u00e9", u"", u"`q001 First?",
                                                     u"Second\u2014line", u"last, no line end"}));
  run.clickNextQuestion();
  EXPECT_EQ(run.fake.boxes[TextBox::question], u"`q001 First?");
  EXPECT_EQ(run.probe->questionNumberText(), u"1");
}

TEST(BankFiles, ARunStopsAtTheNextHeadingAndNeverRunsIntoAnotherFile) {
  struct Case {
    const char* name;
    std::u16string assignment;
    int clicksBeforeTheEnd;
    std::u16string endMessage;  // empty: the stop line ends the run without a message
  };
  const Case cases[] = {
      {"stop line", u"6", 2, u""},
      {"past the file's last line", u"7", 1, std::u16string(kInvalidAssignmentMessage)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BankFolderRun run;
    writeBytes(run.folders[0] / "a.txt", "006.  Six\n\nq6a\n\nq6b\n\n007.  Seven\n\nq7\n");
    writeBytes(run.folders[0] / "b.txt", "008.  Eight\n\nq8\n");
    run.start(c.assignment);
    for (int click = 0; click < c.clicksBeforeTheEnd; ++click) run.clickNextQuestion();
    EXPECT_FALSE(run.window->ended());
    run.clickNextQuestion();
    EXPECT_TRUE(run.window->ended());
    EXPECT_EQ(run.fake.messages.empty() ? u"" : run.fake.messages.back(), c.endMessage);
  }
}

TEST(BankFiles, AFileTheProgramCannotUseIsNamedOnceAndTheRunGoesOn) {
  std::string oversized;
  for (int line = 0; line < 5001; ++line) oversized += "010.  Ten\n";
  BankFolderRun run;
  const std::string badFile = (run.folders[0] / "a-bad.txt").string();
  const std::string bigFile = (run.folders[1] / "big.txt").string();
  writeBytes(run.folders[0] / "a-bad.txt", "010.  Ten\n\nfine\nnot \xE9t\xE9\n");
  writeBytes(run.folders[1] / "big.txt", oversized);
  writeBytes(run.folders[2] / "good.txt", "010.  Ten, the good one\n\nq\n");
  run.start(u"10");

  EXPECT_EQ(run.fake.messages,
            (std::vector<std::u16string>{
                fromUtf8("The assignment file " + badFile +
                         ", line 4, cannot be used: byte 5 is not valid UTF-8. labdesk goes on "
                         "without it; please tell your instructor."),
                fromUtf8("The assignment file " + bigFile +
                         ", line 5001, cannot be used: the file has more than 5000 lines, the "
                         "most a question bank holds. labdesk goes on without it; please tell "
                         "your instructor."),
            }));
  EXPECT_EQ(run.bank(), (std::vector<std::u16string>{u"010.  Ten, the good one", u"", u"q"}));
  EXPECT_FALSE(run.window->ended());
  run.clickNextQuestion();
  EXPECT_EQ(run.fake.boxes[TextBox::question], u"q");

  // With no good file the built-in bank is the bank, after the same two messages.
  BankFolderRun builtIn;
  writeBytes(builtIn.folders[0] / "a-bad.txt", "001.  One\n\xFF\n");
  builtIn.start(u"1");
  EXPECT_EQ(builtIn.fake.messages.size(), 1u);
  EXPECT_EQ(builtIn.bank(), builtInBankUpToLastLine());
}

TEST(BankFiles, ReadingLinesOfAFile) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::u16string> lines;
  };
  const Case cases[] = {
      {"empty file", "", {}},
      {"one line end", "\n", {u""}},
      {"final line end ends the last line", "a\nb\n", {u"a", u"b"}},
      {"no final line end", "a\nb", {u"a", u"b"}},
      {"an empty last line", "a\n\n", {u"a", u""}},
      {"CR LF", "a\r\nb\r\n", {u"a", u"b"}},
      {"a lone CR stays in its line", "a\rb\n", {u"a\rb"}},
      {"byte-order mark alone", "\xEF\xBB\xBF", {}},
      {"a mark later is a character", "a\n\xEF\xBB\xBF", {u"a", u"\uFEFF"}},
      {"four-byte character", "\xF0\x9F\x99\x82", {u"\U0001F642"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BankFileReading reading = parseBankFile(c.bytes);
    EXPECT_FALSE(reading.problem.has_value());
    EXPECT_EQ(reading.lines, c.lines);
  }

  struct Bad {
    const char* name;
    std::string bytes;
    std::size_t line;
    std::string what;
  };
  const Bad bad[] = {
      {"Windows-1252 byte", "ok\ncaf\xE9\n", 2, "byte 4 is not valid UTF-8"},
      {"overlong form", "\xC0\xAF", 1, "byte 1 is not valid UTF-8"},
      {"surrogate", "x\xED\xA0\x80", 1, "byte 2 is not valid UTF-8"},
      {"cut short", "ab\xE2\x80", 1, "byte 3 is not valid UTF-8"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", 1, "byte 1 is not valid UTF-8"},
  };
  for (const Bad& c : bad) {
    SCOPED_TRACE(c.name);
    const BankFileReading reading = parseBankFile(c.bytes);
    ASSERT_TRUE(reading.problem.has_value());
    EXPECT_EQ(reading.problem->line, c.line);
    EXPECT_EQ(reading.problem->what, c.what);
    EXPECT_TRUE(reading.lines.empty());
  }

  // 5000 lines fill the bank; one more is refused.
  std::string full;
  for (int line = 0; line < 5000; ++line) full += "x\n";
  EXPECT_FALSE(parseBankFile(full).problem.has_value());
  EXPECT_EQ(parseBankFile(full + "\n").problem->line, 5001u);
}

// A file's lines found one byte at a time: the mark dropped, each ended at LF with a CR before it
// dropped, a final LF starting no line.
std::vector<std::string_view> linesOneByteAtATime(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  std::vector<std::string_view> lines;
  while (!bytes.empty()) {
    std::size_t end = 0;
    while (end < bytes.size() && bytes[end] != '\n') ++end;
    std::string_view line = bytes.substr(0, end);
    if (end < bytes.size() && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    bytes.remove_prefix(std::min(end + 1, bytes.size()));
  }
  return lines;
}

// The cursor finds each line's end and notes its bytes sixteen at a time: whatever lies where, at
// the edge of a group of sixteen or in the last few bytes, it gives the lines and what a
// byte-by-byte look at each tells.
TEST(BankFiles, NotedLinesAreTheFilesLinesAndTellTheirBytes) {
  const auto isControl = [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t') || byte == 0x7F;
  };
  const auto expectNoted = [&](const std::string& bytes) {
    const std::vector<std::string_view> lines = linesOneByteAtATime(bytes);
    BankLineCursor cursor(bytes);
    for (const std::string_view expected : lines) {
      const std::optional<std::string_view> line = cursor.next();
      ASSERT_TRUE(line.has_value());
      ASSERT_EQ(line->data(), expected.data());
      ASSERT_EQ(line->size(), expected.size());
      EXPECT_EQ(cursor.firstBeyondAscii(), endOfAscii(expected, 0));
      EXPECT_EQ(cursor.holdsControlCharacter(),
                std::any_of(expected.begin(), expected.end(), isControl));
    }
    EXPECT_FALSE(cursor.next().has_value());
  };
  const std::string inserts[] = {"\t",
                                 "\r",
                                 "\r\n",
                                 "\n",
                                 "\x01",
                                 "\x1B",
                                 "\x7F",
                                 "\xC3\xA9",
                                 "\xC3\xA9\x01",
                                 "\x01\xC3\xA9",
                                 "\xEF\xBB\xBF",
                                 "\xFF",
                                 "\xE2\x80\x94\t\r",
                                 " ",
                                 "~"};
  for (const std::string& insert : inserts) {
    for (std::size_t length = 0; length <= 70; length += length < 40 ? 1 : 15) {
      for (std::size_t at = 0; at <= length; ++at) {
        SCOPED_TRACE(::testing::Message()
                     << "insert of " << insert.size() << " bytes at " << at << " of " << length);
        std::string line(length, 'a');
        line.insert(at, insert);
        expectNoted(line);
        expectNoted(line + "\n");
        expectNoted(line + "\r\nnext line\n");
        expectNoted("\xEF\xBB\xBF" + line + "\n" + line);
      }
    }
  }
  expectNoted("");
  expectNoted("\n\n\r\n");
}

TEST(BankFiles, FoldersComeFromTheBaseDirectoryVariables) {
  struct Saved {
    explicit Saved(const char* variable) : name(variable) {
      if (const char* value = std::getenv(variable)) old = value;
    }
    ~Saved() {
      if (old) {
        setenv(name, old->c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
    const char* name;
    std::optional<std::string> old;
  };
  const Saved home("HOME"), dataHome("XDG_DATA_HOME"), dataDirs("XDG_DATA_DIRS");

  struct Case {
    const char* name;
    const char* dataHome;  // nullptr: unset
    const char* dataDirs;
    std::vector<fs::path> folders;
  };
  const Case cases[] = {
      {"defaults",
       nullptr,
       nullptr,
       {"/home/ann/.local/share/labdesk/assignments", "/usr/local/share/labdesk/assignments",
        "/usr/share/labdesk/assignments"}},
      {"set",
       "/data/ann",
       "/opt/course/share:/usr/share/",
       {"/data/ann/labdesk/assignments", "/opt/course/share/labdesk/assignments",
        "/usr/share/labdesk/assignments"}},
      {"relative entries ignored, repeats searched once",
       "relative",
       "course:/usr/share::/usr/share",
       {"/home/ann/.local/share/labdesk/assignments", "/usr/share/labdesk/assignments"}},
      {"empty list is the default list",
       "",
       "",
       {"/home/ann/.local/share/labdesk/assignments", "/usr/local/share/labdesk/assignments",
        "/usr/share/labdesk/assignments"}},
  };
  setenv("HOME", "/home/ann", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [variable, value] :
         {std::pair{"XDG_DATA_HOME", c.dataHome}, std::pair{"XDG_DATA_DIRS", c.dataDirs}}) {
      if (value != nullptr) {
        setenv(variable, value, 1);
      } else {
        unsetenv(variable);
      }
    }
    EXPECT_EQ(assignmentFolders(), c.folders);
  }
}

TEST(QuestionOrder, PositionsAmongTheAssignmentsQuestionLines) {
  FakePlatform fake;  // for its temporary folder
  const fs::path folder = fs::path(fake.dataRoot()) / "banks";
  writeBytes(folder / "a.txt",
             "intro line the locator passes\n"
             "011.  Eleven\n\n`q001 First?\n\n`routine graph1\nSecond?\n\n`routine\n\n"
             "First?\n012.  Twelve\n\nTwelve's first?\n");
  QuestionOrder order({folder});

  struct Case {
    std::u16string assignment, line;
    std::optional<int> position;
  };
  const Case cases[] = {
      {u"011", u"`q001 First?", 1},
      {u"11", u"Second?", 2},    // padded as the program pads it
      {u"011", u"`routine", 3},  // eight characters: shown, so answered
      {u"011", u"First?", 4},
      {u"011", u"`routine graph1", std::nullopt},  // run, never answered
      {u"011", u"Twelve's first?", std::nullopt},  // past the stop line
      {u"011", u"012.  Twelve", std::nullopt},
      {u"011", u"011.  Eleven", std::nullopt},
      {u"012", u"Twelve's first?", 1},
      {u"013", u"Twelve's first?", std::nullopt},  // no such assignment
      // The built-in bank answers for assignment 1.
      {u"001", u"Report your results, and sketch a graph of water depth vs. rubber band length.",
       2},
      {u"1", u"Report your results, and sketch a graph of water depth vs. rubber band length.", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.assignment + u" " + c.line));
    EXPECT_EQ(order.position(c.assignment, c.line), c.position);
  }
}

}  // namespace
}  // namespace labdesk
