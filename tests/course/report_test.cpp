// labdesk-course report: the pages it writes for the class.
#include "course/report.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "course/class_files.h"
#include "course/collect.h"

namespace labdesk::course {
namespace {

namespace fs = std::filesystem;

// The file is read whole in binary mode, so the CR and LF bytes are compared exactly as written.
std::string contentOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(CourseReport, ShowsTheGridTheChartAndEveryAnswerEscaped) {
  testing::ClassFiles classFiles;
  // Cy's name and initials hold <, > and &, and the answer holds a script tag, quotes and &.
  // Escaping is therefore tested in the grid, the student link and the question page.
  classFiles.run(u"Cy <Diaz>", u"C&D", {}, u"12-09-2026", u"10:00:00", [&](cmd_pend_exp& w) {
    w.dispatch(&cmd_pend_exp::cmdNextQuestion_Click);
    classFiles.fake.boxes[TextBox::answer] = u"<script>alert(1)</script> & \"so\"";
    w.dispatch(&cmd_pend_exp::cmd_enter_response_Click);
  });
  // mkdtemp rewrites the XXXXXX in place, which is why the string is mutable and its data() is
  // passed in.
  std::string dir = (fs::temp_directory_path() / "labdesk-report-XXXXXX").string();
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  std::ostringstream out, err;
  ASSERT_EQ(
      collect({dir + "/course.sqlite", std::nullopt, {classFiles.folder()}, false, {}}, out, err),
      0)
      << err.str();
  ASSERT_EQ(writeReport({dir + "/course.sqlite", dir + "/report", {}}, out, err), 0) << err.str();

  std::vector<std::string> pages;
  for (const auto& entry : fs::directory_iterator(dir + "/report")) {
    pages.push_back(entry.path().filename().string());
  }
  // directory_iterator gives no fixed order, so the names are sorted before they are compared.
  std::sort(pages.begin(), pages.end());
  // Three students give student-1 to student-3. The five questions of assignment 001 give a001-q1
  // to a001-q5, including questions nobody answered.
  EXPECT_EQ(pages,
            (std::vector<std::string>{"a001-q1.html", "a001-q2.html", "a001-q3.html",
                                      "a001-q4.html", "a001-q5.html", "index.html",
                                      "student-1.html", "student-2.html", "student-3.html"}));

  const std::string index = contentOf(dir + "/report/index.html");
  // Ann answered question 1 twice, 2 and 3 once; Bo 1 and 2; Cy only 1; nobody 4 and 5, which
  // are shown all the same.
  const std::string missing = "<td class=\"mark missing\" title=\"missing\">&ndash;</td>";
  // A cell answered more than once gets class "more", with the count after the check mark, as in
  // Ann's two answers to question 1. A single answer gets class "once", and no answer gets the
  // "missing" dash.
  const std::string annRow =
      "<tr><td><a href=\"student-1.html\">Ann Lee (AL)</a></td>"
      "<td class=\"mark more\" title=\"answered 2 times\">&#10003;2</td>"
      "<td class=\"mark once\" title=\"answered\">&#10003;</td>"
      "<td class=\"mark once\" title=\"answered\">&#10003;</td>" +
      missing + missing + "</tr>";
  const std::string cyRow =
      "<tr><td><a href=\"student-3.html\">Cy &lt;Diaz&gt; (C&amp;D)</a></td>"
      "<td class=\"mark once\" title=\"answered\">&#10003;</td>" +
      missing + missing + missing + missing + "</tr>";
  EXPECT_NE(index.find("<h2>Assignment 001: Part D</h2>"), std::string::npos);
  EXPECT_NE(index.find(annRow), std::string::npos) << index;
  EXPECT_NE(index.find(cyRow), std::string::npos) << index;
  // Bars for 3, 2 and 1 students.
  EXPECT_NE(index.find("<svg"), std::string::npos);
  // Question 1 was answered by all three students, question 2 by Ann and Bo, question 3 by Ann
  // alone and question 5 by nobody. The bar titles carry those counts out of 3.
  for (const char* bar :
       {"<title>1: 3 of 3 students</title>", "<title>2: 2 of 3 students</title>",
        "<title>3: 1 of 3 students</title>", "<title>5: 0 of 3 students</title>"}) {
    EXPECT_NE(index.find(bar), std::string::npos) << bar;
  }

  const std::string first = contentOf(dir + "/report/a001-q1.html");
  // The latest answer appears in the text div, and the earlier one is folded into a details
  // element that counts it.
  EXPECT_NE(first.find("<div class=\"text\">About 1.2 cm per 4 cm, measured twice.</div>\n"
                       "<details><summary>1 earlier answer</summary>\n"),
            std::string::npos)
      << first;
  EXPECT_NE(first.find("&lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;so&quot;"),
            std::string::npos);
  // The answer's script tag must appear only escaped, never as raw markup anywhere on the page.
  EXPECT_EQ(first.find("<script>"), std::string::npos);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace labdesk::course
