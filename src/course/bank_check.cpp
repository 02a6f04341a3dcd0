// The bank checker's findings printed, and the listing of the bank files labdesk would look at.
#include "course/bank_check.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <system_error>

#include "formats/bank_files.h"
#include "runtime/text.h"

namespace labdesk::course {
namespace {

namespace fs = std::filesystem;

struct FileBytes {
  std::string bytes;
  std::optional<std::string> error;
};

FileBytes readWhole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {{}, std::strerror(errno != 0 ? errno : ENOENT)};
  FileBytes read{std::string(std::istreambuf_iterator<char>(in), {}), std::nullopt};
  if (in.bad()) read.error = "it cannot be read to its end";
  return read;
}

// Checks one file and prints its issues; true when it has an error.
bool checkOneFile(const fs::path& file, std::ostream& out) {
  const FileBytes read = readWhole(file);
  if (read.error) {
    out << file.string() << ": error: cannot be read: " << *read.error << '\n';
    return true;
  }
  const std::vector<BankIssue> issues = checkBank(read.bytes);
  printIssues(out, file.string(), issues);
  return std::any_of(issues.begin(), issues.end(), [](const BankIssue& i) { return i.error; });
}

}  // namespace

void printIssues(std::ostream& out, std::string_view name, const std::vector<BankIssue>& issues) {
  for (const BankIssue& issue : issues) {
    out << name << ':' << issue.line << ": " << (issue.error ? "error" : "warning") << ": "
        << issue.text << '\n';
  }
}

int checkBankFiles(const std::vector<fs::path>& files, std::ostream& out) {
  bool anyError = false;
  for (const fs::path& file : files) anyError = checkOneFile(file, out) || anyError;
  return anyError ? 1 : 0;
}

int checkInstalledBanks(const std::vector<fs::path>& folders, std::ostream& out) {
  out << "labdesk looks for bank files (*.txt, in name order) in these folders, in this order:\n";
  for (const fs::path& folder : folders) {
    std::error_code error;
    out << "  " << folder.string() << (fs::is_directory(folder, error) ? "" : " (missing)") << '\n';
  }

  // The first bank holding a heading is the one a run of that assignment uses.
  std::map<std::u16string, std::string> holder;
  const auto listHeadings = [&](const std::vector<std::u16string>& lines, const std::string& bank) {
    for (const std::u16string& heading : assignmentHeadingsOf(lines)) {
      const std::u16string key(leftChars(heading, 4));
      out << "    " << toUtf8(heading);
      if (const auto found = holder.find(key); found != holder.end()) {
        out << "  (shadowed by " << found->second << ")";
      } else {
        holder.emplace(key, bank);
      }
      out << '\n';
    }
  };

  const std::vector<fs::path> files = bankFilesIn(folders);
  if (files.empty()) out << "No bank files.\n";
  for (const fs::path& file : files) {
    const BankFileReading reading = readBankFile(file);
    out << file.string();
    if (reading.problem) {
      out << "  (not used: ";
      if (reading.problem->line != 0) out << "line " << reading.problem->line << ": ";
      out << reading.problem->what << ")\n";
      continue;
    }
    out << (assignmentHeadingsOf(reading.lines).empty() ? "  (holds no assignment heading)\n"
                                                        : "\n");
    listHeadings(reading.lines, file.string());
  }
  out << "The built-in bank\n";
  listHeadings(storedQuestionBank(), "the built-in bank");

  bool anyError = false;
  for (const fs::path& file : files) anyError = checkOneFile(file, out) || anyError;
  return anyError ? 1 : 0;
}

}  // namespace labdesk::course
