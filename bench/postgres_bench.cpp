// A department's course record on PostgreSQL, on a throw-away server of the benchmark's own:
// 10,000 send files collected, beside the floor of the same files read and the same rows put in
// with COPY; the long and wide tables exported, beside COPY ... TO of the same rows in the same
// order; four collects at once, beside one collect of the same files; and the same collect into
// SQLite, for the difference between the stores on one machine.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <libpq-fe.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "course/collect.h"
#include "course/course_store.h"
#include "course/export.h"
#include "course/postgres_server.h"

namespace labdesk {
namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 10'000;

class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
};

// The send files of a term, made from one the record writers wrote, with its student renamed.
std::vector<std::string> writeSendFiles(const std::string& folder, const std::string& pattern,
                                        int count) {
  fs::create_directories(folder);
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) {
    const int student = i / 20 + 1;
    const int day = i % 20;
    std::string bytes = pattern;
    const std::string who = "Student " + std::to_string(student);
    for (std::size_t at = bytes.find("Ann Lee"); at != std::string::npos;
         at = bytes.find("Ann Lee", at)) {
      bytes.replace(at, 7, who);
    }
    const std::string date = "03-" + std::string(day < 9 ? "0" : "") + std::to_string(day + 1);
    for (std::size_t at = bytes.find("12-07"); at != std::string::npos;
         at = bytes.find("12-07", at)) {
      bytes.replace(at, 5, date);
    }
    const std::string path = folder + "/send_03" + std::to_string(10 + day) + "Student_" +
                             std::to_string(student) + ".txt";
    std::ofstream(path, std::ios::binary) << bytes;
    paths.push_back(path);
  }
  return paths;
}

double timed(const std::function<void()>& work) {
  const bench::Clock::time_point start = bench::Clock::now();
  work();
  return bench::secondsSince(start);
}

int collectInto(const std::string& db, const std::vector<std::string>& paths) {
  NullBuffer nothing;
  std::ostream quiet(&nothing);
  course::CollectRequest request;
  request.database = db;
  request.paths = paths;
  return course::collect(request, quiet, quiet);
}

// A connection of the benchmark's own, for what the floors do with libpq alone.
class Plain {
 public:
  explicit Plain(const std::string& uri) : connection_(PQconnectdb(uri.c_str())) {}
  ~Plain() { PQfinish(connection_); }
  void exec(const std::string& sql) { PQclear(PQexec(connection_, sql.c_str())); }
  // Everything COPY ... TO STDOUT writes.
  std::string copyOut(const std::string& sql) {
    PQclear(PQexec(connection_, sql.c_str()));
    std::string out;
    char* buffer = nullptr;
    for (int got; (got = PQgetCopyData(connection_, &buffer, 0)) > 0;) {
      out.append(buffer, static_cast<std::size_t>(got));
      PQfreemem(buffer);
    }
    for (PGresult* result; (result = PQgetResult(connection_)) != nullptr;) PQclear(result);
    return out;
  }
  void copyIn(const std::string& sql, const std::string& data) {
    PQclear(PQexec(connection_, sql.c_str()));
    PQputCopyData(connection_, data.data(), static_cast<int>(data.size()));
    PQputCopyEnd(connection_, nullptr);
    for (PGresult* result; (result = PQgetResult(connection_)) != nullptr;) PQclear(result);
  }

 private:
  PGconn* connection_;
};

std::string contentOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

constexpr const char* kLongQuery =
    "SELECT e.name, coalesce(e.initials, ''), coalesce(e.assignment, ''), e.marked_question, "
    "e.kind, coalesce(e.date, ''), e.time, e.question_text, e.text FROM entries e "
    "ORDER BY e.name, e.date, e.time, e.file_id, e.line";

