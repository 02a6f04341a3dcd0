// What the report's and the feedback's HTML pages share: escaping, the page's head and style,
// and a body handed to its file a part at a time.
#pragma once

#include <sstream>
#include <string>
#include <string_view>

#include "course/report_folder.h"

namespace labdesk::course {

// The text with & < > " and ' as HTML writes them, safe inside an element or an attribute.
std::string escaped(std::string_view text);

// Letters and digits only, for file names made from record texts.
std::string fileSafe(std::string_view text);

// A page's beginning up to <body>, with its title and the pages' style.
std::string pageHead(const std::string& title);
inline constexpr std::string_view kPageTail = "</body>\n</html>\n";
std::string htmlPage(const std::string& title, const std::string& body);

// A page's body, handed to the page's file a part at a time.
class PageBody {
 public:
  explicit PageBody(const ReportFolder::PageWriter& write) : write_(write) {}
  std::ostringstream& out() { return body_; }
  // Hands over what was made so far once it is worth a write.
  void flushIfFull() {
    if (body_.tellp() >= kPiece) flush();
  }
  void flush() {
    write_(body_.view());
    body_.str({});
  }

 private:
  static constexpr std::streamoff kPiece = 256 * 1024;
  const ReportFolder::PageWriter& write_;
  std::ostringstream body_;
};

}  // namespace labdesk::course
