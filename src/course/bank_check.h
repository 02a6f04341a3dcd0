// labdesk-course check: the bank checker's findings printed, and the listing of the bank files
// labdesk would look at.
#pragma once

#include <cstddef>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "formats/bank_rules.h"

namespace labdesk::course {

// Prints the issues as "NAME:LINE: error|warning: text", one a line.
void printIssues(std::ostream& out, std::string_view name, const std::vector<BankIssue>& issues);

// Checks the files, and for a folder its bank files as labdesk would read them (*.txt, in name
// order). Only regular files are read: anything else, or a file that cannot be read, is an error
// naming it. Returns 1 when any has an error or cannot be read, otherwise 0.
int checkBankFiles(const std::vector<std::filesystem::path>& paths, std::ostream& out);

// Lists the folders searched and every bank file in them with the assignments it holds and
// which of them an earlier file shadows, then the built-in bank's, then checks each file.
// Returns 1 when any file has an error, otherwise 0.
int checkInstalledBanks(const std::vector<std::filesystem::path>& folders, std::ostream& out);

}  // namespace labdesk::course
