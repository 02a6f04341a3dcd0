// labdesk-course report: the course record as static HTML pages.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "course/answers.h"

namespace labdesk::course {

struct ReportRequest {
  std::string database;
  std::string folder;
  BankChoiceRequest banks;
};

int writeReport(const ReportRequest& request, std::ostream& out, std::ostream& err);

}  // namespace labdesk::course
