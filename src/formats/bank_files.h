// Bank files: question banks that instructors write as UTF-8 text files, one bank line per line,
// found in the assignment folders and chosen over the built-in bank by the assignment heading
// they hold. labdesk and labdesk-course share this one reading of them; the built-in bank is
// such a file too (data/assignments/001.txt), carried in the programs.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace labdesk {

// The built-in bank's lines in order; loadQuestionBank puts them in entries 1 to 12.
std::vector<std::u16string> storedQuestionBank();

// The folders searched for bank files, in order: $XDG_DATA_HOME/labdesk/assignments (default
// ~/.local/share), then labdesk/assignments under each folder of $XDG_DATA_DIRS (default
// /usr/local/share:/usr/share). Relative entries are ignored and a folder named twice is
// searched once.
std::vector<std::filesystem::path> assignmentFolders();

// The *.txt files of the folders (hidden ones left out): folder by folder, each folder's files in
// name order. Missing or unreadable folders hold none.
std::vector<std::filesystem::path> bankFilesIn(const std::vector<std::filesystem::path>& folders);

// A file's lines as bytes: a UTF-8 byte-order mark is dropped, a line ends at LF and a CR just
// before it is dropped, and a final LF ends the last line rather than starting another.
std::vector<std::string_view> splitBankLines(std::string_view bytes);
// The same lines one at a time, with no list of them made, each with what the bank checker asks
// of its bytes: where its first byte beyond ASCII is, and whether it holds a control character.
// One pass finds both and the line's end: it looks sixteen bytes at a time for any byte that is
// no printable ASCII character, and most lines hold none but their end.
class BankLineCursor {
 public:
  explicit BankLineCursor(std::string_view bytes);
  // The next line; nullopt past the last.
  std::optional<std::string_view> next();
  // Where the line's first byte beyond ASCII is, which is where its first character beyond ASCII
  // is too; its length when it has none.
  std::size_t firstBeyondAscii() const { return firstBeyondAscii_; }
  // Whether it holds a control character other than the tab: a byte below 0x20 or DEL (in UTF-8
  // each is a byte of its own, and no byte of another character is one).
  bool holdsControlCharacter() const { return control_; }

 private:
  const char* at_;  // where the next line starts
  const char* end_;
  std::size_t firstBeyondAscii_ = 0;
  bool control_ = false;
};

// One line's bytes as text; nullopt when they are not valid UTF-8, with `badColumn` set to the
// 1-based byte column where the fault begins.
std::optional<std::u16string> decodeBankLine(std::string_view bytes,
                                             std::size_t* badColumn = nullptr);

// Why a bank file cannot be used, and where (line 0: the whole file).
struct BankFileProblem {
  std::size_t line = 0;
  std::string what;
};
// The problems of a file with more lines than a bank holds and of a line that is not UTF-8 (the
// 1-based byte column where the fault begins), as every reader of bank files tells them.
BankFileProblem tooManyBankLines();
BankFileProblem notUtf8BankLine(std::size_t line, std::size_t column);

// A bank file's lines, or the first problem that makes the program refuse it (not valid UTF-8,
// more lines than the bank holds (kBankLastEntry), not readable).
struct BankFileReading {
  std::vector<std::u16string> lines;
  std::optional<BankFileProblem> problem;
};
BankFileReading parseBankFile(std::string_view bytes);
// Only a regular file is read (a FIFO or a device in its place is refused, never waited on), and
// no further than a bank can reach.
BankFileReading readBankFile(const std::filesystem::path& file);

// What a bank file holds for one assignment, found from its bytes alone: the problem that makes
// the program refuse it, exactly as readBankFile finds it, or whether a line is the assignment's
// heading (isHeadingOf). The file is read as a stream through a buffer of bounded size, so that
// only the one bank file a run uses is ever decoded.
struct BankFileScan {
  std::optional<BankFileProblem> problem;
  bool holdsHeading = false;
};
BankFileScan scanBankFile(const std::filesystem::path& file, std::u16string_view assignmentNumber);
// The same on bytes, read through a buffer of `bufferSize` bytes (at least 4), as a file's are.
BankFileScan scanBankBytes(std::string_view bytes, std::u16string_view assignmentNumber,
                           std::size_t bufferSize);

// The message box text for a bank file the program goes on without.
std::u16string bankFileMessage(const std::filesystem::path& file, const BankFileProblem& problem);

// The bank a run of the assignment uses: the first bank file that holds its heading, otherwise
// the built-in bank (`file` empty). `refused` lists the files read on the way that the program
// cannot use, each with its problem. The files are scanned (scanBankFile); only the chosen one
// is decoded.
struct BankChoice {
  std::vector<std::u16string> lines;
  std::optional<std::filesystem::path> file;
  std::vector<std::pair<std::filesystem::path, BankFileProblem>> refused;
};
BankChoice chooseBank(const std::vector<std::filesystem::path>& files,
                      std::u16string_view assignmentNumber);

// The question lines of the assignment in the bank, in order, as a student's run reaches them
// (see QuestionOrder); none when the bank lacks its heading.
std::vector<std::u16string> questionLinesOf(const std::vector<std::u16string>& bank,
                                            std::u16string_view assignmentNumber);

// The positions of question lines within their assignment, in the bank the program would use
// for it. An assignment's question lines are the non-empty lines after its heading, up to the
// next assignment's stop line or the end of the bank, routine lines left out (they are run, not
// answered). Positions count from 1; a line that occurs twice has the position of the first.
// Banks are read once per assignment and kept.
class QuestionOrder {
 public:
  explicit QuestionOrder(std::vector<std::filesystem::path> folders = assignmentFolders());

  // nullopt when the assignment has no heading in any bank or the line is not one of its
  // question lines. The assignment number is padded as the program pads it ("1" -> "001").
  std::optional<int> position(std::u16string_view assignmentNumber,
                              std::u16string_view questionLine);

 private:
  std::vector<std::filesystem::path> files_;
  std::map<std::u16string, std::vector<std::u16string>> questionLines_;
};

}  // namespace labdesk
