// The bank checker of labdesk-course check: what in a bank file would surprise a student or
// the instructor, found before a student meets it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace labdesk::course {

struct BankIssue {
  std::size_t line;  // 1-based
  bool error;        // false: a warning
  std::string text;
};

// Every issue of a bank file's bytes, in line order.
std::vector<BankIssue> checkBank(std::string_view bytes);

// Prints the issues as "NAME:LINE: error|warning: text", one a line.
void printIssues(std::ostream& out, std::string_view name, const std::vector<BankIssue>& issues);

// Checks the files; returns 1 when any has an error or cannot be read, otherwise 0.
int checkBankFiles(const std::vector<std::filesystem::path>& files, std::ostream& out);

// Lists the folders searched and every bank file in them with the assignments it holds and
// which of them an earlier file shadows, then the built-in bank's, then checks each file.
// Returns 1 when any file has an error, otherwise 0.
int checkInstalledBanks(const std::vector<std::filesystem::path>& folders, std::ostream& out);

}  // namespace labdesk::course
