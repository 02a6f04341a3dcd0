// Collecting a term's send files (10,000 files, about 60 MB) into a new course record, beside the
// floor it cannot go below: the same bytes read and the same rows inserted into the same schema
// with one prepared statement in one transaction.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "course/collect.h"
#include "course/course_store.h"
#include "formats/record_layout.h"
#include "runtime/codec.h"

namespace labdesk {
namespace {

using namespace record;
namespace fs = std::filesystem;

constexpr int kStudents = 500;
constexpr int kDays = 20;  // one send file per student and day
constexpr int kResponsesPerFile = 10;

std::u16string fromAscii(const std::string& text) {
  return std::u16string(text.begin(), text.end());
}

std::u16string numbered(std::u16string_view text, int number) {
  return std::u16string(text) + u" (" + fromAscii(std::to_string(number)) + u")";
}

std::u16string twoDigits(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", value % 100);
  return fromAscii(text);
}

// One student's send file of one day, laid out as the record writers lay it out.
std::string sendFile(int student, int day) {
  const std::u16string name = u"Student " + fromAscii(std::to_string(student));
  const std::u16string date = u"03-" + twoDigits(day + 1) + u"-2027";
  std::u16string file;
  const auto line = [&](std::u16string_view text) {
    file += text;
    file += u"\r\n";
  };
  line(u"vNM\u00e9\u00ff\u00b0hBvz\u00ba\u00ba\u00ba\u00ba\u00ba\u00ba\u00ba\u00ba\u00ba");
  line(std::u16string(kNameLabel.text()) + name);
  line(std::u16string(kAssignmentLabel.text()) + u"001");
  line(u"001.  Part D");
  line(std::u16string(kInitialsLabel.text()) + u"ST");
  line(std::u16string(kDateLabel.text()) + date + u" 14:03:27");
  for (int r = 0; r < kResponsesPerFile; ++r) {
    line(kSeparatorLine.text());
    line(std::u16string(kTimeIndent.text()) + u"14:" + twoDigits(10 + r) + u":05");
    line(
        numbered(u"Plug the tube in your bottle and suspend the bottle from a rubber band using "
                 u"paper clips.  Measure the length of the rubber band when water depth is 0 cm, "
                 u"4 cm, 8 cm,  12 cm and 16 cm.",
                 r % 5 + 1));
    line(kSeparatorLine.text());
    line(kResponseLabel.text());
    line(
        numbered(u"It stretched about 1.2 cm for every 4 cm of water, so the graph of depth "
                 u"against length is close to a straight line \u2013 I think.\r\n"
                 u"The first point is off because the band was still settling; "
                 u"weight = depth \u00d7 0.0098 N per cm, about \u4e2d as expected.",
                 student * 1000 + day * 10 + r));
    line(kClosingLine.text());
  }
  return encodeWindows1252(file);
}

class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
};

struct Entry {
  std::string identity, name, initials, assignment, questionText, kind, date, time, text;
  std::optional<double> questionNumber;
  std::int64_t fileId, line;
};

struct FileRow {
  std::int64_t id;
  std::string content, path, kind, collected;
};

// The floor: every file read whole, then the same rows inserted, one prepared statement a table.
void insertPlainly(const std::vector<std::string>& paths, const std::vector<FileRow>& files,
                   const std::vector<Entry>& entries, const std::string& database) {
  std::size_t bytes = 0;
  std::string content;
  for (const std::string& path : paths) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    ::fstat(fd, &status);
    content.resize(static_cast<std::size_t>(status.st_size));
    bytes += static_cast<std::size_t>(::read(fd, content.data(), content.size()));
    ::close(fd);
  }
  benchmark::DoNotOptimize(bytes);
  course::Database db(database, course::Database::Mode::create);
  course::Transaction transaction(db);
  course::Statement insertFile(
      db, "INSERT INTO files (id, content, path, kind, collected) VALUES (?1, ?2, ?3, ?4, ?5)");
  for (const FileRow& f : files) {
    insertFile.bind(1, f.id).bindBlob(2, f.content).bind(3, f.path).bind(4, f.kind);
    insertFile.bind(5, f.collected);
    insertFile.step();
    insertFile.reset();
  }
  course::Statement insert(db,
                           "INSERT INTO entries (identity, name, initials, assignment, "
                           "question_number, question_text, kind, date, time, text, file_id, line) "
                           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
  for (const Entry& e : entries) {
    insert.bindBlob(1, e.identity).bind(2, e.name).bind(3, e.initials).bind(4, e.assignment);
    insert.bind(5, e.questionNumber).bind(6, e.questionText).bind(7, e.kind).bind(8, e.date);
    insert.bind(9, e.time).bind(10, e.text).bind(11, e.fileId).bind(12, e.line);
    insert.step();
    insert.reset();
  }
  transaction.commit();
}

std::vector<FileRow> filesOf(const std::string& database) {
  course::Database db(database, course::Database::Mode::readOnly);
  course::Statement query(db, "SELECT id, content, path, kind, collected FROM files");
  std::vector<FileRow> files;
  while (query.step()) {
    files.push_back({query.integer(0), query.text(1), query.text(2), query.text(3), query.text(4)});
  }
  return files;
}

std::vector<Entry> entriesOf(const std::string& database) {
  course::Database db(database, course::Database::Mode::readOnly);
  course::Statement query(db,
                          "SELECT identity, name, initials, assignment, question_number, "
                          "question_text, kind, date, time, text, file_id, line FROM entries");
  std::vector<Entry> entries;
  while (query.step()) {
    Entry e;
    e.identity = query.text(0);
    e.name = query.text(1);
    e.initials = query.text(2);
    e.assignment = query.text(3);
    if (!query.isNull(4)) e.questionNumber = query.real(4);
    e.questionText = query.text(5);
    e.kind = query.text(6);
    e.date = query.text(7);
    e.time = query.text(8);
    e.text = query.text(9);
    e.fileId = query.integer(10);
    e.line = query.integer(11);
    entries.push_back(std::move(e));
  }
  return entries;
}

void BM_CollectSendFiles(benchmark::State& state) {
  bench::TemporaryRoot root;
  const std::string folder = root.path() + "/hand-ins";
  fs::create_directories(folder);
  std::vector<std::string> paths;
  std::uintmax_t total = 0;
  for (int student = 1; student <= kStudents; ++student) {
    for (int day = 0; day < kDays; ++day) {
      const std::string bytes = sendFile(student, day);
      const std::string path = folder + "/send_03" + std::to_string(10 + day) + "Student_" +
                               std::to_string(student) + ".txt";
      std::ofstream(path, std::ios::binary)
          .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      paths.push_back(path);
      total += bytes.size();
    }
  }
  NullBuffer nothing;
  std::ostream quiet(&nothing);
  const std::string database = root.path() + "/course.sqlite";
  const std::string floorDatabase = root.path() + "/floor.sqlite";

  bench::AgainstFloor timing;
  double wall = 0;
  double floorWall = 0;
  std::vector<FileRow> files;
  std::vector<Entry> entries;
  for (auto _ : state) {
    fs::remove(database);
    fs::remove(floorDatabase);
    const bench::Clock::time_point start = bench::Clock::now();
    const double cpuStart = bench::cpuSeconds();
    const int status = course::collect({database, std::nullopt, {folder}, false, {}}, quiet, quiet);
    const double seconds = bench::secondsSince(start);
    const double cpu = bench::cpuSeconds() - cpuStart;
    if (status != 0) state.SkipWithError("the collect reported problems");
    if (entries.empty()) {
      files = filesOf(database);
      entries = entriesOf(database);
    }
    const bench::Clock::time_point floorStart = bench::Clock::now();
    const double floorCpuStart = bench::cpuSeconds();
    insertPlainly(paths, files, entries, floorDatabase);
    const double floorSeconds = bench::secondsSince(floorStart);
    const double floorCpu = bench::cpuSeconds() - floorCpuStart;
    // The machine is shared: the time and the ratio are taken on processor time, which other
    // work on it does not stretch; the elapsed times are reported beside them.
    timing.add(state, cpu, floorCpu);
    wall += seconds;
    floorWall += floorSeconds;
  }
  state.counters["files"] = static_cast<double>(paths.size());
  state.counters["MB"] = static_cast<double>(total) / 1e6;
  state.counters["rows"] = static_cast<double>(entries.size());
  timing.report(state);
  state.counters["cpu_floor_ms"] = state.counters["floor_ms"];
  state.counters.erase("floor_ms");
  state.counters["wall_ms"] = wall * 1e3 / static_cast<double>(state.iterations());
  state.counters["wall_floor_ms"] = floorWall * 1e3 / static_cast<double>(state.iterations());
  state.counters["wall_ratio"] = wall / floorWall;
}
BENCHMARK(BM_CollectSendFiles)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace labdesk

int main(int argc, char** argv) {
  return labdesk::bench::runBenchmarks(argc, argv, false);
}
