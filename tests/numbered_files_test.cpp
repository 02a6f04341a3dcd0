// The numbered file table over real files: commits on close, print zones, line input, failures
// and taking back a commit that another file of the same block could not follow.
#include "runtime/numbered_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "runtime/codec.h"
#include "runtime/failure.h"
#include "support/failure_of.h"
#include "support/fake_platform.h"
#include "support/forwarding_host_files.h"

namespace labdesk {
namespace {

using testing::failureOf;
using testing::FakePlatform;
using testing::show;

// The three paths share the folder SetUp creates; the fault helpers below match "master" and
// "send_", which pick out kMaster and kSend alone.
constexpr char16_t kMaster[] = u"z:\\izerevad\\masterFile_Ann_Lee.txt";
constexpr char16_t kSend[] = u"z:\\izerevad\\send_1207Ann_Lee.txt";
constexpr char16_t kNotes[] = u"z:\\izerevad\\notes_Ann_Lee.txt";

// The files of another host, read in pieces of a given size.
class InPiecesOf : public testing::ForwardingHostFiles {
 public:
  InPiecesOf(HostFiles& files, std::size_t pieceSize)
      : ForwardingHostFiles(files), pieceSize_(pieceSize) {}
  // Reads the whole file, then hands it on in slices of pieceSize_ bytes, so the last slice may be
  // shorter; a piece size of zero would never advance the loop.
  int readInPieces(std::u16string_view path,
                   const std::function<void(std::string_view piece)>& take) override {
    std::string bytes;
    // A read error is returned before any piece is taken, so the caller sees no partial lines.
    if (const int error = readWhole(path, bytes); error != 0) return error;
    for (std::size_t at = 0; at < bytes.size(); at += pieceSize_) {
      take(std::string_view(bytes).substr(at, pieceSize_));
    }
    return 0;
  }

 private:
  std::size_t pieceSize_;
};

// Each test gets a fresh fake platform with the folder already made, and a table over its files.
class FileTableTest : public ::testing::Test {
 protected:
  void SetUp() override { platform.files().createFolder(u"z:\\izerevad"); }

