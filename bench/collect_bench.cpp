// Collecting a term's send files (10,000 files, about 60 MB) into a new course record, beside the
// floor it cannot go below: the same bytes read and the same rows inserted into the same schema
// with one prepared statement in one transaction. And the peak memory of a collect, whatever it
// is given.
#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.h"
#include "course/collect.h"
#include "course/course_store.h"
#include "course/export.h"
#include "course/report.h"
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

struct CopyRow {
  std::int64_t entryId, fileId, line;
  std::string run;
};

struct FileRow {
  std::int64_t id;
  std::string content, path, kind, collected;
};

// The floor: every file read whole, then the same rows inserted, one prepared statement a table.
void insertPlainly(const std::vector<std::string>& paths, const std::vector<FileRow>& files,
                   const std::vector<Entry>& entries, const std::vector<CopyRow>& copies,
                   const std::string& database) {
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
  course::Statement insertCopy(
      db, "INSERT INTO copies (entry_id, file_id, line, run) VALUES (?1, ?2, ?3, ?4)");
  for (const CopyRow& c : copies) {
    insertCopy.bind(1, c.entryId).bind(2, c.fileId).bind(3, c.line).bind(4, c.run);
    insertCopy.step();
    insertCopy.reset();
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

std::vector<CopyRow> copiesOf(const std::string& database) {
  course::Database db(database, course::Database::Mode::readOnly);
  course::Statement query(db, "SELECT entry_id, file_id, line, run FROM copies");
  std::vector<CopyRow> copies;
  while (query.step()) {
    copies.push_back({query.integer(0), query.integer(1), query.integer(2), query.text(3)});
  }
  return copies;
}

// The send files of `students` students over kDays days in `folder`; returns their paths.
std::vector<std::string> writeSendFiles(const std::string& folder, int students,
                                        std::uintmax_t& total) {
  fs::create_directories(folder);
  std::vector<std::string> paths;
  for (int student = 1; student <= students; ++student) {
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
  return paths;
}

void BM_CollectSendFiles(benchmark::State& state) {
  bench::TemporaryRoot root;
  const std::string folder = root.path() + "/hand-ins";
  std::uintmax_t total = 0;
  const std::vector<std::string> paths = writeSendFiles(folder, kStudents, total);
  NullBuffer nothing;
  std::ostream quiet(&nothing);
  const std::string database = root.path() + "/course.sqlite";
  const std::string floorDatabase = root.path() + "/floor.sqlite";

  bench::AgainstFloor timing;
  double wall = 0;
  double floorWall = 0;
  std::vector<FileRow> files;
  std::vector<Entry> entries;
  std::vector<CopyRow> copies;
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
      copies = copiesOf(database);
    }
    const bench::Clock::time_point floorStart = bench::Clock::now();
    const double floorCpuStart = bench::cpuSeconds();
    insertPlainly(paths, files, entries, copies, floorDatabase);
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

// Peak memory and time of one collect, each in a process of its own so that nothing else's
// peak mixes in, whatever the hand-ins: a small zip that unpacks to 400 MiB of carriage returns,
// a plain file of 100 MB of them (each first within the default limit of a file, then with it
// raised so that they are read whole), 50,000 ordinary send files, and the most one file may
// hold by default spent on one answer (60 MiB of a character past ASCII, which is held whole).
enum MemoryCase : long {
  kZipOfReturns,
  kZipOfReturnsWhole,
  kFileOfReturns,
  kFileOfReturnsWhole,
  kManySendFiles,
  kLargestAnswer
};

constexpr std::uint64_t kRaisedFileLimit = std::uint64_t{1} << 30;

// The process's peak resident memory so far, in kilobytes. Not getrusage's ru_maxrss, which
// keeps the parent's peak through the exec that started the child.
long peakKilobytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return -1;
}

// The child: one collect; prints its peak before and after, its seconds and its status.
int runCollectChild(int argc, char** argv) {
  if (argc < 5) return EXIT_FAILURE;
  course::CollectRequest request;
  request.database = argv[2];
  request.limits.fileBytes = std::stoull(argv[3]);
  for (int i = 4; i < argc; ++i) request.paths.emplace_back(argv[i]);
  NullBuffer nothing;
  std::ostream quiet(&nothing);
  const long before = peakKilobytes();
  const bench::Clock::time_point start = bench::Clock::now();
  const int status = course::collect(request, quiet, quiet);
  const double seconds = bench::secondsSince(start);
  std::printf("%ld %ld %.6f %d\n", before, peakKilobytes(), seconds, status);
  return EXIT_SUCCESS;
}

// A zip holding one member of `bytes` carriage returns, written as it is packed.
void writeZipOfReturns(const std::string& path, std::uint64_t bytes) {
  archive* writer = archive_write_new();
  archive_write_set_format_zip(writer);
  archive_write_open_filename(writer, path.c_str());
  archive_entry* entry = archive_entry_new();
  archive_entry_set_pathname(entry, "hand-ins/send_0310Student_1.txt");
  archive_entry_set_size(entry, static_cast<la_int64_t>(bytes));
  archive_entry_set_filetype(entry, AE_IFREG);
  archive_entry_set_perm(entry, 0644);
  archive_write_header(writer, entry);
  const std::string block(1 << 20, '\r');
  for (std::uint64_t written = 0; written < bytes; written += block.size()) {
    archive_write_data(writer, block.data(),
                       std::min<std::uint64_t>(block.size(), bytes - written));
  }
  archive_entry_free(entry);
  archive_write_close(writer);
  archive_write_free(writer);
}

void BM_CollectPeakMemory(benchmark::State& state) {
  const auto scenario = static_cast<MemoryCase>(state.range(0));
  bench::TemporaryRoot root;
  std::string input;
  std::uintmax_t total = 0;
  switch (scenario) {
    case kZipOfReturns:
    case kZipOfReturnsWhole:
      input = root.path() + "/class.zip";
      writeZipOfReturns(input, std::uint64_t{400} << 20);
      total = std::uint64_t{400} << 20;
      break;
    case kFileOfReturns:
    case kFileOfReturnsWhole:
      input = root.path() + "/send_0310Student_1.txt";
      total = 100'000'000;
      std::ofstream(input, std::ios::binary) << std::string(total, '\r');
      break;
    case kManySendFiles:
      input = root.path() + "/hand-ins";
      writeSendFiles(input, 50'000 / kDays, total);
      break;
    case kLargestAnswer: {
      input = root.path() + "/send_0310Student_1.txt";
      std::string file = sendFile(1, 0);
      const std::string closing = std::string(kClosingLine.bytes()) + "\r\n";
      file.insert(file.size() - closing.size(),
                  std::string(std::size_t{60} << 20, '\xe9') + "\r\n");
      total = file.size();
      std::ofstream(input, std::ios::binary) << file;
      break;
    }
  }
  const bool whole = scenario == kZipOfReturnsWhole || scenario == kFileOfReturnsWhole;
  const std::uint64_t fileLimit = whole ? kRaisedFileLimit : course::SourceLimits{}.fileBytes;
  for (auto _ : state) {
    const std::string database = root.path() + "/course.sqlite";
    fs::remove(database);
    const std::optional<std::string> output =
        bench::outputOfChild({"--collect-child", database, std::to_string(fileLimit), input});
    long before = 0;
    long peak = 0;
    double seconds = 0;
    int status = -1;
    if (!output ||
        std::sscanf(output->c_str(), "%ld %ld %lf %d", &before, &peak, &seconds, &status) != 4) {
      state.SkipWithError("the collect did not run");
      return;
    }
    // The carriage returns are no record file (or too large for one): an error; the send files
    // collect cleanly.
    if ((scenario == kManySendFiles || scenario == kLargestAnswer) != (status == 0)) {
      state.SkipWithError("the collect ended with an unexpected status");
    }
    state.SetIterationTime(seconds);
    state.counters["start_MB"] = static_cast<double>(before) / 1024;
    state.counters["peak_MB"] = static_cast<double>(peak) / 1024;
  }
  state.counters["input_MB"] = static_cast<double>(total) / 1e6;
  state.counters["file_limit_MB"] = static_cast<double>(fileLimit) / (1 << 20);
}
BENCHMARK(BM_CollectPeakMemory)
    ->ArgName("case")
    ->DenseRange(kZipOfReturns, kLargestAnswer)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(1);

// Export and report, each in a child of its own: prints its peak before and after, its seconds
// and its status.
int runExportOrReportChild(int argc, char** argv) {
  if (argc < 4) return EXIT_FAILURE;
  const bool report = std::string_view(argv[1]) == "--report-child";
  const long before = peakKilobytes();
  const bench::Clock::time_point start = bench::Clock::now();
  int status = 0;
  NullBuffer nothing;
  std::ostream quiet(&nothing);
  if (report) {
    course::ReportRequest request;
    request.database = argv[2];
    request.folder = argv[3];
    status = course::writeReport(request, quiet, quiet);
  } else {
    std::ofstream csv(argv[3], std::ios::binary);
    course::ExportRequest request;
    request.database = argv[2];
    status = course::exportCsv(request, csv, quiet);
  }
  const double seconds = bench::secondsSince(start);
  std::printf("%ld %ld %.6f %d\n", before, peakKilobytes(), seconds, status);
  return EXIT_SUCCESS;
}

struct ChildFigures {
  long before = 0;
  long peak = 0;
  double seconds = 0;
  int status = -1;
};

std::optional<ChildFigures> runChild(const std::vector<std::string>& arguments) {
  const std::optional<std::string> output = bench::outputOfChild(arguments);
  ChildFigures figures;
  if (!output || std::sscanf(output->c_str(), "%ld %ld %lf %d", &figures.before, &figures.peak,
                             &figures.seconds, &figures.status) != 4) {
    return std::nullopt;
  }
  return figures;
}

std::string contentOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every row the views read, in the order the long table has them, stepped through plainly.
void queryPlainly(const std::string& database) {
  course::Database db(database, course::Database::Mode::readOnly);
  course::Statement query(db,
                          "SELECT name, initials, assignment, question_text, kind, date, time, "
                          "text FROM entries ORDER BY name, date, time, file_id, line");
  std::size_t bytes = 0;
  while (query.step()) bytes += query.text(7).size() + query.text(3).size();
  benchmark::DoNotOptimize(bytes);
}

void writePlainly(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  constexpr std::size_t kPiece = 256 * 1024;
  for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
    benchmark::DoNotOptimize(::write(fd, bytes.data() + at, std::min(kPiece, bytes.size() - at)));
  }
  ::close(fd);
}

// A large course from hand-in to report: 50,000 send files (2,500 students over 20 days,
// 500,000 responses) collected, exported as the long table and reported. Each runs in a process of
// its own for its peak memory, beside its floor: for collect the same files read and the same
// rows inserted; for export the same query stepped and the same bytes written; for the report the
// same query and the same pages' bytes written as files of their own.
void BM_CourseAtScale(benchmark::State& state) {
  bench::TemporaryRoot root;
  const std::string folder = root.path() + "/hand-ins";
  std::uintmax_t total = 0;
  const std::vector<std::string> paths =
      writeSendFiles(folder, static_cast<int>(state.range(0)) / kDays, total);
  const std::string database = root.path() + "/course.sqlite";
  const std::string csv = root.path() + "/long.csv";
  const std::string report = root.path() + "/report";
  for (auto _ : state) {
    fs::remove(database);
    fs::remove_all(report);
    const auto collected = runChild(
        {"--collect-child", database, std::to_string(course::SourceLimits{}.fileBytes), folder});
    const auto exported = runChild({"--export-child", database, csv});
    const auto reported = runChild({"--report-child", database, report});
    if (!collected || !exported || !reported || collected->status != 0 || exported->status != 0 ||
        reported->status != 0) {
      state.SkipWithError("a child did not run cleanly");
      return;
    }

    const std::string floorDatabase = root.path() + "/floor.sqlite";
    fs::remove(floorDatabase);
    {
      const std::vector<FileRow> files = filesOf(database);
      const std::vector<Entry> entries = entriesOf(database);
      const std::vector<CopyRow> copies = copiesOf(database);
      const bench::Clock::time_point start = bench::Clock::now();
      insertPlainly(paths, files, entries, copies, floorDatabase);
      state.counters["collect_floor_s"] = bench::secondsSince(start);
    }
    const std::string csvBytes = contentOf(csv);
    {
      const bench::Clock::time_point start = bench::Clock::now();
      queryPlainly(database);
      writePlainly(root.path() + "/floor.csv", csvBytes);
      state.counters["export_floor_s"] = bench::secondsSince(start);
    }
    std::vector<std::pair<std::string, std::string>> pages;
    std::uintmax_t reportBytes = 0;
    for (const auto& entry : fs::directory_iterator(report)) {
      pages.emplace_back(entry.path().filename().string(), contentOf(entry.path().string()));
      reportBytes += pages.back().second.size();
    }
    {
      const std::string floorFolder = root.path() + "/floor-report";
      fs::create_directories(floorFolder);
      const bench::Clock::time_point start = bench::Clock::now();
      queryPlainly(database);
      for (const auto& [name, bytes] : pages) writePlainly(floorFolder + "/" + name, bytes);
      state.counters["report_floor_s"] = bench::secondsSince(start);
    }
    state.SetIterationTime(collected->seconds + exported->seconds + reported->seconds);
    const auto figures = [&](const char* what, const ChildFigures& child) {
      const std::string name(what);
      state.counters[name + "_s"] = child.seconds;
      state.counters[name + "_ratio"] = child.seconds / state.counters[name + "_floor_s"];
      state.counters[name + "_peak_MB"] = static_cast<double>(child.peak) / 1024;
    };
    figures("collect", *collected);
    figures("export", *exported);
    figures("report", *reported);
    state.counters["input_MB"] = static_cast<double>(total) / 1e6;
    state.counters["csv_MB"] = static_cast<double>(csvBytes.size()) / 1e6;
    state.counters["report_MB"] = static_cast<double>(reportBytes) / 1e6;
    state.counters["pages"] = static_cast<double>(pages.size());
  }
}
BENCHMARK(BM_CourseAtScale)
    ->ArgName("send_files")
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(50'000)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->Repetitions(1);

}  // namespace
}  // namespace labdesk

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--collect-child") {
    return labdesk::runCollectChild(argc, argv);
  }
  // The hand-ins of the large course alone, to look at one command by hand or under a profiler.
  if (argc == 4 && std::string_view(argv[1]) == "--write-send-files") {
    std::uintmax_t total = 0;
    labdesk::writeSendFiles(argv[2], std::stoi(argv[3]) / labdesk::kDays, total);
    return EXIT_SUCCESS;
  }
  if (argc > 1 && (std::string_view(argv[1]) == "--export-child" ||
                   std::string_view(argv[1]) == "--report-child")) {
    return labdesk::runExportOrReportChild(argc, argv);
  }
  return labdesk::bench::runBenchmarks(argc, argv, false);
}
