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

// What the checker finds in one file: why it cannot be read, or its issues.
struct Findings {
  std::string name;
  std::optional<std::string> unreadable;
  std::vector<BankIssue> issues;
};

void report(Diagnostics& diagnostics, const Findings& found) {
  if (found.unreadable) {
    diagnostics.error(found.name, 0, "cannot be read: " + *found.unreadable);
  } else {
    reportIssues(diagnostics, found.name, found.issues);
  }
}

void checkOneFile(const fs::path& file, Diagnostics& diagnostics) {
  std::string why;
  const std::optional<std::string> bytes = readInputFile(file.string(), kBankFileLimit, why);
  report(diagnostics, bytes ? Findings{file.string(), std::nullopt, checkBank(*bytes)}
                            : Findings{file.string(), why, {}});
}

}  // namespace

void reportIssues(Diagnostics& diagnostics, std::string_view name,
                  const std::vector<BankIssue>& issues) {
  for (const BankIssue& issue : issues) {
    if (issue.error) {
      diagnostics.error(name, issue.line, issue.text);
    } else {
      diagnostics.warning(name, issue.line, issue.text);
    }
  }
}

void checkBankFiles(const std::vector<fs::path>& paths, Diagnostics& diagnostics) {
  for (const fs::path& path : paths) {
    std::error_code error;
    if (!fs::is_directory(path, error)) {
      checkOneFile(path, diagnostics);
      continue;
    }
    const std::vector<fs::path> files = bankFilesIn({path});
    if (files.empty()) {
      diagnostics.warning(path.string(), 0, "the folder holds no bank file (*.txt)");
    }
    for (const fs::path& file : files) checkOneFile(file, diagnostics);
  }
}

void checkInstalledBanks(const std::vector<fs::path>& folders, std::ostream& out,
                         Diagnostics& diagnostics) {
  out << "labdesk looks for bank files (*.txt, in name order) in these folders, in this order:\n";
  for (const fs::path& folder : folders) {
    std::error_code error;
    out << "  " << escapedForTerminal(folder.string())
        << (fs::is_directory(folder, error) ? "" : " (missing)") << '\n';
  }

  // The first bank holding a heading is the one a run of that assignment uses.
  std::map<std::u16string, std::string> holder;
  const auto listHeadings = [&](const std::vector<std::u16string>& headings,
                                const std::string& bank) {
    for (const std::u16string& heading : headings) {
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
  // Each file is read once, for the listing and its findings alike; the findings follow the
  // listing.
  std::vector<Findings> findings;
  FileBytes bytes;  // one file's at a time, its room kept for the next
  for (const fs::path& file : files) {
    // Read as the checker reads it, which never blocks on what is no regular file.
    std::string name = file.string(), why;
    const bool read = readInputFile(name, kBankFileLimit, why, bytes);
    BankFileCheck checked =
        read ? checkBankFile(std::string_view(bytes.data(), bytes.size()))
             : BankFileCheck{{}, BankFileProblem{0, "it cannot be read: " + why}, {}};
    const std::string shown = escapedForTerminal(name);
    findings.push_back(
        {std::move(name), read ? std::nullopt : std::optional(why), std::move(checked.issues)});
    out << shown;
    if (checked.problem) {
      out << "  (not used: ";
      if (checked.problem->line != 0) out << "line " << checked.problem->line << ": ";
      out << checked.problem->what << ")\n";
      continue;
    }
    out << (checked.headings.empty() ? "  (holds no assignment heading)\n" : "\n");
    listHeadings(checked.headings, shown);
  }
  out << "The built-in bank\n";
  listHeadings(assignmentHeadingsOf(storedQuestionBank()), "the built-in bank");

  for (const Findings& found : findings) report(diagnostics, found);
}

std::string bankRulesHelp(std::size_t width) {
  const std::vector<BankRule> rules = bankRules();
  std::size_t idWidth = 0;
  for (const BankRule& rule : rules) idWidth = std::max(idWidth, rule.id.size());
  // "  warning  id  summary", the summary wrapped under itself.
  const std::size_t indent = 2 + 7 + 2 + idWidth + 2;
  std::string text;
  for (const BankRule& rule : rules) {
    std::string line = "  " + std::string(rule.error ? "error  " : "warning") + "  " +
                       std::string(rule.id) + std::string(idWidth - rule.id.size() + 2, ' ');
    std::string_view words = rule.summary;
    while (!words.empty()) {
      const std::size_t end = std::min(words.find(' '), words.size());
      const std::string_view word = words.substr(0, end);
      if (line.size() > indent && line.size() + 1 + word.size() > width) {
        text += line + '\n';
        line = std::string(indent, ' ');
      } else if (line.size() > indent) {
        line += ' ';
      }
      line += word;
      words.remove_prefix(std::min(end + 1, words.size()));
    }
    text += line + '\n';
  }
  return text;
}

}  // namespace labdesk::course
