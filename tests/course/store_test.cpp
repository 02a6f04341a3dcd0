// The course record in either store: the same commands give the same bytes from a SQLite file and
// from a PostgreSQL database, which a throw-away server of the test's own holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "course/class_files.h"
#include "course/course_program.h"
#include "course/postgres_server.h"
#include "course/postgres_store.h"

namespace labdesk::course {
namespace {

namespace fs = std::filesystem;

// One server for every test here, stopped when they have run, whatever their outcome.
testing::PostgresServer* server = nullptr;

class ServerEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { server = new testing::PostgresServer(); }
  void TearDown() override {
    delete server;
    server = nullptr;
  }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ServerEnvironment);

enum class Store { sqlite, postgres };

class EitherStore : public ::testing::TestWithParam<Store>, public testing::CourseProgramTest {
 protected:
  // A new course record of the store under test.
  std::string newRecord(const std::string& name) {
    if (GetParam() == Store::sqlite) return at(name + ".sqlite");
    return server->createDatabase(name + "_" + std::to_string(++databases_));
  }

  testing::ClassFiles classFiles;

 private:
  static inline int databases_ = 0;
};

// What the instructor sees of one class, from collect to report, with the record's own name
// taken out of the lines that name it.
std::vector<std::string> walkThrough(testing::CourseProgramTest& program, const std::string& db,
                                     const std::string& folder, const std::string& report) {
  program.writeFile(program.at("roster.csv"),
                    "name,initials\r\n\"Chen, Bo\",BC\r\nAnn Lee,AL\r\nCy Diaz,CD\r\n");
  std::vector<std::string> seen;
  const auto add = [&](const testing::ProgramRun& ran) {
    std::string out = ran.out;
    for (std::size_t at = out.find(db); at != std::string::npos; at = out.find(db, at)) {
      out.replace(at, db.size(), "DB");
    }
    seen.push_back(std::to_string(ran.status) + "\n" + out + "\n" + ran.err);
  };
  add(program.run({"collect", "--db", db, "--roster", "roster.csv", folder}));
  add(program.run({"collect", "--db", db, folder}));
  add(program.run({"export", "--csv", "long", "--db", db}));
  add(program.run({"export", "--csv", "wide", "--db", db}));
  add(program.run({"export", "--csv", "status", "--db", db}));
  add(program.run({"report", report, "--db", db}));
  if (!fs::is_directory(program.at(report))) return seen;
  for (const auto& entry : fs::directory_iterator(program.at(report))) {
    seen.push_back(entry.path().filename().string() + "\n" +
                   program.contentOf(entry.path().string()));
  }
  std::sort(seen.begin() + std::min<std::ptrdiff_t>(6, std::ssize(seen)), seen.end());
  return seen;
}

TEST_P(EitherStore, TheWalkThroughGivesTheSameBytes) {
  const std::string db = newRecord("walk");
  const std::vector<std::string> seen = walkThrough(*this, db, classFiles.folder(), "report");
  // The SQLite file is the reference: the other store must match it byte for byte.
  const std::vector<std::string> reference =
      walkThrough(*this, at("reference.sqlite"), classFiles.folder(), "reference-report");
  ASSERT_EQ(seen.size(), reference.size()) << seen.back();
  for (std::size_t i = 0; i < seen.size(); ++i) {
    if (i == 5) continue;  // the report's summary names its folder
    EXPECT_EQ(seen[i], reference[i]) << i;
  }
  EXPECT_TRUE(seen[0].starts_with("0\ncollected 7 record files")) << seen[0];
}

INSTANTIATE_TEST_SUITE_P(Stores, EitherStore, ::testing::Values(Store::sqlite, Store::postgres),
                         [](const auto& store) {
                           return store.param == Store::sqlite ? "SQLite" : "PostgreSQL";
                         });

class PostgresFaults : public ::testing::Test, public testing::CourseProgramTest {};

TEST_F(PostgresFaults, EachIsOneLineNamingTheTargetAndNeverThePassword) {
  const std::string missing = server->uri("no_such_course");
  const testing::ProgramRun ran = run({"export", "--csv", "long", "--db", missing});
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.err.find('\n'), ran.err.find("labdesk-course export:") - 1) << ran.err;
  EXPECT_NE(ran.err.find(missing + ": error: cannot connect: "), std::string::npos) << ran.err;
  EXPECT_NE(ran.err.find("database \"no_such_course\" does not exist"), std::string::npos)
      << ran.err;

  // A password in the URI is used, and never shown.
  const std::string withPassword =
      "postgresql://labdesk:secret-word@/no_such_course?host=" + server->folder();
  const testing::ProgramRun secret = run({"export", "--csv", "long", "--db", withPassword});
  EXPECT_EQ(secret.status, 1);
  EXPECT_EQ(secret.err.find("secret-word"), std::string::npos) << secret.err;
  EXPECT_NE(secret.err.find("postgresql://labdesk@/no_such_course"), std::string::npos)
      << secret.err;

  // An empty database is no course record to read.
  const std::string empty = server->createDatabase("empty_course");
  const testing::ProgramRun nothing = run({"export", "--csv", "long", "--db", empty});
  EXPECT_EQ(nothing.status, 1);
  EXPECT_NE(nothing.err.find("holds no course record yet"), std::string::npos) << nothing.err;
}

TEST(PostgresUri, APasswordIsTakenOutWhereverItIs) {
  EXPECT_EQ(withoutPassword("postgresql://ann:pw@db.example.org:5432/course"),
            "postgresql://ann@db.example.org:5432/course");
  EXPECT_EQ(withoutPassword("postgres://db/course?password=pw&sslmode=require"),
            "postgres://db/course?sslmode=require");
  EXPECT_EQ(withoutPassword("postgresql:///course?sslmode=require&password=pw"),
            "postgresql:///course?sslmode=require");
  EXPECT_EQ(withoutPassword("postgresql://db/course"), "postgresql://db/course");
}

}  // namespace
}  // namespace labdesk::course
