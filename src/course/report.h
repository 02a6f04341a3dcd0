// labdesk-course report: the course record as static HTML pages.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace labdesk::course {

struct ReportRequest {
  std::string database;
  std::string folder;
  std::vector<std::filesystem::path> bankFolders;  // where the program would find bank files
};

int writeReport(const ReportRequest& request, std::ostream& out, std::ostream& err);

}  // namespace labdesk::course
