// labdesk-course report: the course record as static HTML pages.
#pragma once

#include <ostream>
#include <string>

namespace labdesk::course {

struct ReportRequest {
  std::string database;
  std::string folder;
};

int writeReport(const ReportRequest& request, std::ostream& out, std::ostream& err);

}  // namespace labdesk::course