void BM_PostgresCourse(benchmark::State& state) {
  testing::PostgresServer server;
  bench::TemporaryRoot root;
  const std::string pattern =
      contentOf(std::string(LABDESK_FIXTURES) + "/session/send_1207Ann_Lee.txt");
  const std::vector<std::string> paths = writeSendFiles(root.path() + "/hand-ins", pattern, kFiles);
  NullBuffer nothing;
  std::ostream quiet(&nothing);
  for (auto _ : state) {
    const std::string db = server.createDatabase("course");
    double collect = 0;
    collect = timed([&] {
      if (collectInto(db, paths) != 0) state.SkipWithError("the collect failed");
    });

    // The floor of collect: the same files read, the same rows put in with COPY.
    Plain plain(db);
    std::vector<std::pair<std::string, std::string>> tables;
    for (const char* table : {"files", "entries", "copies"}) {
      tables.emplace_back(table, plain.copyOut(std::string("COPY ") + table + " TO STDOUT"));
    }
    const std::string floorDb = server.createDatabase("floor");
    { course::Database made(floorDb, course::Database::Mode::create); }
    Plain floor(floorDb);
    const double collectFloor = timed([&] {
      std::size_t bytes = 0;
      for (const std::string& path : paths) bytes += contentOf(path).size();
      benchmark::DoNotOptimize(bytes);
      floor.exec("BEGIN");
      for (const auto& [table, rows] : tables) floor.copyIn("COPY " + table + " FROM STDIN", rows);
      floor.exec("COMMIT");
    });

    // Export: the long and the wide table, beside COPY ... TO of the rows they read, in order.
    std::ofstream devNull("/dev/null", std::ios::binary);
    double exportLong = timed([&] {
      course::ExportRequest request;
      request.database = db;
      course::exportCsv(request, devNull, quiet);
    });
    double exportWide = timed([&] {
      course::ExportRequest request;
      request.database = db;
      request.shape = course::CsvShape::wide;
      course::exportCsv(request, devNull, quiet);
    });
    const double exportFloor = timed([&] {
      benchmark::DoNotOptimize(
          plain.copyOut(std::string("COPY (") + kLongQuery + ") TO STDOUT (FORMAT csv)"));
    });

    // Four collects at once, each a quarter of the files, beside one collect of them all.
    const std::string shared = server.createDatabase("shared");
    { course::Database made(shared, course::Database::Mode::create); }
    const double four = timed([&] {
      std::vector<pid_t> children;
      for (int part = 0; part < 4; ++part) {
        const pid_t child = ::fork();
        if (child == 0) {
          std::vector<std::string> quarter(paths.begin() + part * kFiles / 4,
                                           paths.begin() + (part + 1) * kFiles / 4);
          ::_exit(collectInto(shared, quarter));
        }
        children.push_back(child);
      }
      for (const pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
          state.SkipWithError("a collect of four failed");
        }
      }
    });

    const std::string sqlite = root.path() + "/course.sqlite";
    fs::remove(sqlite);
    const double sqliteCollect = timed([&] { collectInto(sqlite, paths); });
    double sqliteExport = timed([&] {
      course::ExportRequest request;
      request.database = sqlite;
      course::exportCsv(request, devNull, quiet);
    });

    state.SetIterationTime(collect);
    state.counters["collect_s"] = collect;
    state.counters["collect_floor_s"] = collectFloor;
    state.counters["collect_ratio"] = collect / collectFloor;
    state.counters["long_s"] = exportLong;
    state.counters["wide_s"] = exportWide;
    state.counters["export_floor_s"] = exportFloor;
    state.counters["long_ratio"] = exportLong / exportFloor;
    state.counters["wide_ratio"] = exportWide / exportFloor;
    state.counters["four_at_once_s"] = four;
    state.counters["four_ratio"] = four / collect;
    state.counters["sqlite_collect_s"] = sqliteCollect;
    state.counters["sqlite_long_s"] = sqliteExport;
    state.counters["files"] = static_cast<double>(paths.size());
  }
}
BENCHMARK(BM_PostgresCourse)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->Repetitions(1);

}  // namespace
}  // namespace labdesk

int main(int argc, char** argv) {
  return labdesk::bench::runBenchmarks(argc, argv, false);
}
