// labdesk-course collect and export on record files the program itself wrote.
#include "course/collect.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "course/class_files.h"
#include "course/export.h"
#include "support/fixtures.h"

namespace labdesk::course {
namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

class CourseTest : public ::testing::Test {
 protected:
  CourseTest() {
    std::string pattern = (fs::temp_directory_path() / "labdesk-course-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    dir_ = pattern;
  }
  ~CourseTest() override { fs::remove_all(dir_); }

  std::string at(const std::string& name) const { return (dir_ / name).string(); }

  Outcome collectInto(const std::string& db, std::vector<std::string> paths,
                      std::optional<std::string> roster = {},
                      std::function<void(std::size_t)> afterFileStored = {}) {
    CollectRequest request{at(db), std::move(roster), std::move(paths), false,
                           std::move(afterFileStored)};
    std::ostringstream out, err;
    const int status = collect(request, out, err);
    return {status, out.str(), err.str()};
  }

  std::string exported(const std::string& db, CsvShape shape = CsvShape::long_) {
    std::ostringstream out, err;
    EXPECT_EQ(exportCsv({at(db), shape, std::nullopt, {}}, out, err), 0) << err.str();
    return out.str();
  }

  testing::ClassFiles classFiles;
  fs::path dir_;
};

TEST_F(CourseTest, CollectsTheClassAndExportsItByteForByte) {
  const Outcome first = collectInto("course.sqlite", {classFiles.folder()});
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(first.out,
            "collected 7 record files (2 master, 3 send, 2 notes): 6 new responses, "
            "3 new notes, 12 already in " +
                at("course.sqlite") + "\n");
  EXPECT_EQ(exported("course.sqlite"), testing::fixtureBytes("course/class_long.csv"));
  EXPECT_EQ(exported("course.sqlite", CsvShape::wide),
            testing::fixtureBytes("course/class_wide.csv"));

  // The same files again add nothing, and the course record kept among them is no hand-in.
  fs::copy(classFiles.folder(), at("class"));
  fs::copy_file(at("course.sqlite"), at("class/labdesk-course.sqlite"));
  const Outcome again = collectInto("class/labdesk-course.sqlite", {at("class")});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.err, "");
  EXPECT_NE(again.out.find("collected 7 record files (2 master, 3 send, 2 notes): 0 new responses, "
                           "0 new notes, 21 already"),
            std::string::npos)
      << again.out;
  EXPECT_EQ(exported("class/labdesk-course.sqlite"),
            testing::fixtureBytes("course/class_long.csv"));
}

TEST_F(CourseTest, CountsEveryCopyOfABlockOnce) {
  // Each file on its own collect, a renamed second copy of a send file, and the notes files
  // first, before the copies that carry the run headers.
  const std::vector<std::string> steps = {"notes_Ann_Lee.txt",     "notes_Bo_Chen.txt",
                                          "send_1207Ann_Lee.txt",  "masterFile_Ann_Lee.txt",
                                          "send_1208Ann_Lee.txt",  "send_1207Bo_Chen.txt",
                                          "masterFile_Bo_Chen.txt"};
  const Outcome notesAlone = collectInto("course.sqlite", {classFiles.path(steps[0])});
  EXPECT_EQ(notesAlone.status, 0);
  EXPECT_EQ(notesAlone.err, classFiles.path(steps[0]) +
                                ":1: warning: 2 note(s) found only in this file; their student, "
                                "\"Ann Lee\", is taken from the file name\n");
  for (const std::string& name : steps) {
    EXPECT_EQ(collectInto("course.sqlite", {classFiles.path(name)}).status, 0) << name;
  }
  writeFile(at("copies/Ann's send file (1).txt"), classFiles.bytes("send_1207Ann_Lee.txt"));
  const Outcome copy = collectInto("course.sqlite", {at("copies")});
  EXPECT_NE(copy.out.find(": 0 new responses, 0 new notes"), std::string::npos) << copy.out;
  EXPECT_EQ(exported("course.sqlite"), testing::fixtureBytes("course/class_long.csv"));
}

TEST_F(CourseTest, NumbersUnmarkedQuestionsByTheBankTheProgramWouldUse) {
  ASSERT_EQ(collectInto("course.sqlite", {classFiles.folder()}).status, 0);
  // A bank file for assignment 1 takes the built-in bank's place: its second question first, its
  // first second, the third left out.
  writeFile(at("assignments/rubber-band.txt"),
            "001.  Part D\n\n"
            "Report your results, and sketch a graph of water depth vs. rubber band length.\n\n"
            "Plug the tube in your bottle and suspend the bottle from a rubber band using paper "
            "clips.  Measure the length of the rubber band when water depth is 0 cm, 4 cm, 8 cm,  "
            "12 cm and 16 cm.\n");
  std::ostringstream out, err;
  ASSERT_EQ(exportCsv({at("course.sqlite"), CsvShape::long_, std::nullopt, {at("assignments")}},
                      out, err),
            0);
  std::vector<std::string> numbered;
  std::istringstream rows(out.str());
  for (std::string row; std::getline(rows, row);) {
    if (row.starts_with("Ann Lee,") || row.starts_with("Bo Chen,")) {
      numbered.push_back(row.substr(0, row.find(',', row.find(',', row.find("001,") + 4) + 1)));
    }
  }
  // Bo's questions keep the numbers of their marker lines.
  EXPECT_EQ(
      numbered,
      (std::vector<std::string>{
          "Ann Lee,AL,001,2,response", "Ann Lee,AL,001,1,response", "Ann Lee,AL,001,1,note",
          "Ann Lee,AL,001,2,response", "Ann Lee,AL,001,,response", "Ann Lee,AL,001,,note",
          "Bo Chen,BC,001,1,response", "Bo Chen,BC,001,2,response", "Bo Chen,BC,001,2,note"}));
}

TEST_F(CourseTest, AnAssignmentIsChosenAsTheStudentsProgramPaddedIt) {
  ASSERT_EQ(collectInto("course.sqlite", {classFiles.folder()}).status, 0);
  const auto exportedFor = [&](std::optional<std::string> assignment) {
    std::ostringstream out, err;
    EXPECT_EQ(exportCsv({at("course.sqlite"), CsvShape::long_, assignment, {}}, out, err), 0);
    return out.str();
  };
  const std::string all = exportedFor(std::nullopt);
  for (const char* typed : {"1", "01", "001"}) EXPECT_EQ(exportedFor(typed), all) << typed;
  // "1.0" and "a" stay as typed and as padded ("1.0", "00a"): no run header holds them.
  for (const char* typed : {"1.0", "a", "0001"}) {
    const std::string only = exportedFor(typed);
    EXPECT_EQ(std::count(only.begin(), only.end(), '\n'), 1) << typed << ":\n" << only;
  }
}

std::string archiveOf(const std::vector<std::pair<std::string, std::string>>& members, bool zip) {
  std::string bytes(4 << 20, '\0');
  std::size_t used = 0;
  archive* writer = archive_write_new();
  if (zip) {
    archive_write_set_format_zip(writer);
  } else {
    archive_write_set_format_pax_restricted(writer);
    archive_write_add_filter_gzip(writer);
  }
  archive_write_open_memory(writer, bytes.data(), bytes.size(), &used);
  for (const auto& [name, content] : members) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, name.c_str());
    archive_entry_set_size(entry, static_cast<la_int64_t>(content.size()));
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_write_header(writer, entry);
    archive_write_data(writer, content.data(), content.size());
    archive_entry_free(entry);
  }
  archive_write_close(writer);
  archive_write_free(writer);
  bytes.resize(used);
  return bytes;
}