  FakePlatform platform;
  // Declared after platform, so the table is built after the platform and destroyed before it.
  FileTable table{platform.files()};
};

TEST_F(FileTableTest, AppendHoldsThePrintsAndAddsThemWholeOnClose) {
  platform.writeFile(kMaster, "old line\r\n");
  table.open(1, kMaster, FileMode::append);
  // A number prints with a blank before it for the sign and one after, so 50007 becomes " 50007 "
  // right after the preceding text.
  table.print(1, {u"`questionNumber", PrintItem::number(50007)});
  // Characters Windows-1252 can hold become single bytes; others become decimal references, and
  // the surrogate pair becomes one reference for its whole code point, 128512.
  table.print(1, {u"\u00E9t\u00E9 ", u"\u4E2D\U0001F600"});
  // A negative number puts its minus in the sign's place: "-5 " with no blank before it.
  table.print(1, {PrintItem::number(-5), u"x"});
  // After "a\r\nb" the column is 1, so 13 blanks reach column 14, and no line end follows.
  table.print(1, {u"a\r\nb"}, PrintEnd::nextZone);
  EXPECT_EQ(platform.fileBytes(kMaster), "old line\r\n");  // nothing written before the close
  table.close(1);
  EXPECT_FALSE(table.isOpen(1));
  EXPECT_EQ(platform.fileBytes(kMaster),
            "old line\r\n"
            "`questionNumber 50007 \r\n"
            "\xE9t\xE9 &#20013;&#128512;\r\n"
            "-5 x\r\n"
            "a\r\nb             ");
}

// A number item owns its text: a copy prints it after the original is gone.
TEST_F(FileTableTest, ACopiedNumberItemOutlivesItsOriginal) {
  std::optional<PrintItem> original = PrintItem::number(7);
  // Copying, then destroying the original, checks that the copy holds its own digits rather than a
  // view into the original.
  const PrintItem copy = *original;
  original.reset();
  table.open(1, kMaster, FileMode::append);
  table.print(1, {copy, u"x"});
  table.close(1);
  // The number alone gives " 7 "; then "x" and the line end follow.
  EXPECT_EQ(platform.fileBytes(kMaster), " 7 x\r\n");
}

TEST_F(FileTableTest, AppendCreatesAMissingFileAtOnce) {
  // Opening for append creates the file at once, before anything is printed or closed.
  table.open(3, kNotes, FileMode::append);
  EXPECT_EQ(platform.fileBytes(kNotes), "");
  table.close(3);  // nothing printed: nothing to add
  EXPECT_EQ(platform.fileBytes(kNotes), "");
}

// Each case gives the blanks that the next zone adds after the text. For example, 49 characters
// reach column 49, the next multiple of 14 is 56, so 7 blanks are added.
TEST_F(FileTableTest, NextZoneFillsWithBlanksToTheNextFourteenColumns) {
  struct Case {
    std::vector<std::u16string> before;  // prints with line ends first
    std::u16string text;
    std::size_t blanks;
  };
  // 49 characters is 3 zones and 7 columns, so the next zone is 7 blanks on.
  const std::u16string closing(49, u'.');
  const Case cases[] = {
      {{}, closing, 7},
      {{u"earlier line"}, closing, 7},  // the column restarts at each line end
      {{}, u"", 14},
      {{}, u"abc", 11},
      {{}, std::u16string(13, u'x'), 1},
      {{}, std::u16string(14, u'x'), 14},
      {{}, u"1234567\r\n" + closing, 7},  // a line end inside the text counts too
      {{}, u"12345\n12", 12},
      {{}, u"\u4E2D", 13},  // one character, whatever the bytes it takes
  };
  for (const Case& c : cases) {
    // A fresh platform and table per case, so each file starts empty and at column 0.
    FakePlatform fresh;
    fresh.files().createFolder(u"z:\\izerevad");
    FileTable files(fresh.files());
    files.open(2, kSend, FileMode::append);
    std::string expected;
    for (const std::u16string& line : c.before) {
      files.print(2, {line});
      // Only plain ASCII lines are used here, so show() gives the bytes the file holds.
      expected += show(line) + "\r\n";
    }
    files.print(2, {c.text}, PrintEnd::nextZone);
    files.close(2);
    // At column 0 a whole zone of 14 blanks is added, and so is one at any exact multiple of 14. A
    // lone line feed restarts the column as well: "12345\n12" ends at column 2, giving 12 blanks.
    expected += encodeWindows1252(c.text) + std::string(c.blanks, ' ');
    EXPECT_EQ(fresh.fileBytes(kSend), expected) << show(c.text);
  }
}

TEST_F(FileTableTest, TheZoneGoesOnFromWhereThePreviousPrintStopped) {
  table.open(2, kSend, FileMode::append);
  table.print(2, {std::u16string(49, u'.')}, PrintEnd::nextZone);
  // The first print ends at column 56; "abc" takes it to 59, so 11 blanks reach 70.
  table.print(2, {u"abc"}, PrintEnd::nextZone);  // column 59: on to 70
  table.print(2, {u"end"});
  table.close(2);
  EXPECT_EQ(platform.fileBytes(kSend),
            std::string(49, '.') + std::string(7, ' ') + "abc" + std::string(11, ' ') + "end\r\n");
}

// A shared text, as a response of megabytes is printed, is written exactly as the same characters
// printed whole: in one-byte and two-byte blocks, with a surrogate pair split between blocks or
// between the runs read of one block, and with the column the next zone counts from.
TEST_F(FileTableTest, ASharedTextIsPrintedAsTheSameCharactersWhole) {
  // Case four puts the CJK character and oneRun.substr(1) first, 32767 units, so the emoji's two
  // halves fall on either side of the 32768 boundary between runs.
  const std::u16string oneRun(32767, u'x');  // the runs read of a shared text are 32768 long
  // The two halves of one pair. Kept apart in separate pieces, they split a pair between blocks;
  // the high half alone tests an unpaired surrogate at a block's end and at the text's end.
  const std::u16string high(1, char16_t{0xD83D});
  const std::u16string low(1, char16_t{0xDE00});
  const std::vector<std::vector<std::u16string>> cases = {
      {u"plain ascii"},
      {u"caf\u00e9 \u0080\u0081\u009f\u00a0 line\r\nlast", u" and more"},
      {u"wide \u4E2D " + high, low + u" after a pair split between blocks"},
      {u"\u4E2D" + oneRun.substr(1) + u"\U0001F600" + oneRun, u"tail\r"},
      {u"lone high at a block's end " + high, u"narrow next"},
      {u"ends on a lone high " + high},
      {u"line\r\n" + std::u16string(40000, u'y'), u"\u00e9", u"\u4E2D\n12"},
  };
  for (const auto& pieces : cases) {
    SharedText text;
    std::u16string whole;
    for (const std::u16string& piece : pieces) {
      // Appending keeps each piece's own blocks, so the block boundaries fall where the pieces
      // meet.
      text += SharedText(piece);  // each piece in blocks of its own
      whole += piece;
    }
    FakePlatform fresh;
    fresh.files().createFolder(u"z:\\izerevad");
    FileTable files(fresh.files());
    files.open(1, kMaster, FileMode::append);
    files.open(2, kSend, FileMode::append);
    // Both ways of ending a print are tried in turn, so the column a shared text leaves behind is
    // checked. The final "closing" then shows the column after a line end.
    for (const PrintEnd end : {PrintEnd::nextZone, PrintEnd::lineEnd}) {
      files.print(1, {text}, end);
      files.print(2, {whole}, end);
    }
    files.print(1, {u"closing"}, PrintEnd::nextZone);
    files.print(2, {u"closing"}, PrintEnd::nextZone);
    // Both numbers are committed in one step, and the two files are compared byte for byte.
    files.closeAllTogether();
    EXPECT_EQ(fresh.fileBytes(kMaster), fresh.fileBytes(kSend)) << show(whole.substr(0, 40));
  }
}

// A block of megabytes leaves its buffer for the next one: what the next block writes is its own
// bytes alone, after a commit and after a discard alike.
TEST_F(FileTableTest, AfterALargeBlockTheNextHoldsOnlyItsOwnBytes) {
  // Three million characters, so each block's buffer grows to megabytes before the small blocks
  // follow.
  const std::u16string large(3'000'000, u'L');
  table.open(1, kMaster, FileMode::append);
  table.open(2, kSend, FileMode::append);
  table.print(1, {large});
  table.print(2, {large});
  // Commits the large block to both kMaster and kSend.
  table.closeAllTogether();
  table.open(1, kNotes, FileMode::append);
  table.print(1, {large});
  // Drops the large block printed to kNotes, which never reaches the file.
  table.discardAll();

  table.open(1, kMaster, FileMode::append);
  table.open(3, kNotes, FileMode::append);
  table.print(1, {u"small"});
  table.print(3, {u"note"});
  table.closeAllTogether();
  // kMaster holds the committed large block and then only "small": nothing left in the buffer from
  // the earlier blocks.
  EXPECT_EQ(platform.fileBytes(kMaster), std::string(3'000'000, 'L') + "\r\nsmall\r\n");
  // kNotes holds only "note", so the discarded large block neither reached it nor carried over.
  EXPECT_EQ(platform.fileBytes(kNotes), "note\r\n");
}

TEST_F(FileTableTest, LineInputEndsLinesAtCarriageReturns) {
  struct Case {
    std::string bytes;
    std::vector<std::u16string> lines;
  };
  // A carriage return ends a line and one following line feed is skipped. Bytes are decoded as
  // Windows-1252, so 0x80 reads as U+20AC and 0x81 as U+0081, and reference text is not turned
  // back into characters.
  const Case cases[] = {
      {"", {}},
      {"one\r\ntwo\r\n", {u"one", u"two"}},
      {"one\rtwo\r", {u"one", u"two"}},
      {"one\ntwo\r\n", {u"one\ntwo"}},  // a lone line feed belongs to the line
      {"last without end", {u"last without end"}},
      {"a\r\n\r\nb", {u"a", u"", u"b"}},
      {"\r\n", {u""}},
      {"a\r\n\nb", {u"a", u"\nb"}},                               // only one line feed is skipped
      {"\xE9\x80&#20013;\x81", {u"\u00E9\u20AC&#20013;\u0081"}},  // references stay as written
  };
  for (const Case& c : cases) {
    platform.writeFile(kNotes, c.bytes);
    // The file is rewritten and reopened for each case; the table is shared across cases, which is
    // why each ends with close(3).
    table.open(3, kNotes, FileMode::input);
    std::vector<std::u16string> lines;
    while (!table.atEnd(3)) lines.push_back(table.lineInput(3));
    EXPECT_EQ(lines, c.lines) << show(std::u16string(c.bytes.begin(), c.bytes.end()));
    // One read past the last line fails with kInputPastEnd.
    EXPECT_EQ(failureOf([&] { table.lineInput(3); }), failure::kInputPastEnd);
    table.close(3);

    // Read in pieces, the same lines, wherever the pieces end.
    for (std::size_t pieceSize = 1; pieceSize <= c.bytes.size() + 1; ++pieceSize) {
      // Every piece size from 1 to one past the file's length, so every split point is tried, a CR
      // LF split across two pieces included.
      InPiecesOf pieces(platform.files(), pieceSize);
      std::vector<std::u16string> inPieces;
      // inputLines hands each line over as raw bytes; it is decoded here to compare with
      // lineInput.
      FileTable(pieces).inputLines(
          kNotes, [&](std::string_view line) { inPieces.push_back(decodeWindows1252(line)); });
      EXPECT_EQ(inPieces, c.lines) << "pieces of " << pieceSize;
    }
  }
}

// The host's own pieces: lines that run on across them, a CR LF split between two among them.
TEST_F(FileTableTest, InputLinesReadsAFileLargerThanAPieceAsLineInputDoes) {
  std::string bytes;
  // Lines are line % 97 bytes long, with 70000 more on every 13th, until the file passes 300000
  // bytes. Every third line ends with a lone CR, the others with CR LF.
  for (std::size_t line = 0; bytes.size() < 300'000; ++line) {
    bytes.append(line % 97 + (line % 13 == 0 ? 70'000 : 0), static_cast<char>('a' + line % 26));
    bytes += line % 3 == 0 ? "\r" : "\r\n";
  }
  platform.writeFile(kNotes, bytes);
  table.open(3, kNotes, FileMode::input);
  std::vector<std::string> whole;
  while (!table.atEnd(3)) whole.emplace_back(table.lineInputBytes(3));
  table.close(3);
  std::vector<std::string> inPieces;
  // The same file through the host's real pieces must give the same byte lines as lineInputBytes.
  table.inputLines(kNotes, [&](std::string_view line) { inPieces.emplace_back(line); });
  EXPECT_EQ(inPieces, whole);
  // A missing file makes inputLines fail with kFileNotFound.
  EXPECT_EQ(
      failureOf([&] { table.inputLines(u"z:\\izerevad\\none.txt", [](std::string_view) {}); }),
      failure::kFileNotFound);
}

TEST_F(FileTableTest, OpeningAndUsingNumbersWrongly) {
  // A failed open leaves the number closed.
  EXPECT_EQ(failureOf([&] { table.open(3, kNotes, FileMode::input); }), failure::kFileNotFound);
  EXPECT_FALSE(table.isOpen(3));
  // A missing folder fails append and output alike with kPathNotFound.
  EXPECT_EQ(failureOf([&] { table.open(1, u"q:\\nowhere\\x.txt", FileMode::append); }),
            failure::kPathNotFound);
  EXPECT_EQ(failureOf([&] { table.open(1, u"q:\\nowhere\\x.txt", FileMode::output); }),
            failure::kPathNotFound);
  EXPECT_EQ(failureOf([&] { table.open(1, u"z:\\izerevad", FileMode::append); }),
            failure::kPathFileAccess);  // a folder is no file
  // Number 0 is refused with kBadFileNumber, and no number is left open by any of the failures
  // above.
  EXPECT_EQ(failureOf([&] { table.open(0, kMaster, FileMode::append); }), failure::kBadFileNumber);
  EXPECT_FALSE(table.isOpen(1));

  table.open(1, kMaster, FileMode::append);
  EXPECT_EQ(failureOf([&] { table.open(1, kSend, FileMode::append); }), failure::kFileAlreadyOpen);
  // The same path under a second number is refused too, not only the same number twice.
  EXPECT_EQ(failureOf([&] { table.open(2, kMaster, FileMode::append); }),
            failure::kFileAlreadyOpen);
  // A number opened for append cannot be read, and an input number below cannot be printed to;
  // both fail with kBadFileMode.
  EXPECT_EQ(failureOf([&] { table.lineInput(1); }), failure::kBadFileMode);
  // Number 2 was never opened.
  EXPECT_EQ(failureOf([&] { table.print(2, {u"x"}); }), failure::kBadFileNumber);
  EXPECT_EQ(failureOf([&] { table.lineInput(2); }), failure::kBadFileNumber);

  platform.writeFile(kNotes, "n\r\n");
  table.open(3, kNotes, FileMode::input);
  EXPECT_EQ(failureOf([&] { table.print(3, {u"x"}); }), failure::kBadFileMode);
  table.close(3);
  table.close(3);  // closing a closed number does nothing
  // Closing a number never opened does nothing either.
  table.close(7);
  table.close(1);
}

TEST_F(FileTableTest, OutputReplacesTheFileOnClose) {
  platform.writeFile(kSend, "old content that is longer\r\n");
  table.open(2, kSend, FileMode::output);
  table.print(2, {u"new"});
  // An output file keeps its old bytes until the close replaces them whole.
  EXPECT_EQ(platform.fileBytes(kSend), "old content that is longer\r\n");
  table.close(2);
  EXPECT_EQ(platform.fileBytes(kSend), "new\r\n");

  // Output with nothing printed leaves the file empty on close.
  table.open(2, kSend, FileMode::output);
  table.close(2);
  EXPECT_EQ(platform.fileBytes(kSend), "");
  // Counts the entries in the folder: only kSend, since the fixture's folder starts empty.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(
                              std::filesystem::path(platform.hostPath(kSend)).parent_path()),
                          std::filesystem::directory_iterator()),
            1);  // no temporary file left behind
}

TEST_F(FileTableTest, AFailedWriteLeavesTheFileAsItWasAndClosesTheNumber) {
  struct Case {
    const char* name;
    // Sets a fault on the host's files whose name holds "master", after the print, so only the
    // commit at close meets it.
    void (*arm)(testing::FaultyHostFiles&);
    int failure;
  };
  // Each host fault is paired with the failure number close must report for it.
  const Case cases[] = {
      {"short write", [](testing::FaultyHostFiles& f) { f.shortWrite("master"); },
       failure::kDiskFull},
      {"write fails", [](testing::FaultyHostFiles& f) { f.failWrite(EIO, "master"); },
       failure::kDeviceIo},
      {"fsync fails", [](testing::FaultyHostFiles& f) { f.failFsync(EIO, "master"); },
       failure::kDeviceIo},
      {"disk quota", [](testing::FaultyHostFiles& f) { f.failFsync(EDQUOT, "master"); },
       failure::kDiskFull},
      {"open refused", [](testing::FaultyHostFiles& f) { f.failOpen(EACCES, "master"); },
       failure::kPermissionDenied},
  };
  for (const Case& c : cases) {
    platform.writeFile(kMaster, "kept\r\n");
    table.open(1, kMaster, FileMode::append);
    table.print(1, {u"a block of several bytes"});
    c.arm(platform.files());
    EXPECT_EQ(failureOf([&] { table.close(1); }), c.failure) << c.name;
    // Faults are cleared before the checks, so they cannot touch the next case or the file read.
    platform.files().clearFaults();
    // A failing close still closes the number.
    EXPECT_FALSE(table.isOpen(1)) << c.name;
    // The file keeps its old bytes whatever step failed.
    EXPECT_EQ(platform.fileBytes(kMaster), "kept\r\n") << c.name;
  }
}

TEST_F(FileTableTest, CloseTogetherTakesBackTheBlocksAlreadyAdded) {
  platform.writeFile(kMaster, "master before\r\n");
  platform.writeFile(kSend, "send before");
  table.open(1, kMaster, FileMode::append);
  table.open(2, kSend, FileMode::append);
  table.print(1, {u"master block"});
  table.print(2, {u"send block"});
  // Only the write to kSend fails, so the master block may already be added when the failure
  // comes, and it must be taken back.
  platform.files().failWrite(ENOSPC, "send_");
  EXPECT_EQ(failureOf([&] { table.closeTogether({1, 2}); }), failure::kDiskFull);
  EXPECT_FALSE(table.isOpen(1));
  EXPECT_FALSE(table.isOpen(2));
  // The master block that was added is taken out again, and both files are as before.
  EXPECT_EQ(platform.fileBytes(kMaster), "master before\r\n");
  EXPECT_EQ(platform.fileBytes(kSend), "send before");

  platform.files().clearFaults();
  table.open(1, kMaster, FileMode::append);
  table.open(2, kSend, FileMode::append);
  table.print(1, {u"master block"});
  table.print(2, {u"send block"});
  // Number 9 is not open and is ignored.
  table.closeTogether({1, 2, 9});
  EXPECT_EQ(platform.fileBytes(kMaster), "master before\r\nmaster block\r\n");
  // "send before" has no line end, so the block follows it directly.
  EXPECT_EQ(platform.fileBytes(kSend), "send beforesend block\r\n");
}

// closeAll commits each file on its own, with no taking back. The fsync failure leaves kSend as it
// was, empty since the append open created it, while the other two keep their lines and the first
// failure is reported.
TEST_F(FileTableTest, CloseAllCommitsEveryFileAndReportsTheFirstFailure) {
  table.open(1, kMaster, FileMode::append);
  table.open(2, kSend, FileMode::append);
  table.open(3, kNotes, FileMode::append);
  for (const int number : {1, 2, 3}) table.print(number, {u"line"});
  platform.files().failFsync(EIO, "send_");
  EXPECT_EQ(failureOf([&] { table.closeAll(); }), failure::kDeviceIo);
  for (const int number : {1, 2, 3}) EXPECT_FALSE(table.isOpen(number));
  EXPECT_EQ(platform.fileBytes(kMaster), "line\r\n");
  EXPECT_EQ(platform.fileBytes(kSend), "");
  EXPECT_EQ(platform.fileBytes(kNotes), "line\r\n");
}

// discardAll and destroying the table both drop printed text without writing it.
TEST_F(FileTableTest, DiscardingDropsWhatWasPrinted) {
  {
    FileTable files(platform.files());
    files.open(1, kMaster, FileMode::append);
    files.print(1, {u"never written"});
    files.open(2, kSend, FileMode::append);
    files.print(2, {u"never written"});
    files.discardAll();
    EXPECT_FALSE(files.isOpen(1));
    files.open(1, kMaster, FileMode::append);
    // Still open when the table is destroyed at the closing brace, and never written.
    files.print(1, {u"dropped with the table"});
  }
  EXPECT_EQ(platform.fileBytes(kMaster), "");
  EXPECT_EQ(platform.fileBytes(kSend), "");
}

// The reading flag changes the result for ENOENT: 76 when writing, 53 when reading.
TEST(FailureNumberForErrno, MapsHostErrorsToFailureNumbers) {
  struct Case {
    int error;
    bool reading;
    int failure;
  };
  const Case cases[] = {
      {ENOENT, false, 76}, {ENOENT, true, 53}, {ENOTDIR, false, 76}, {EACCES, false, 70},
      {EPERM, false, 70},  {EROFS, false, 75}, {ENOSPC, false, 61},  {EDQUOT, false, 61},
      {EIO, false, 57},    {EISDIR, true, 75}, {EMFILE, false, 75},  {ENAMETOOLONG, false, 75},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failureNumberForErrno(c.error, c.reading), c.failure) << c.error;
  }
}

