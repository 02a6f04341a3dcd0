// The course record in either store: the same commands give the same bytes from a SQLite file and
// from a PostgreSQL database, which a throw-away server of the test's own holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "course/class_files.h"
#include "course/collect.h"
#include "course/course_program.h"
#include "course/marks.h"
#include "course/postgres_store.h"
#include "course/shared_postgres.h"

namespace labdesk::course {
namespace {

namespace fs = std::filesystem;

using testing::Store;

// Each TEST_P runs twice, once per Store value, and storeName turns the value into the SQLite or
// PostgreSQL suffix of the test name.
class EitherStore : public ::testing::TestWithParam<Store>, public testing::CourseProgramTest {
 protected:
  // A new course record of the store under test.
  std::string newRecord(const std::string& name) {
    // A SQLite record is a file in the test's folder. A PostgreSQL record is a fresh database
    // whose name newPostgresDatabase numbers, so repeated names do not collide on the shared
    // server.
    if (GetParam() == Store::sqlite) return at(name + ".sqlite");
    return testing::newPostgresDatabase(name);
  }

  testing::ClassFiles classFiles;
};

// What the instructor sees of one class, from collect to report, with the record's own name
// taken out of the lines that name it.
std::vector<std::string> walkThrough(testing::CourseProgramTest& program, const std::string& db,
                                     const std::string& folder, const std::string& report) {
  // The roster quotes a name that contains a comma and ends its lines in CR LF, so the CSV parsing
  // of both stores is exercised the same way.
  program.writeFile(program.at("roster.csv"),
                    "name,initials\r\n\"Chen, Bo\",BC\r\nAnn Lee,AL\r\nCy Diaz,CD\r\n");
  std::vector<std::string> seen;
  // Every occurrence of db in standard output becomes "DB", so walks against different records can
  // be compared. Standard error is kept unchanged.
  const auto add = [&](const testing::ProgramRun& ran) {
    std::string out = ran.out;
    for (std::size_t at = out.find(db); at != std::string::npos; at = out.find(db, at)) {
      out.replace(at, db.size(), "DB");
    }
    seen.push_back(std::to_string(ran.status) + "\n" + out + "\n" + ran.err);
  };
  // Six commands in a fixed order fill seen[0] to seen[5]. seen[5] is the report's summary, which
  // names its folder.
  add(program.run({"collect", "--db", db, "--roster", "roster.csv", folder}));
  add(program.run({"collect", "--db", db, folder}));
  add(program.run({"export", "--csv", "long", "--db", db}));
  add(program.run({"export", "--csv", "wide", "--db", db}));
  add(program.run({"export", "--csv", "status", "--db", db}));
  add(program.run({"report", report, "--db", db}));
  // Without a report folder, only the six command results come back, and the size check in the
  // caller shows what happened.
  if (!fs::is_directory(program.at(report))) return seen;
  for (const auto& entry : fs::directory_iterator(program.at(report))) {
    seen.push_back(entry.path().filename().string() + "\n" +
                   program.contentOf(entry.path().string()));
  }
  // The pages arrive in directory order, so only the entries from index 6 on are sorted, leaving
  // the command results in their place. std::min keeps the start from passing the end.
  std::sort(seen.begin() + std::min<std::ptrdiff_t>(6, std::ssize(seen)), seen.end());
  return seen;
}

TEST_P(EitherStore, TheWalkThroughGivesTheSameBytes) {
  const std::string db = newRecord("walk");
  // Both walks read the same class folder and share the roster file, but each writes its report to
  // its own folder.
  const std::vector<std::string> seen = walkThrough(*this, db, classFiles.folder(), "report");
  // The SQLite file is the reference: the other store must match it byte for byte.
  const std::vector<std::string> reference =
      walkThrough(*this, at("reference.sqlite"), classFiles.folder(), "reference-report");
  // seen.back() is printed on a size mismatch because it holds the last page, or the report
  // command's own output if no pages were written.
  ASSERT_EQ(seen.size(), reference.size()) << seen.back();
  for (std::size_t i = 0; i < seen.size(); ++i) {
    if (i == 5) continue;  // the report's summary names its folder
    EXPECT_EQ(seen[i], reference[i]) << i;
  }
  // The first collect, run with the roster, must report seven record files.
  EXPECT_TRUE(seen[0].starts_with("0\ncollected 7 record files")) << seen[0];
}

TEST_P(EitherStore, ANulInADamagedFileIsToldAndKeptAsAReplacementCharacter) {
  std::string bytes = classFiles.bytes("send_1207Ann_Lee.txt");
  // The space after "It" is overwritten with a NUL byte. The three-byte constructor is needed
  // because a plain literal would end at the NUL.
  bytes.replace(bytes.find("It stretched"), 3, std::string("It\0", 3));
  writeFile(at("send_1207Ann_Lee.txt"), bytes);
  const std::string db = newRecord("nul");
  const testing::ProgramRun collected = run({"collect", "--db", db, "send_1207Ann_Lee.txt"});
  EXPECT_EQ(collected.status, 0) << collected.err;
  EXPECT_NE(collected.err.find("send_1207Ann_Lee.txt:7: warning: 1 NUL character(s)"),
            std::string::npos)
      << collected.err;
  const testing::ProgramRun exported = run({"export", "--csv", "long", "--db", db});
  // EF BF BD is U+FFFD in UTF-8. The NUL must reach the export as that character, with the text
  // around it intact.
  EXPECT_NE(exported.out.find(",\"It\xEF\xBF\xBDstretched about 1.2 cm"), std::string::npos)
      << exported.out;
}

INSTANTIATE_TEST_SUITE_P(Stores, EitherStore, ::testing::Values(Store::sqlite, Store::postgres),
                         testing::storeName);

// A normal exit gives the child's exit status; a death by signal gives 128 plus the signal number.
// For example, SIGKILL, which is 9 on Linux, gives 137.
int exitStatusOf(pid_t child) {
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class PostgresRecord : public ::testing::Test, public testing::CourseProgramTest {
 protected:
  // `count` send files of as many students, made from Ann's, in the folder `name`.
  std::string classOf(const std::string& name, int count, int first = 1) {
    // Ann's send file is copied once per student, with every "Ann Lee" replaced by "Student N" and
    // the file named send_1207Student_N.txt. The name in the file and the name in its file name
    // then agree.
    const std::string folder = at(name);
    fs::create_directories(folder);
    const std::string ann = classFiles.bytes("send_1207Ann_Lee.txt");
    // The students numbered are first through first + count - 1.
    for (int student = first; student < first + count; ++student) {
      std::string bytes = ann;
      const std::string who = "Student " + std::to_string(student);
      for (std::size_t at = bytes.find("Ann Lee"); at != std::string::npos;
           at = bytes.find("Ann Lee", at)) {
        bytes.replace(at, 7, who);
      }
      writeFile(folder + "/send_1207Student_" + std::to_string(student) + ".txt", bytes);
    }
    return folder;
  }
  // A failed export fails the test but does not stop it, and its output is still returned for
  // comparison.
  std::string exported(const std::string& db) {
    const testing::ProgramRun ran = run({"export", "--csv", "long", "--db", db});
    EXPECT_EQ(ran.status, 0) << ran.err;
    return ran.out;
  }

  testing::ClassFiles classFiles;
};

TEST_F(PostgresRecord, CollectsAtOnceAllSucceedAndStoreEachBlockOnce) {
  // Four collects of overlapping classes at once, against one collect of them all.
  const std::string all = classOf("all", 60);
  const std::string one = testing::sharedPostgres().createDatabase("one_collect");
  ASSERT_EQ(run({"collect", "--db", one, all}).status, 0);
  const std::string shared = testing::sharedPostgres().createDatabase("four_collects");
  std::vector<pid_t> collects;
  for (int i = 0; i < 4; ++i) {
    // Part i holds students 1+10i to 30+10i, so the parts cover 1–30, 11–40, 21–50 and 31–60.
    // Together they make exactly the 60 of "all", with each overlap collected by two processes.
    const std::string part = classOf("part" + std::to_string(i), 30, 1 + i * 10);
    const std::string name = "collect" + std::to_string(i);
    collects.push_back(
        start({"collect", "--db", shared, part}, at(name + ".out"), at(name + ".err")));
  }
  for (std::size_t i = 0; i < collects.size(); ++i) {
    EXPECT_EQ(exitStatusOf(collects[i]), 0)
        << contentOf(at("collect" + std::to_string(i) + ".err"));
  }
  // Matching the single collect's export shows that every block was stored exactly once, despite
  // the overlaps and the concurrent writers.
  EXPECT_EQ(exported(shared), exported(one));
  // And once more changes nothing.
  ASSERT_EQ(run({"collect", "--db", shared, all}).status, 0);
  EXPECT_EQ(exported(shared), exported(one));
}

TEST_F(PostgresRecord, AKilledCollectLeavesNothingHalfAddedAndARerunCompletesIt) {
  // 1500 files give the collect enough work that the interruption at 700 falls in the middle of
  // it.
  const std::string folder = classOf("big", 1500);
  const std::string db = testing::sharedPostgres().createDatabase("killed_collect");
  // Bo's file is collected first, so there is earlier content the interrupted collects must leave
  // exactly as it was.
  ASSERT_EQ(run({"collect", "--db", db, classFiles.path("send_1207Bo_Chen.txt")}).status, 0);
  const std::string before = exported(db);
  const auto collectUntil = [&](std::size_t files, const std::function<void()>& then) {
    std::ostringstream out, err;
    // The request's last member is called with the number of files stored so far, and it runs then
    // when that number reaches files.
    CollectRequest request{db, std::nullopt, {folder}, false, [&](std::size_t stored) {
                             if (stored == files) then();
                           }};
    const int status = collect(request, out, err);
    return std::pair{status, err.str()};
  };

  // Killed half way, in a process of its own.
  const pid_t child = ::fork();
  if (child == 0) {
    collectUntil(700, [] { ::raise(SIGKILL); });
    ::_exit(0);
  }
  EXPECT_EQ(exitStatusOf(child), 128 + SIGKILL);
  EXPECT_EQ(exported(db), before);

  // The server stopped half way: one clear line, status 1, nothing half added.
  const auto [status, err] = collectUntil(700, [] { testing::sharedPostgres().stop(); });
  EXPECT_EQ(status, 1);
  EXPECT_NE(err.find(testing::sharedPostgres().uri("killed_collect") + ": error: "),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("nothing was added to the course record"), std::string::npos) << err;
  // The server is restarted before the export, and later tests also need it running.
  testing::sharedPostgres().start();
  EXPECT_EQ(exported(db), before);

  const testing::ProgramRun rerun = run({"collect", "--db", db, folder});
  EXPECT_EQ(rerun.status, 0) << rerun.err;
  // The rerun must report all 1500 files collected, even though some were handled by the
  // interrupted runs.
  EXPECT_NE(rerun.out.find("collected 1500 record files"), std::string::npos) << rerun.out;
}

TEST_F(PostgresRecord, AReaderRoleReadsAndCannotCollect) {
  const std::string db = testing::sharedPostgres().createDatabase("roles");
  const testing::ProgramRun init = run({"init", "--db", db});
  ASSERT_EQ(init.status, 0) << init.err;
  // init prints SQL that sets up the roles; the test expects the reader role among them, created
  // without a login.
  EXPECT_NE(init.out.find("CREATE ROLE labdesk_reader NOLOGIN;"), std::string::npos);
  ASSERT_EQ(run({"collect", "--db", db, classFiles.folder()}).status, 0);
  // The administrator runs what init printed, and gives a grader a login.
  writeFile(at("roles.sql"), init.out + "CREATE ROLE grader LOGIN IN ROLE labdesk_reader;\n");
  // ON_ERROR_STOP=1 makes psql exit nonzero on the first failing statement, so the ASSERT catches
  // a script error. -h names the server's socket folder.
  const std::string psql = "psql -q -v ON_ERROR_STOP=1 -h " + testing::sharedPostgres().folder() +
                           " -U labdesk -d roles -f " + at("roles.sql") + " >/dev/null";
  ASSERT_EQ(std::system(psql.c_str()), 0);
  // What init printed runs again without an error, the roles being there already.
  writeFile(at("again.sql"), init.out);
  const std::string again = "psql -q -v ON_ERROR_STOP=1 -h " + testing::sharedPostgres().folder() +
                            " -U labdesk -d roles -f " + at("again.sql") + " >/dev/null";
  // Running the printed SQL again must succeed even though the roles it creates already exist.
  EXPECT_EQ(std::system(again.c_str()), 0);
  std::string grader = db;
  // 12 is the length of "user=labdesk", which is replaced so the same URI logs in as grader.
  grader.replace(grader.find("user=labdesk"), 12, "user=grader");
  EXPECT_EQ(exported(grader), exported(db));
  const testing::ProgramRun collected = run({"collect", "--db", grader, classFiles.folder()});
  EXPECT_EQ(collected.status, 1);
  // The grader's failed collect must give exactly one error line, naming the table that was
  // refused, followed by the tally.
  EXPECT_EQ(collected.err, grader +
                               ": error: ERROR:  permission denied for table files; nothing "
                               "was added to the course record\nlabdesk-course collect: 1 "
                               "error, 0 warnings\n");
}

TEST_F(PostgresRecord, AnUpgradeGivesTheRolesInitSetUpTheirRightsOnTheTablesItAdds) {
  // Roles belong to the whole server, so this record's are made on a server of its own.
  testing::PostgresServer server;
  const std::string db = server.createDatabase("upgraded");
  const testing::ProgramRun init = run({"init", "--db", db});
  ASSERT_EQ(init.status, 0) << init.err;
  // A record of version 2, before the marks and the comment bank, whose administrator ran what
  // init printed and gave an instructor and a reader a login each.
  {
    Database owner(db, Database::Mode::write);
    // Dropping the tables added after version 2 and setting the version back to 2 make this an
    // older record for the upgrade to bring forward.
    owner.exec("DROP TABLE marks, points_possible, comment_bank");
    owner.connection().setSchemaVersion(2);
  }
  writeFile(at("roles.sql"), init.out +
                                 "CREATE ROLE ann LOGIN IN ROLE labdesk_instructor;\n"
                                 "CREATE ROLE bo LOGIN IN ROLE labdesk_reader;\n");
  const std::string psql = "psql -q -v ON_ERROR_STOP=1 -h " + server.folder() +
                           " -U labdesk -d upgraded -f " + at("roles.sql") + " >/dev/null";
  ASSERT_EQ(std::system(psql.c_str()), 0);
  // The temporary Database lives only until the end of this statement, and opening it to write as
  // the owner is what upgrades the record.
  Database(db, Database::Mode::write);  // the owner's next command upgrades it

  // The as helper swaps the URI's user, the same way the grader URI is built above.
  const auto as = [&db](const std::string& user) {
    std::string uri = db;
    return uri.replace(uri.find("user=labdesk"), 12, "user=" + user);
  };
  {
    Database instructor(as("ann"), Database::Mode::write);
    EXPECT_TRUE(
        saveMark(instructor, {"001", 1, "Ann Lee"}, 4, "Units?", "ann", std::nullopt, 5).saved);
    EXPECT_TRUE(addToCommentBank(instructor, "001", 1, "Show the units."));
  }
  Database reader(as("bo"), Database::Mode::readOnly);
  const std::optional<Mark> mark = loadMark(reader, {"001", 1, "Ann Lee"});
  ASSERT_TRUE(mark.has_value());
  EXPECT_EQ(mark->points, 4);
  EXPECT_EQ(pointsPossible(reader, "001", 1), 5);
  EXPECT_EQ(loadCommentBank(reader, "001", 1), std::vector<std::string>{"Show the units."});
  // Adding to the comment bank as a reader must throw StoreError; reaching ADD_FAILURE means the
  // write went through.
  try {
    addToCommentBank(reader, "001", 1, "Label your axes.");
    ADD_FAILURE() << "a reader kept a comment";
  } catch (const StoreError& refused) {
    EXPECT_NE(std::string(refused.what()).find("permission denied for table comment_bank"),
              std::string::npos)
        << refused.what();
  }
}

class PostgresFaults : public ::testing::Test, public testing::CourseProgramTest {
 protected:
  testing::ClassFiles classFiles;
};

TEST_F(PostgresFaults, EachIsOneLineNamingTheTargetAndNeverThePassword) {
  const std::string missing = testing::sharedPostgres().uri("no_such_course");
  const testing::ProgramRun ran = run({"export", "--csv", "long", "--db", missing});
  EXPECT_EQ(ran.status, 1);
  // The first newline must sit just before the tally line, which shows the failure took exactly
  // one line.
  EXPECT_EQ(ran.err.find('\n'), ran.err.find("labdesk-course export:") - 1) << ran.err;
  EXPECT_NE(ran.err.find(missing + ": error: cannot connect: "), std::string::npos) << ran.err;
  EXPECT_NE(ran.err.find("database \"no_such_course\" does not exist"), std::string::npos)
      << ran.err;

  // A password in the URI is used, and never shown.
  const std::string withPassword =
      "postgresql://labdesk:secret-word@/no_such_course?host=" + testing::sharedPostgres().folder();
  const testing::ProgramRun secret = run({"export", "--csv", "long", "--db", withPassword});
  EXPECT_EQ(secret.status, 1);
  EXPECT_EQ(secret.err.find("secret-word"), std::string::npos) << secret.err;
  EXPECT_NE(secret.err.find("postgresql://labdesk@/no_such_course"), std::string::npos)
      << secret.err;

  // A record of a newer labdesk-course is refused, naming both versions.
  const std::string newer = testing::sharedPostgres().createDatabase("newer_course");
  ASSERT_EQ(run({"init", "--db", newer}).status, 0);
  // The stored version is set one past kSchemaVersion so the record looks as if a newer
  // labdesk-course wrote it.
  const std::string bump = "psql -q -h " + testing::sharedPostgres().folder() +
                           " -U labdesk -d newer_course -c 'UPDATE schema_version SET version = " +
                           std::to_string(kSchemaVersion + 1) + "'";
  ASSERT_EQ(std::system(bump.c_str()), 0);
  const testing::ProgramRun refused = run({"export", "--csv", "long", "--db", newer});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("is a course record of version " + std::to_string(kSchemaVersion + 1) +
                             "; this labdesk-course reads version " +
                             std::to_string(kSchemaVersion) + " and older"),
            std::string::npos)
      << refused.err;

  // No server there: one line, naming the target.
  testing::sharedPostgres().stop();
  // The server is restarted right after the collect and before any expectation, so a failing check
  // cannot leave later tests without a server.
  const testing::ProgramRun down = run({"collect", "--db", newer, classFiles.folder()});
  testing::sharedPostgres().start();
  EXPECT_EQ(down.status, 1);
  EXPECT_NE(down.err.find(newer + ": error: cannot connect: connection to server on socket"),
            std::string::npos)
      << down.err;
  // The two lines are the connection error and the tally.
  EXPECT_EQ(std::count(down.err.begin(), down.err.end(), '\n'), 2) << down.err;

  // An empty database is no course record to read.
  const std::string empty = testing::sharedPostgres().createDatabase("empty_course");
  const testing::ProgramRun nothing = run({"export", "--csv", "long", "--db", empty});
  EXPECT_EQ(nothing.status, 1);
  EXPECT_NE(nothing.err.find("holds no course record yet"), std::string::npos) << nothing.err;
}

TEST(PostgresUri, APasswordIsTakenOutWhereverItIs) {
  // The password is removed from the user part, and the password parameter is removed wherever it
  // sits in the query, along with its joining & or ?. A URI without a password comes back
  // unchanged.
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
