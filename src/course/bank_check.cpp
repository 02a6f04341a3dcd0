// The bank checker's findings printed, and the listing of the bank files labdesk would look at.
#include "course/bank_check.h"

#include <algorithm>
#include <map>
#include <optional>
#include <system_error>

#include "course/diagnostics.h"
#include "course/input_files.h"
#include "formats/bank_files.h"
#include "runtime/text.h"

namespace labdesk::course {
namespace {

namespace fs = std::filesystem;

// A bank holds 5000 lines; this leaves them thousands of characters each and bounds the memory a
// file given by mistake (an archive, a device's image) can take.
constexpr std::size_t kBankFileLimit = 16 << 20;

// Checks one file and prints its issues; true when it has an error.
bool checkOneFile(const fs::path& file, std::ostream& out) {
  std::string why;
  const std::optional<std::string> bytes = readInputFile(file.string(), kBankFileLimit, why);
  if (!bytes) {
    out << escapedForTerminal(file.string()) << ": error: cannot be read: " << why << '\n';
    return true;
  }
  const std::vector<BankIssue> issues = checkBank(*bytes);
  printIssues(out, escapedForTerminal(file.string()), issues);
  return std::any_of(issues.begin(), issues.end(), [](const BankIssue& i) { return i.error; });
}

}  // namespace

void printIssues(std::ostream& out, std::string_view name, const std::vector<BankIssue>& issues) {
  for (const BankIssue& issue : issues) {
    out << name << ':' << issue.line << ": " << (issue.error ? "error" : "warning") << ": "
        << issue.text << '\n';
  }
}

int checkBankFiles(const std::vector<fs::path>& paths, std::ostream& out) {
  bool anyError = false;
  for (const fs::path& path : paths) {
    std::error_code error;
    if (!fs::is_directory(path, error)) {
      anyError = checkOneFile(path, out) || anyError;
      continue;
    }
    const std::vector<fs::path> files = bankFilesIn({path});
    if (files.empty()) {
      out << escapedForTerminal(path.string())
          << ": warning: the folder holds no bank file (*.txt)\n";
    }
    for (const fs::path& file : files) anyError = checkOneFile(file, out) || anyError;
  }
  return anyError ? 1 : 0;
}

int checkInstalledBanks(const std::vector<fs::path>& folders, std::ostream& out) {
  out << "labdesk looks for bank files (*.txt, in name order) in these folders, in this order:\n";
  for (const fs::path& folder : folders) {
    std::error_code error;
    out << "  " << escapedForTerminal(folder.string())
        << (fs::is_directory(folder, error) ? "" : " (missing)") << '\n';
  }

  // The first bank holding a heading is the one a run of that assignment uses.
  std::map<std::u16string, std::string> holder;
  const auto listHeadings = [&](const std::vector<std::u16string>& lines, const std::string& bank) {
    for (const std::u16string& heading : assignmentHeadingsOf(lines)) {
      const std::u16string key(leftChars(heading, 4));
      out << "    " << escapedForTerminal(toUtf8(heading));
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
    // Read as the checker reads it, which never blocks on what is no regular file.
    std::string why;
    const std::optional<std::string> bytes = readInputFile(file.string(), kBankFileLimit, why);
    const BankFileReading reading =
        bytes ? parseBankFile(*bytes)
              : BankFileReading{{}, BankFileProblem{0, "it cannot be read: " + why}};
    out << escapedForTerminal(file.string());
    if (reading.problem) {
      out << "  (not used: ";
      if (reading.problem->line != 0) out << "line " << reading.problem->line << ": ";
      out << reading.problem->what << ")\n";
      continue;
    }
    out << (assignmentHeadingsOf(reading.lines).empty() ? "  (holds no assignment heading)\n"
                                                        : "\n");
    listHeadings(reading.lines, escapedForTerminal(file.string()));
  }
  out << "The built-in bank\n";
  listHeadings(storedQuestionBank(), "the built-in bank");

  bool anyError = false;
  for (const fs::path& file : files) anyError = checkOneFile(file, out) || anyError;
  return anyError ? 1 : 0;
}

}  // namespace labdesk::course
