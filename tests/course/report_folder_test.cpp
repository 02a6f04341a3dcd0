// labdesk-course report in a folder it shares: links there are never written through, and of an
// earlier report only the pages its manifest lists are replaced or removed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "course/class_files.h"
#include "course/course_program.h"

namespace labdesk::course {
namespace {

namespace fs = std::filesystem;

class ReportFolderTest : public testing::CourseProgramTest, public ::testing::Test {
 protected:
  ReportFolderTest() {
    // two.sqlite holds Ann and Bo; three.sqlite Cy as well.
    EXPECT_EQ(run({"collect", "--db", "two.sqlite", classFiles.folder()}).status, 0);
    classFiles.run(u"Cy Diaz", u"CD", {}, u"12-09-2026", u"10:00:00", [&](cmd_pend_exp& w) {
      classFiles.next(w);
      classFiles.respond(w, u"10:01:00", u"Cy's answer.");
    });
    EXPECT_EQ(run({"collect", "--db", "three.sqlite", classFiles.folder()}).status, 0);
    writeFile(at("victim.txt"), "keep me\n");
  }

  std::vector<std::string> filesIn(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(at(folder))) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  testing::ClassFiles classFiles;
};

TEST_F(ReportFolderTest, NeverWritesThroughALink) {
  const auto refused = [&](const std::string& folder, const std::string& err) {
    const testing::ProgramRun ran = run({"report", folder, "--db", "two.sqlite"});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err, err + "\nlabdesk-course report: 1 error, 0 warnings\n");
  };
  // A link in the place of a page, in a folder no report wrote: refused, nothing written.
  fs::create_directories(at("report"));
  fs::create_symlink("../victim.txt", at("report/index.html"));
  refused(
      "report",
      "report: error: index.html is in the folder but not among the pages an earlier report listed "
      "in its index.html; move it away or choose another folder");
  EXPECT_EQ(filesIn("report"), std::vector<std::string>{"index.html"});

  // A link put in the place of one of the report's own pages is replaced, not followed.
  fs::remove(at("report/index.html"));
  ASSERT_EQ(run({"report", "report", "--db", "two.sqlite"}).status, 0);
  fs::remove(at("report/student-1.html"));
  fs::create_symlink("../victim.txt", at("report/student-1.html"));
  const testing::ProgramRun replaced = run({"report", "report", "--db", "two.sqlite"});
  EXPECT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at("report/student-1.html"))));
  EXPECT_NE(contentOf(at("report/student-1.html")).find("Ann Lee"), std::string::npos);

  // The folder itself a link: the report would land wherever it points.
  fs::create_directory_symlink("report", at("linked"));
  refused("linked/",
          "linked/: error: cannot write the report here: it is a symbolic link; name the folder it "
          "points to");

  EXPECT_EQ(contentOf(at("victim.txt")), "keep me\n");
}

TEST_F(ReportFolderTest, RemovesItsOwnStalePagesAndNoOtherFile) {
  const testing::ProgramRun three = run({"report", "report", "--db", "three.sqlite"});
  ASSERT_EQ(three.status, 0) << three.err;
  EXPECT_EQ(three.out, "wrote 9 pages to report (open report/index.html)\n");
  // The instructor's own files, one named as a page might be.
  writeFile(at("report/notes.txt"), "mine\n");
  writeFile(at("report/student-9.html"), "mine\n");

  // Without Cy, student-3.html would name nobody, or the next student to come.
  const testing::ProgramRun two = run({"report", "report", "--db", "two.sqlite"});
  ASSERT_EQ(two.status, 0) << two.err;
  EXPECT_EQ(two.out,
            "wrote 8 pages to report (open report/index.html); removed 1 page of the earlier "
            "report\n");
  EXPECT_EQ(filesIn("report"),
            (std::vector<std::string>{"a001-q1.html", "a001-q2.html", "a001-q3.html",
                                      "a001-q4.html", "a001-q5.html", "index.html", "notes.txt",
                                      "student-1.html", "student-2.html", "student-9.html"}));
  EXPECT_EQ(contentOf(at("report/student-9.html")), "mine\n");

  // The manifest in the index lists the pages of this report alone.
  const std::string index = contentOf(at("report/index.html"));
  EXPECT_TRUE(index.starts_with(
      "<!DOCTYPE html>\n<!-- labdesk-course report pages:\na001-q1.html\na001-q2.html\n"
      "a001-q3.html\na001-q4.html\na001-q5.html\nindex.html\nstudent-1.html\nstudent-2.html\n-->\n<"
      "html"))
      << index.substr(0, 300);
}

}  // namespace
}  // namespace labdesk::course