TEST_F(CourseTest, ReadsZipAndTarGzArchivesAlike) {
  std::vector<std::pair<std::string, std::string>> members;
  for (const auto& entry : fs::directory_iterator(classFiles.folder())) {
    const std::string name = entry.path().filename().string();
    members.emplace_back("hand-ins/" + name, classFiles.bytes(name));
  }
  members.emplace_back("__MACOSX/hand-ins/._send_1207Bo_Chen.txt", "\0\x05\x16\x07 metadata");
  writeFile(at("class.zip"), archiveOf(members, true));
  // The .tar.gz holds the files in the opposite order.
  std::reverse(members.begin(), members.end());
  writeFile(at("class.tar.gz"), archiveOf(members, false));

  const Outcome zip = collectInto("zip.sqlite", {at("class.zip")});
  const Outcome tar = collectInto("tar.sqlite", {at("class.tar.gz")});
  EXPECT_EQ(zip.status, 0) << zip.err;
  EXPECT_EQ(tar.status, 0) << tar.err;
  EXPECT_EQ(zip.err + tar.err, "");
  EXPECT_EQ(exported("zip.sqlite"), testing::fixtureBytes("course/class_long.csv"));
  EXPECT_EQ(exported("tar.sqlite"), testing::fixtureBytes("course/class_long.csv"));
}

