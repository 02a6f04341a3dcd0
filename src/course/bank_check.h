// labdesk-course check: the bank checker's findings printed, and the listing of the bank files
// labdesk would look at.
#pragma once

#include <cstddef>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "course/diagnostics.h"
#include "formats/bank_rules.h"

namespace labdesk::course {

// Tells the issues as "NAME:LINE: error|warning: text", one a line.
void reportIssues(Diagnostics& diagnostics, std::string_view name,
                  const std::vector<BankIssue>& issues);

// Checks the files, and for a folder its bank files as labdesk would read them (*.txt, in name
// order). Only regular files are read: anything else, or a file that cannot be read, is an error
// naming it.
void checkBankFiles(const std::vector<std::filesystem::path>& paths, Diagnostics& diagnostics);

// Lists on `out` the folders searched and every bank file in them with the assignments it holds
// and which of them an earlier file shadows, then the built-in bank's; then checks each file.
void checkInstalledBanks(const std::vector<std::filesystem::path>& folders, std::ostream& out,
                         Diagnostics& diagnostics);

// The checker's rules as check --help lists them: severity, id and summary, wrapped at `width`.
std::string bankRulesHelp(std::size_t width);

}  // namespace labdesk::course