// Two processes append blocks to one file at the same time; every block must land whole.
TEST(AppendTogether, BlocksOfTwoWritersNeverInterleave) {
  FakePlatform platform;
  // Real POSIX file calls under the fake platform's data root, shared by both children after fork.
  PosixHostFiles files(platform.dataRoot());
  files.createFolder(u"z:\\izerevad");
  constexpr int kWriters = 2;
  constexpr int kBlocks = 200;
  constexpr std::size_t kBodySize = 9000;  // larger than a pipe's atomic write

  // Each block names its writer and index at both ends, around a body of one letter per writer, so
  // any interleaving breaks the comparison below.
  const auto block = [](int writer, int index) {
    const std::string tag = std::to_string(writer) + " " + std::to_string(index);
    return "BEGIN " + tag + "\n" + std::string(kBodySize, static_cast<char>('a' + writer)) +
           "\nEND " + tag + "\n";
  };

  // A start gate: each child blocks on reading one byte until the parent writes, so the writers
  // start together.
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  std::vector<pid_t> children;
  for (int writer = 0; writer < kWriters; ++writer) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      char go = 0;
      ::close(start[1]);
      // Exit code 3 marks a failed start gate, and 1 a failed append.
      if (::read(start[0], &go, 1) != 1) _exit(3);
      for (int index = 0; index < kBlocks; ++index) {
        const std::string bytes = block(writer, index);
        const BlockPart part{kMaster, bytes};
        // Each block is appended alone, as a one-part appendTogether.
        if (files.appendTogether(std::span(&part, 1)) != 0) _exit(1);
      }
      // _exit leaves the child without running exit handlers or flushing stdio buffers it shares
      // with the parent.
      _exit(0);
    }
    children.push_back(child);
  }
  ::close(start[0]);
  // One byte for each child.
  const char go[kWriters] = {1, 1};
  ASSERT_EQ(::write(start[1], go, kWriters), kWriters);
  ::close(start[1]);
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Each child must exit normally with code 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  // A missing file reads as empty, which then fails the count at the end.
  const std::string content = platform.fileBytes(kMaster).value_or("");
  std::set<std::pair<int, int>> seen;
  std::size_t position = 0;
  // Walks the file block by block. It reads the header, rebuilds that block, requires the same
  // bytes at this position, and moves past them.
  while (position < content.size()) {
    const std::size_t headerEnd = content.find('\n', position);
    ASSERT_NE(headerEnd, std::string::npos);
    int writer = -1, index = -1;
    ASSERT_EQ(std::sscanf(content.c_str() + position, "BEGIN %d %d\n", &writer, &index), 2)
        << "at byte " << position;
    const std::string expected = block(writer, index);
    ASSERT_EQ(content.compare(position, expected.size(), expected), 0)
        << "block " << writer << " " << index << " is broken";
    // No block may appear twice.
    EXPECT_TRUE(seen.emplace(writer, index).second);
    position += expected.size();
  }
  // All 2 × 200 blocks must be present.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kWriters * kBlocks));
}

}  // namespace
}  // namespace labdesk
