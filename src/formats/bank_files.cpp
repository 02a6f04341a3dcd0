// Finding, reading and choosing bank files, and the order of an assignment's question lines.
#include "formats/bank_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

#include "formats/bank_lines.h"
#include "runtime/base_folders.h"
#include "runtime/failure.h"
#include "runtime/text.h"

namespace labdesk {

// The bytes of data/assignments/001.txt, carried in the program (made at build time).
extern const std::string_view kBuiltInBankFile;

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxLines = kBankLastEntry;

// The base directory rules ignore relative paths.
bool isAbsolute(std::string_view path) {
  return !path.empty() && path.front() == '/';
}

}  // namespace

std::vector<std::u16string> questionLinesOf(const std::vector<std::u16string>& bank,
                                            std::u16string_view assignmentNumber) {
  std::vector<std::u16string> questions;
  auto line = std::find_if(bank.begin(), bank.end(), [&](const std::u16string& candidate) {
    return isHeadingOf(candidate, assignmentNumber);
  });
  if (line == bank.end()) return questions;
  std::u16string stop;
  try {
    stop = stopNumberOf(assignmentNumber);
  } catch (const Failure&) {
    return questions;
  }
  for (++line; line != bank.end(); ++line) {
    if (line->empty()) continue;
    if (isStopLine(*line, stop)) break;
    // The next-question command runs a routine line longer than the marker instead of
    // showing it, so no response ever answers it.
    if (line->size() > kRoutineMarker.size() && isRoutineLine(*line)) continue;
    questions.push_back(*line);
  }
  return questions;
}

std::vector<fs::path> assignmentFolders() {
  std::vector<fs::path> folders;
  const auto add = [&folders](const std::string& base) {
    fs::path folder = fs::path(base) / "labdesk" / "assignments";
    folder = folder.lexically_normal();
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
      folders.push_back(std::move(folder));
    }
  };

  add(baseFolder("XDG_DATA_HOME", ".local/share"));

  const char* dataDirs = std::getenv("XDG_DATA_DIRS");
  std::string_view dirs =
      dataDirs != nullptr && *dataDirs != '\0' ? dataDirs : "/usr/local/share:/usr/share";
  while (!dirs.empty()) {
    const std::size_t colon = dirs.find(':');
    const std::string_view dir = dirs.substr(0, colon);
    if (isAbsolute(dir)) add(std::string(dir));
    dirs.remove_prefix(colon == std::string_view::npos ? dirs.size() : colon + 1);
  }
  return folders;
}

std::vector<fs::path> bankFilesIn(const std::vector<fs::path>& folders) {
  std::vector<fs::path> files;
  for (const fs::path& folder : folders) {
    std::vector<fs::path> found;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
      const std::string name = entry->path().filename().string();
      // Hidden files are an editor's or a package manager's, not the instructor's.
      if (name.front() == '.' || entry->path().extension() != ".txt") continue;
      std::error_code typeError;
      if (!entry->is_regular_file(typeError)) continue;
      found.push_back(entry->path());
    }
    std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
      return a.filename().string() < b.filename().string();
    });
    files.insert(files.end(), found.begin(), found.end());
  }
  return files;
}

std::vector<std::string_view> splitBankLines(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  std::vector<std::string_view> lines;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    lines.push_back(line);
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
  }
  return lines;
}

std::optional<std::u16string> decodeBankLine(std::string_view bytes, std::size_t* badColumn) {
  const std::size_t bad = firstInvalidUtf8Byte(bytes);
  if (bad != std::string_view::npos) {
    if (badColumn != nullptr) *badColumn = bad + 1;
    return std::nullopt;
  }
  return fromUtf8(bytes);
}

BankFileReading parseBankFile(std::string_view bytes) {
  BankFileReading reading;
  const std::vector<std::string_view> lines = splitBankLines(bytes);
  if (lines.size() > kMaxLines) {
    reading.problem =
        BankFileProblem{kMaxLines + 1, "the file has more than " + std::to_string(kMaxLines) +
                                           " lines, the most a question bank holds"};
    return reading;
  }
  reading.lines.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::size_t column = 0;
    std::optional<std::u16string> line = decodeBankLine(lines[i], &column);
    if (!line) {
      reading.lines.clear();
      reading.problem =
          BankFileProblem{i + 1, "byte " + std::to_string(column) + " is not valid UTF-8"};
      return reading;
    }
    reading.lines.push_back(std::move(*line));
  }
  return reading;
}

BankFileReading readBankFile(const fs::path& file) {
  // Read no further than a bank can reach: a huge file is refused without reading it all.
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    const int error = errno != 0 ? errno : EACCES;
    return {{}, BankFileProblem{0, std::string("it cannot be read: ") + std::strerror(error)}};
  }
  std::string bytes;
  std::string line;
  std::size_t count = 0;
  while (count <= kMaxLines && std::getline(in, line)) {
    ++count;
    bytes += line;
    if (!in.eof()) bytes += '\n';
  }
  if (in.bad()) {
    return {{}, BankFileProblem{0, "it cannot be read to its end"}};
  }
  return parseBankFile(bytes);
}

std::u16string bankFileMessage(const fs::path& file, const BankFileProblem& problem) {
  std::string text = "The assignment file " + file.string();
  if (problem.line != 0) text += ", line " + std::to_string(problem.line) + ",";
  text += " cannot be used: " + problem.what +
          ". labdesk goes on without it; please tell your instructor.";
  return fromUtf8(text);
}

std::vector<std::u16string> storedQuestionBank() {
  // A test runs labdesk-course check on the file, so it always reads cleanly.
  return parseBankFile(kBuiltInBankFile).lines;
}

BankChoice chooseBank(const std::vector<fs::path>& files, std::u16string_view assignmentNumber) {
  BankChoice choice;
  for (const fs::path& file : files) {
    BankFileReading reading = readBankFile(file);
    if (reading.problem) {
      choice.refused.emplace_back(file, std::move(*reading.problem));
      continue;
    }
    const bool holdsHeading = std::any_of(
        reading.lines.begin(), reading.lines.end(),
        [&](const std::u16string& line) { return isHeadingOf(line, assignmentNumber); });
    if (holdsHeading) {
      choice.lines = std::move(reading.lines);
      choice.file = file;
      return choice;
    }
  }
  choice.lines = storedQuestionBank();
  return choice;
}

QuestionOrder::QuestionOrder(std::vector<fs::path> folders) : files_(bankFilesIn(folders)) {}

std::optional<int> QuestionOrder::position(std::u16string_view assignmentNumber,
                                           std::u16string_view questionLine) {
  const std::u16string assignment = paddedAssignmentNumber(assignmentNumber);
  auto known = questionLines_.find(assignment);
  if (known == questionLines_.end()) {
    known =
        questionLines_
            .emplace(assignment, questionLinesOf(chooseBank(files_, assignment).lines, assignment))
            .first;
  }
  const std::vector<std::u16string>& questions = known->second;
  const auto found = std::find(questions.begin(), questions.end(), questionLine);
  if (found == questions.end()) return std::nullopt;
  return static_cast<int>(found - questions.begin()) + 1;
}

}  // namespace labdesk
