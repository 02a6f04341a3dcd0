// labdesk-course collect and export on record files the program itself wrote.
#include "course/collect.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "course/class_files.h"
#include "course/course_store.h"
#include "course/export.h"
#include "course/record_reader.h"
#include "formats/record_layout.h"
#include "runtime/text.h"
#include "support/fixtures.h"

namespace labdesk::course {
namespace {

namespace fs = std::filesystem;

// Creates the parent folders first, so callers can write straight into nested paths such as
// "copies/...". Binary mode keeps CRLF and other bytes exactly as given.
void writeFile(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// What collectInto returns. err holds only what problemLines returns, so a test can compare it
// with "" when nothing went wrong.
struct Outcome {
  int status;
  std::string out;
  std::string err;  // the problem lines, without the closing count
};

// The problem lines of a command's standard error, after checking that its last line counts
// them.
std::string problemLines(const std::string& command, const std::string& err) {
  // Searching back from size-2 skips the newline that ends the count line itself and finds the one
  // before it. For "a: error: x\nlabdesk-course collect: 1 error, 0 warnings\n", start lands at
  // the count line and problems is "a: error: x\n". When the count line is all there is, rfind
  // gives npos and problems is empty.
  const std::size_t last = err.rfind('\n', err.size() >= 2 ? err.size() - 2 : 0);
  const std::size_t start = last == std::string::npos ? 0 : last + 1;
  const std::string problems = err.substr(0, start);
  // A line is counted as an error or a warning when it contains ": error: " or ": warning: ".
  // Escaped member names keep each problem on one line, so a name that holds ": error: " still
  // adds only one.
  std::size_t errors = 0, warnings = 0;
  std::istringstream lines(problems);
  for (std::string line; std::getline(lines, line);) {
    errors += line.find(": error: ") != std::string::npos ? 1 : 0;
    warnings += line.find(": warning: ") != std::string::npos ? 1 : 0;
  }
  // The count line uses the singular only for exactly one. Example: one error and two warnings
  // must read "labdesk-course collect: 1 error, 2 warnings\n".
  EXPECT_EQ(err.substr(start), "labdesk-course " + command + ": " + std::to_string(errors) +
                                   (errors == 1 ? " error, " : " errors, ") +
                                   std::to_string(warnings) +
                                   (warnings == 1 ? " warning\n" : " warnings\n"))
      << err;
  return problems;
}

// Each test gets its own temporary folder for databases and hand-ins, so tests share no files.
class CourseTest : public ::testing::Test {
 protected:
  CourseTest() {
    // mkdtemp replaces the XXXXXX in place, so it needs the string's writable buffer. Throwing
    // stops the test before it runs against an empty dir_.
    std::string pattern = (fs::temp_directory_path() / "labdesk-course-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    dir_ = pattern;
  }
  // remove_all can only descend into folders it may read. The hostile-hand-ins test therefore
  // restores permissions before this runs.
  ~CourseTest() override { fs::remove_all(dir_); }

  // Every input file and database in a test is named relative to the temporary folder through
  // this.
  std::string at(const std::string& name) const { return (dir_ / name).string(); }

  // Runs collect with output captured. It checks the closing count line and returns only the
  // problem lines above it.
  Outcome collectInto(const std::string& db, std::vector<std::string> paths,
                      std::optional<std::string> roster = {},
                      std::function<void(std::size_t)> afterFileStored = {}) {
    // The fields go in order: database path, optional roster, the paths to collect, a flag that is
    // false in every call here, and a callback run after each stored file.
    CollectRequest request{at(db), std::move(roster), std::move(paths), false,
                           std::move(afterFileStored)};
    std::ostringstream out, err;
    const int status = collect(request, out, err);
    return {status, out.str(), problemLines("collect", err.str())};
  }

  // Exports every assignment. The call must exit 0 with no problem lines, so any export warning
  // fails the calling test.
  std::string exported(const std::string& db, CsvShape shape = CsvShape::long_) {
    std::ostringstream out, err;
    EXPECT_EQ(exportCsv({at(db), shape, std::nullopt, {}}, out, err), 0) << err.str();
    EXPECT_EQ(problemLines("export", err.str()), "");
    return out.str();
  }

  // Built fresh for each test by its constructor, so every test starts from the same runs' record
  // files.
  testing::ClassFiles classFiles;
  fs::path dir_;
};

// 6 new responses and 3 new notes are 9 distinct blocks; the other 12 are copies of them in other
// files.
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
  // The database sits inside the folder being collected, under the same path the collect writes
  // to.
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

// A notes file has no run header, so its student comes from the file name. Collecting it first,
// then again among the others, shows those blocks merge with the copies that do carry headers.
TEST_F(CourseTest, CountsEveryCopyOfABlockOnce) {
  // Each file on its own collect, a renamed second copy of a send file, and the notes files
  // first, before the copies that carry the run headers.
  const std::vector<std::string> steps = {"notes_Ann_Lee.txt",     "notes_Bo_Chen.txt",
                                          "send_1207Ann_Lee.txt",  "masterFile_Ann_Lee.txt",
                                          "send_1208Ann_Lee.txt",  "send_1207Bo_Chen.txt",
                                          "masterFile_Bo_Chen.txt"};
  const Outcome notesAlone = collectInto("course.sqlite", {classFiles.path(steps[0])});
  EXPECT_EQ(notesAlone.status, 0);
  // Two notes: one from each of the first student's runs.
  EXPECT_EQ(notesAlone.err, classFiles.path(steps[0]) +
                                ":1: warning: 2 note(s) found only in this file; their student, "
                                "\"Ann Lee\", is taken from the file name\n");
  // steps[0] is collected a second time here.
  for (const std::string& name : steps) {
    EXPECT_EQ(collectInto("course.sqlite", {classFiles.path(name)}).status, 0) << name;
  }
  // The name has no send_ prefix and adds an apostrophe and a copy suffix, so the blocks can only
  // be matched by content.
  writeFile(at("copies/Ann's send file (1).txt"), classFiles.bytes("send_1207Ann_Lee.txt"));
  // The renamed copy must add nothing, and the export must still match the fixture byte for byte.
  const Outcome copy = collectInto("course.sqlite", {at("copies")});
  EXPECT_NE(copy.out.find(": 0 new responses, 0 new notes"), std::string::npos) << copy.out;
  EXPECT_EQ(exported("course.sqlite"), testing::fixtureBytes("course/class_long.csv"));
}

// Numbering follows the bank file in the assignments folder, not the order in the record files.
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
  ExportRequest request{at("course.sqlite"), CsvShape::long_, std::nullopt, {}};
  // Points the export at the folder of bank files that replaces the built-in bank.
  request.banks.bank = at("assignments");
  ASSERT_EQ(exportCsv(request, out, err), 0);
  std::vector<std::string> numbered;
  std::istringstream rows(out.str());
  for (std::string row; std::getline(rows, row);) {
    if (row.starts_with("Ann Lee,") || row.starts_with("Bo Chen,")) {
      // This keeps the row up to the comma after its kind column. For "Ann
      // Lee,AL,001,2,response,...", find("001,") is 11, the next comma is at 16 and the one after
      // it at 25, leaving "Ann Lee,AL,001,2,response". For ",," the first search finds the comma
      // at 15 itself, so the number is empty.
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

// Every run in the class files is assignment 001.
TEST_F(CourseTest, AnAssignmentIsChosenAsTheStudentsProgramPaddedIt) {
  ASSERT_EQ(collectInto("course.sqlite", {classFiles.folder()}).status, 0);
  const auto exportedFor = [&](std::optional<std::string> assignment) {
    std::ostringstream out, err;
    EXPECT_EQ(exportCsv({at("course.sqlite"), CsvShape::long_, assignment, {}}, out, err), 0);
    return out.str();
  };
  const std::string all = exportedFor(std::nullopt);
  // Each of these typed forms pads to 001 and matches every row, so it equals the unfiltered
  // export.
  for (const char* typed : {"1", "01", "001"}) EXPECT_EQ(exportedFor(typed), all) << typed;
  // "1.0" and "a" stay as typed and as padded ("1.0", "00a"): no run header holds them.
  for (const char* typed : {"1.0", "a", "0001"}) {
    const std::string only = exportedFor(typed);
    EXPECT_EQ(std::count(only.begin(), only.end(), '\n'), 1) << typed << ":\n" << only;
  }
}

enum class Packing { zip, tar, tarGz };

using Members = std::vector<std::pair<std::string, std::string>>;

// Writes into a fixed 4 << 20 = 4,194,304-byte buffer. archive_write_open_memory records how much
// was used, and the string is cut to that length.
std::string archiveOf(const Members& members, Packing packing) {
  std::string bytes(4 << 20, '\0');
  std::size_t used = 0;
  archive* writer = archive_write_new();
  if (packing == Packing::zip) {
    archive_write_set_format_zip(writer);
  } else {
    // Plain tar: 512-byte headers, each followed by data padded to 512. The damaged-header case
    // below depends on this layout.
    archive_write_set_format_pax_restricted(writer);
    if (packing == Packing::tarGz) archive_write_add_filter_gzip(writer);
  }
  archive_write_open_memory(writer, bytes.data(), bytes.size(), &used);
  for (const auto& [name, content] : members) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, name.c_str());
    archive_entry_set_size(entry, static_cast<la_int64_t>(content.size()));
    // Each member is a regular file with mode 0644 and no other metadata set.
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

// Same members in opposite order, in two formats, into two separate databases. Identical exports
// show the reading order does not change what is stored.
TEST_F(CourseTest, ReadsZipAndTarGzArchivesAlike) {
  Members members;
  for (const auto& entry : fs::directory_iterator(classFiles.folder())) {
    const std::string name = entry.path().filename().string();
    members.emplace_back("hand-ins/" + name, classFiles.bytes(name));
  }
  // A __MACOSX metadata member must pass without any problem line, since both err strings must be
  // empty.
  members.emplace_back("__MACOSX/hand-ins/._send_1207Bo_Chen.txt", "\0\x05\x16\x07 metadata");
  writeFile(at("class.zip"), archiveOf(members, Packing::zip));
  // The .tar.gz holds the files in the opposite order.
  std::reverse(members.begin(), members.end());
  writeFile(at("class.tar.gz"), archiveOf(members, Packing::tarGz));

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
  // "14.3 cm" is 7 characters; keeping find + 4 cuts the file just after "14.3". The last block
  // loses its closing line, but the master file still holds the full response.
  std::string send = classFiles.bytes("send_1207Bo_Chen.txt");
  send.resize(send.find("14.3 cm") + 4);
  writeFile(at("bad/send_1207Bo_Chen.txt"), send);
  std::string master = classFiles.bytes("masterFile_Bo_Chen.txt");
  // 16 is the length of "RESPONSE -->  \r\n", so the first block of the master file loses exactly
  // its response label line.
  master.erase(master.find("RESPONSE -->  \r\n"), 16);
  writeFile(at("bad/masterFile_Bo_Chen.txt"), master);
  writeFile(at("bad/essay.txt"), "My essay about rubber bands.\r\n");

  const Outcome outcome = collectInto("course.sqlite", {at("bad")});
  EXPECT_EQ(outcome.status, 1);
  // The run's date was given as 12-07-2026 and is reported as 2026-12-07.
  const std::string run = "Bo Chen's run of assignment 001 on 2026-12-07 15:00:00";
  // Errors come first, in path order (essay, masterFile, send), then the warnings about copies
  // that disagree.
  EXPECT_EQ(outcome.err,
            at("bad/essay.txt") + ":1: error: not a labdesk record file\n" +
                at("bad/masterFile_Bo_Chen.txt") +
                ":7: error: damaged block: no \"RESPONSE -->\" line\n" +
                at("bad/send_1207Bo_Chen.txt") +
                ":14: error: torn block: the file ends before its closing line\n" +
                // The damage also shows as copies that disagree.
                at("bad/send_1207Bo_Chen.txt") +
                ":7: warning: this response to \"`q001 How long is the band with the "
                "bottle empty?\" in " +
                run + " is not in the master file " + at("bad/masterFile_Bo_Chen.txt") + "\n" +
                at("bad/masterFile_Bo_Chen.txt") +
                ":16: warning: this response to \"`q002 How long is it with 16 cm of "
                "water?\" in " +
                run + " is missing from the send file " + at("bad/send_1207Bo_Chen.txt") + "\n" +
                at("bad/masterFile_Bo_Chen.txt") +
                ":26: warning: this note to \"`q002 How long is it with 16 cm of "
                "water?\" in " +
                run + " is missing from the send file " + at("bad/send_1207Bo_Chen.txt") + "\n");
  // What was readable is in: the first response from the send file, the second and the note from
  // the master file.
  const std::string csv = exported("course.sqlite");
  // Each value sits at the end of its row, so finding it before "\r\n" confirms it was stored
  // whole.
  EXPECT_NE(csv.find(",9.5 cm\r\n"), std::string::npos) << csv;
  EXPECT_NE(csv.find(",14.3 cm\r\n"), std::string::npos) << csv;
  EXPECT_NE(csv.find(",Band was new.\r\n"), std::string::npos) << csv;
}

// Both rosters run against the same database. The second collect adds nothing, but the roster is
// still checked.
TEST_F(CourseTest, ReportsRosterStudentsWithNothingCollected) {
  struct Case {
    const char* roster;
    std::string warnings;
  };
  // The plain list is matched despite case and doubled blanks ("bo  chen"), and its blank line is
  // skipped. In the CSV roster, the "Name" column is found and the quoted "Diaz, Cy" is reported
  // on its own line, 3.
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

// Compares the raw file bytes as well as the export, so any write that left the file changed is
// caught.
TEST_F(CourseTest, LeavesTheDatabaseAsItWasWhenACollectIsInterrupted) {
  ASSERT_EQ(collectInto("course.sqlite", {classFiles.path("masterFile_Ann_Lee.txt")}).status, 0);
  const std::string before = exported("course.sqlite");
  std::ifstream file(at("course.sqlite"), std::ios::binary);
  const std::string bytesBefore((std::istreambuf_iterator<char>(file)), {});

  const Outcome outcome =
      collectInto("course.sqlite", {classFiles.folder()}, std::nullopt, [](std::size_t stored) {
        // The callback gets the number of files stored so far. Throwing at the third leaves
        // earlier files of this collect stored before the failure. The exception's text opens the
        // reported error.
        if (stored == 3) throw std::runtime_error("the disk is full");
      });
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, at("course.sqlite") +
                             ": error: the disk is full; nothing was added to the course record\n");
  EXPECT_EQ(exported("course.sqlite"), before);
  std::ifstream after(at("course.sqlite"), std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), {}), bytesBefore);
}

// Root reads what permissions forbid; with that power set aside while a collect runs, an
// unreadable folder is as unreadable to the tests as to an instructor's account.
class WithoutReadingEverything {
 public:
  // A version-3 header with pid 0 reads and sets the calling thread's capabilities in two 32-bit
  // words. If capget fails, nothing changes and the destructor does nothing.
  WithoutReadingEverything() {
    if (syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    // Both capabilities are numbered below 32, so they live in the first word. Only the effective
    // set is cleared. The permitted set keeps them, which lets the destructor raise them again.
    reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    dropped_ = syscall(SYS_capset, &header_, reduced) == 0;
  }
  ~WithoutReadingEverything() {
    if (dropped_) syscall(SYS_capset, &header_, saved_);
  }
  WithoutReadingEverything(const WithoutReadingEverything&) = delete;
  WithoutReadingEverything& operator=(const WithoutReadingEverything&) = delete;

 private:
  // pid 0 in the header means only the thread that calls collect loses the capabilities.
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
  bool dropped_ = false;
};

// Opens the writing end of a FIFO when a collect has not ended long after it began, so that a
// collect that waits on it ends and fails its checks instead of hanging the tests.
class FifoHangBreaker {
 public:
  // thread_ is declared last, so mutex_, ended_ and done_ exist before the thread starts and uses
  // them. If the collect ends within 20 seconds, the predicate is true and the thread returns
  // without touching the FIFO.
  explicit FifoHangBreaker(std::string path)
      : thread_([this, path = std::move(path)] {
          std::unique_lock lock(mutex_);
          if (ended_.wait_for(lock, std::chrono::seconds(20), [this] { return done_; })) return;
          // Opening the write end releases a reader blocked in open. Its close then gives that
          // reader end of file. O_NONBLOCK keeps this open from waiting too when no reader is
          // there.
          const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
          if (fd >= 0) ::close(fd);
        }) {}
  // done_ is set under the lock, and wait_for checks it through its predicate, so a notify sent
  // before the thread waits is not lost.
  ~FifoHangBreaker() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    ended_.notify_one();
    thread_.join();
  }
  FifoHangBreaker(const FifoHangBreaker&) = delete;
  FifoHangBreaker& operator=(const FifoHangBreaker&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  std::thread thread_;
};

// The search resumes after the inserted text, so a replacement that contains "{}" is not replaced
// again.
std::string replacedAll(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// What a case gives collect, in its own folder.
struct Given {
  // Paths given to collect, an optional roster path, and size limits that cases raise or lower
  // from their defaults.
  std::vector<std::string> paths;
  std::optional<std::string> roster = std::nullopt;
  SourceLimits limits{};
};

// Each case: hand-ins an attacker made, what collect must report (exactly; "{}" is the case's
// folder) and what it must store, as "name: blocks" for each student in the course record.
struct HostileCase {
  // err is matched exactly after "{}" becomes the case's folder. stored lists "name: count" in
  // name order; initials is checked only when not empty.
  const char* what;
  std::function<Given(const std::string& folder)> make;
  int status;
  std::string err;
  std::vector<std::string> stored;
  // Where given: every student's initials as stored, "NAME INITIALS".
  std::vector<std::string> initials = {};
};

// Read-only, so checking the result cannot change it. Rows with empty initials are skipped, and
// pairs are sorted by name, then initials.
std::vector<std::string> initialsByStudent(const std::string& database) {
  Database db(database, Database::Mode::readOnly);
  Statement query(db,
                  "SELECT DISTINCT name, initials FROM entries WHERE initials <> '' ORDER BY 1, 2");
  std::vector<std::string> stored;
  while (query.step()) stored.push_back(query.text(0) + " " + query.text(1));
  return stored;
}

// One "name: count" entry per student. A case that stores nothing yields an empty vector.
std::vector<std::string> blocksByStudent(const std::string& database) {
  Database db(database, Database::Mode::readOnly);
  Statement query(db, "SELECT name, count(*) FROM entries GROUP BY name ORDER BY name");
  std::vector<std::string> stored;
  while (query.step()) stored.push_back(query.text(0) + ": " + std::to_string(query.integer(1)));
  return stored;
}

TEST_F(CourseTest, HostileHandInsAreReportedAndTheRestCollected) {
  const std::string annSend = classFiles.bytes("send_1207Ann_Lee.txt");
  const std::string boSend = classFiles.bytes("send_1207Bo_Chen.txt");
  const std::string boMaster = classFiles.bytes("masterFile_Bo_Chen.txt");
  const Members threeFiles = {{"send_1207Ann_Lee.txt", annSend},
                              {"send_1207Bo_Chen.txt", boSend},
                              {"masterFile_Bo_Chen.txt", boMaster}};

  // Eve types into her answer the end of her block and a block of Ann's: a run header in Ann's
  // name, a later date, Ann's first question and an answer.
  const std::string question = parseRecordFile(annSend).entries.at(0).questionLine;
  using namespace record;
  // The forged text closes the block and opens a header built from the same layout constants the
  // record writer uses, so it reads like a real run header.
  const std::u16string forged =
      u"I measured 1.1 cm.\r\n" + std::u16string(kClosingLine.text()) + u"\r\nvNM\r\n" +
      std::u16string(kNameLabel.text()) + u"Ann Lee\r\n" + std::u16string(kAssignmentLabel.text()) +
      u"001\r\n001.  Part D\r\n" + std::u16string(kInitialsLabel.text()) + u"AL\r\n" +
      std::u16string(kDateLabel.text()) + u"12-09-2026 23:59:59\r\n" +
      std::u16string(kSeparatorLine.text()) + u"\r\n" + std::u16string(kTimeIndent.text()) +
      u"23:59:59\r\n" + fromUtf8(question) + u"\r\n" + std::u16string(kSeparatorLine.text()) +
      u"\r\n" + std::u16string(kResponseLabel.text()) + u"\r\nAnn copied this.";
  // Adds this student's master and send files to the class folder. The three-file cases above read
  // only the bytes copied before this run.
  classFiles.run(u"Eve Ray", u"ER", {}, u"12-07-2026", u"16:00:00", [&](cmd_pend_exp& w) {
    classFiles.next(w);
    classFiles.respond(w, u"16:01:00", forged);
  });

  // Writes the bytes under the case folder and returns the path, so a case can both create a file
  // and pass it to collect.
  const auto in = [](const std::string& folder, const std::string& name, std::string_view bytes) {
    writeFile(folder + "/" + name, bytes);
    return folder + "/" + name;
  };
  const HostileCase cases[] = {
      {"a tar packed from inside its folder: every name begins with ./",
       [&](const std::string& folder) {
         Members dotted;
         for (const auto& [name, bytes] : threeFiles) dotted.emplace_back("./" + name, bytes);
         // Every name starts with "./", yet both students' blocks must be stored with no problem
         // line.
         return Given{{in(folder, "class.tar.gz", archiveOf(dotted, Packing::tarGz))}};
       },
       0,
       "",
       {"Ann Lee: 3", "Bo Chen: 3"}},
      {"a zip with ./ names inside a tar",
       [&](const std::string& folder) {
         // A zip nested in a tar, with "./" in several places, must be unpacked and read with no
         // problem line.
         const std::string inner =
             archiveOf({{"./hand-ins/./send_1207Bo_Chen.txt", boSend}}, Packing::zip);
         return Given{{in(folder, "all.tar", archiveOf({{"./bo.zip", inner}}, Packing::tar))}};
       },
       0,
       "",
       {"Bo Chen: 3"}},
      {"members named out of the archive or from its root are left out, and said so",
       [&](const std::string& folder) {
         // In the error lines "!/" separates the archive from the member name, so an absolute
         // member shows as "!//home/...". The member with a plain relative name is still
         // collected.
         return Given{{in(folder, "class.tar",
                          archiveOf({{"../send_1207Ann_Lee.txt", annSend},
                                     {"/home/bo/send_1207Bo_Chen.txt", boSend},
                                     {"hand-ins/masterFile_Bo_Chen.txt", boMaster}},
                                    Packing::tar))}};
       },
       1,
       "{}/class.tar!/../send_1207Ann_Lee.txt: error: left out: its name leads out of the archive "
       "(\"..\")\n"
       "{}/class.tar!//home/bo/send_1207Bo_Chen.txt: error: left out: its name is absolute\n",
       {"Bo Chen: 3"}},
      {"a small zip that unpacks to more than one file may hold",
       [&](const std::string& folder) {
         // 64 << 10 is 65,536, and the member holds 65,537 carriage returns: one byte over the
         // limit. Repeated bytes compress well, so the zip itself stays small.
         Given given{{in(folder, "big.zip",
                         archiveOf({{"big/send_1207Ann_Lee.txt", std::string((64 << 10) + 1, '\r')},
                                    {"send_1207Bo_Chen.txt", boSend}},
                                   Packing::zip))}};
         given.limits.fileBytes = 64 << 10;
         return given;
       },
       1,
       "{}/big.zip!/big/send_1207Ann_Lee.txt: error: larger than 64 KiB, the most one file may "
       "hold (--max-file-size); not collected\n",
       {"Bo Chen: 3"}},
      {"more than a collect may read",
       [&](const std::string& folder) {
         // Folder 1 is read before folder 2. The send file uses up all but 100 bytes of the total,
         // so the master file that follows is refused; the message gives the limit.
         Given given{{folder}};
         in(folder, "1/send_1207Bo_Chen.txt", boSend);
         in(folder, "2/masterFile_Bo_Chen.txt", boMaster);
         given.limits.totalBytes = boSend.size() + 100;
         return given;
       },
       1,
       "{}/2/masterFile_Bo_Chen.txt: error: the collect has read " +
           std::to_string(boSend.size() + 100) +
           " bytes, the most it may (--max-total-size): this file and those after it are not "
           "collected\n",
       {"Bo Chen: 3"}},
      {"a tar whose second header is damaged",
       [&](const std::string& folder) {
         std::string tar = archiveOf(threeFiles, Packing::tar);
         // The first header is 512 bytes, and the first member's data rounds up to a multiple of
         // 512. A 1000-byte send file puts the second header at 512 + 1024 = 1536.
         const std::size_t second = 512 + (annSend.size() + 511) / 512 * 512;
         // The 8-byte checksum field of a tar header starts at offset 148.
         tar.replace(second + 148, 8, "99999999");  // its checksum
         return Given{{in(folder, "class.tar", tar)}};
       },
       1,
       "{}/class.tar: error: damaged archive after send_1207Ann_Lee.txt: Damaged tar archive; read "
       "on from the next member\n",
       {"Ann Lee: 3", "Bo Chen: 3"}},
      {"a .tgz damaged in its compressed stream, where it stops unpacking and where it does not",
       [&](const std::string& folder) {
         Given given;
         // Integer math: for a 1000-byte archive the 16 bytes are overwritten at offsets 900 and
         // 700. The expected output shows the tar reader stopping in only the first.
         for (const int tenth : {9, 7}) {
           std::string tgz = archiveOf(threeFiles, Packing::tarGz);
           tgz.replace(tgz.size() * tenth / 10, 16, 16, '\xff');
           given.paths.push_back(in(folder, "class" + std::to_string(tenth) + ".tgz", tgz));
         }
         return given;
       },
       1,
       "{}/class9.tgz: error: damaged archive after send_1207Bo_Chen.txt: Damaged tar archive; "
       "read "
       "on from the next member\n"
       "{}/class9.tgz: error: damaged archive: incorrect data check; the members read from it may "
       "be damaged too\n"
       "{}/class7.tgz: error: damaged archive: incorrect data check; the members read from it may "
       "be damaged too\n",
       {"Ann Lee: 3", "Bo Chen: 3"}},
      {"a run header for another student typed into an answer",
       [&](const std::string& folder) {
         // Both of the forging student's files carry the forged header: the master file and the
         // renamed send copy.
         for (const char* name : {"masterFile_Ann_Lee.txt", "send_1207Ann_Lee.txt",
                                  "send_1208Ann_Lee.txt", "masterFile_Eve_Ray.txt"}) {
           in(folder, name, classFiles.bytes(name));
         }
         // Eve's send file renamed on the way: its first run header names her.
         in(folder, "hand-in.txt", classFiles.bytes("send_1207Eve_Ray.txt"));
         // The forged blocks stay the forging student's, 2 in all. No pair of that name with the
         // other student's initials is stored.
         return Given{{folder}};
       },
       1,
       "{}/hand-in.txt:14: error: a run header for \"Ann Lee\" in Eve Ray's file: its blocks are "
       "stored as Eve Ray's\n"
       "{}/masterFile_Eve_Ray.txt:17: error: a run header for \"Ann Lee\" in Eve Ray's file: its "
       "blocks are stored as Eve Ray's\n",
       {"Ann Lee: 6", "Eve Ray: 2"},
       // The forged header's initials go with its name: Eve's blocks keep hers.
       {"Ann Lee AL", "Eve Ray ER"}},
      {"a copy's suffix on a notes file names the same student",
       [&](const std::string& folder) {
         // The " (2)" copy suffix is dropped when the student's name is taken from the file name.
         return Given{{in(folder, "notes_Bo_Chen (2).txt", classFiles.bytes("notes_Bo_Chen.txt"))}};
       },
       0,
       "{}/notes_Bo_Chen (2).txt:1: warning: 1 note(s) found only in this file; their student, "
       "\"Bo Chen\", is taken from the file name\n",
       {"Bo Chen: 1"}},
      {"copies' suffixes on files with run headers",
       [&](const std::string& folder) {
         // "-1" and " (1)" suffixes are both recognised. The two files hold the same student's
         // blocks, counted once: 3.
         in(folder, "masterFile_Bo_Chen-1.txt", boMaster);
         in(folder, "send_1207Bo_Chen (1).txt", boSend);
         return Given{{folder}};
       },
       0,
       "",
       {"Bo Chen: 3"}},
      {"a folder that cannot be read",
       [&](const std::string& folder) {
         in(folder, "locked/send_1207Bo_Chen.txt", boSend);
         in(folder, "open/send_1207Ann_Lee.txt", annSend);
         // With no permissions and the read capabilities dropped, this folder cannot be opened.
         // Its sibling is still collected.
         fs::permissions(folder + "/locked", fs::perms::none);
         return Given{{folder}};
       },
       1,
       "{}/locked: error: cannot read the folder: Permission denied\n",
       {"Ann Lee: 3"}},
      {"members named with a line break, escape codes and bytes that are not UTF-8",
       [&](const std::string& folder) {
         // One name holds a line break, an escape code and the text of a problem line, the other a
         // byte that is not UTF-8. Both come out escaped, so each stays one line and is counted
         // once.
         return Given{{in(folder, "names.tar",
                          archiveOf({{"essay\nclass.tar: error: forged\x1b[31m.txt", "My essay."},
                                     {"caf\xff.txt", "Another essay."}},
                                    Packing::tar))}};
       },
       1,
       "{}/names.tar!/essay\\nclass.tar: error: forged\\x1b[31m.txt:1: error: not a labdesk "
       "record file\n"
       "{}/names.tar!/caf\\xff.txt:1: error: not a labdesk record file\n",
       {}},
      {"a folder as the roster",
       [&](const std::string& folder) {
         // An unreadable roster is an error, but collecting goes on without a roster check.
         fs::create_directories(folder + "/roster");
         return Given{{in(folder, "send_1207Bo_Chen.txt", boSend)}, folder + "/roster"};
       },
       1,
       "{}/roster: error: cannot read the roster: it is a folder; no roster is checked\n",
       {"Bo Chen: 3"}},
      {"a FIFO as the roster",
       [&](const std::string& folder) {
         const std::string fifo = folder + "/roster.txt";
         const std::string send = in(folder, "send_1207Bo_Chen.txt", boSend);
         // A FIFO with no writer, given as the roster. The expected output shows it is refused as
         // not a regular file.
         EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
         return Given{{send}, fifo};
       },
       1,
       "{}/roster.txt: error: cannot read the roster: it is not a regular file; no roster is "
       "checked\n",
       {"Bo Chen: 3"}},
  };
  int number = 0;
  for (const HostileCase& c : cases) {
    // Each case has its own folder and database case<N>.sqlite, so nothing stored by one case
    // shows in another.
    const std::string folder = at("case" + std::to_string(++number));
    fs::create_directories(folder);
    Given given = c.make(folder);
    const std::string db = "case" + std::to_string(number) + ".sqlite";
    CollectRequest request{at(db), given.roster, given.paths, false, {}, given.limits};
    std::ostringstream out, err;
    int status = 0;
    {
      // Only a roster can be a FIFO in these cases, so a breaker is made only when a roster is
      // given.
      const std::optional<FifoHangBreaker> breaker =
          given.roster ? std::make_optional<FifoHangBreaker>(*given.roster) : std::nullopt;
      // Declared after the breaker, so it is destroyed first. The capabilities come back before
      // the breaker's thread is joined.
      WithoutReadingEverything asAnInstructor;
      status = collect(request, out, err);
    }
    EXPECT_EQ(status, c.status) << c.what << "\n" << err.str();
    EXPECT_EQ(problemLines("collect", err.str()), replacedAll(c.err, "{}", folder)) << c.what;
    EXPECT_EQ(blocksByStudent(at(db)), c.stored) << c.what;
    if (!c.initials.empty()) {
      EXPECT_EQ(initialsByStudent(at(db)), c.initials) << c.what;
    }
    // Restored after every case so the fixture's remove_all can enter the locked folder. Each
    // entry's permissions are set in the loop body, before the next increment descends into it.
    fs::permissions(folder, fs::perms::owner_all);
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (entry.is_directory()) fs::permissions(entry.path(), fs::perms::owner_all);
    }
  }
}

}  // namespace
}  // namespace labdesk::course