// Bo's files with a block torn off at the end of one, a damaged block in the other, and a file
// that is no record file at all.
TEST_F(CourseTest, ReportsTornAndDamagedBlocksAndForeignFilesWithTheirLines) {
  std::string send = classFiles.bytes("send_1207Bo_Chen.txt");
  send.resize(send.find("14.3 cm") + 4);
  writeFile(at("bad/send_1207Bo_Chen.txt"), send);
  std::string master = classFiles.bytes("masterFile_Bo_Chen.txt");
  master.erase(master.find("RESPONSE -->  \r\n"), 16);
  writeFile(at("bad/masterFile_Bo_Chen.txt"), master);
  writeFile(at("bad/essay.txt"), "My essay about rubber bands.\r\n");

  const Outcome outcome = collectInto("course.sqlite", {at("bad")});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, at("bad/essay.txt") + ":1: error: not a labdesk record file\n" +
                             at("bad/masterFile_Bo_Chen.txt") +
                             ":7: error: damaged block: no \"RESPONSE -->\" line\n" +
                             at("bad/send_1207Bo_Chen.txt") +
                             ":14: error: torn block: the file ends before its closing line\n");
  // What was readable is in: the first response from the send file, the second and the note from
  // the master file.
  const std::string csv = exported("course.sqlite");
  EXPECT_NE(csv.find(",9.5 cm\r\n"), std::string::npos) << csv;
  EXPECT_NE(csv.find(",14.3 cm\r\n"), std::string::npos) << csv;
  EXPECT_NE(csv.find(",Band was new.\r\n"), std::string::npos) << csv;
}

TEST_F(CourseTest, ReportsRosterStudentsWithNothingCollected) {
  struct Case {
    const char* roster;
    std::string warnings;
  };
  const Case cases[] = {
      {"Ann Lee\nCy Diaz\n\nbo  chen\n", ":2: warning: nothing collected from Cy Diaz\n"},
      {"id,Name,section\r\n1,Ann Lee,A\r\n2,\"Diaz, Cy\",B\r\n3,Bo Chen,A\r\n",
       ":3: warning: nothing collected from Diaz, Cy\n"},
  };
  int number = 0;
  for (const Case& c : cases) {
    const std::string roster = at("roster" + std::to_string(++number) + ".csv");
    writeFile(roster, c.roster);
    const Outcome outcome = collectInto("course.sqlite", {classFiles.folder()}, roster);
    EXPECT_EQ(outcome.status, 0) << c.roster;
    EXPECT_EQ(outcome.err, roster + c.warnings);
  }
  writeFile(at("no-names.csv"), "id,section\r\n1,A\r\n");
  const Outcome outcome = collectInto("course.sqlite", {classFiles.folder()}, at("no-names.csv"));
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, at("no-names.csv") + ":1: error: the roster has no \"name\" column\n");
}

TEST_F(CourseTest, LeavesTheDatabaseAsItWasWhenACollectIsInterrupted) {
  ASSERT_EQ(collectInto("course.sqlite", {classFiles.path("masterFile_Ann_Lee.txt")}).status, 0);
  const std::string before = exported("course.sqlite");
  std::ifstream file(at("course.sqlite"), std::ios::binary);
  const std::string bytesBefore((std::istreambuf_iterator<char>(file)), {});

  const Outcome outcome =
      collectInto("course.sqlite", {classFiles.folder()}, std::nullopt, [](std::size_t stored) {
        if (stored == 3) throw std::runtime_error("the disk is full");
      });
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err,
            "labdesk-course collect: the disk is full; nothing was added to the course record\n");
  EXPECT_EQ(exported("course.sqlite"), before);
  std::ifstream after(at("course.sqlite"), std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), {}), bytesBefore);
}

}  // namespace
}  // namespace labdesk::course
