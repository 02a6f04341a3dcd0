// Record files that survive double faults, other writers, kills and odd files: a block is in all
// of its files once or in none, and nothing that is not a block's own is ever cut.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/intent_record.h"
#include "runtime/text.h"
#include "support/fake_platform.h"
#include "support/intent_bytes.h"
#include "support/recording_run.h"
#include "window/cmd_pend_exp.h"
#include "window/file_names.h"
#include "window/folders.h"
#include "window/messages.h"

namespace labdesk::testing {
namespace {

std::string fileBytes(const std::string& hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void clickResponse(RecordingRun& run) {
  run.window.dispatch(&cmd_pend_exp::cmd_enter_response_Click);
}

// A run in which nothing failed: the files the faulted run must end up with.
struct Unfaulted {
  RecordingRun run;
  std::string header;  // the master file's run header
  Unfaulted() {
    header = run.file(kMasterPath);
    run.nextQuestion();
    run.enterResponse(u"My answer");
  }
};

// ---- Double faults: the block fails, and so does taking it back out ---------------------------

struct DoubleFault {
  const char* name;
  void (*arm)(FaultyHostFiles&);
  int failureNumber;
};
void PrintTo(const DoubleFault& fault, std::ostream* out) {
  *out << fault.name;
}

const DoubleFault kDoubleFaults[] = {
    {"SendFsyncFailsThenMasterCannotBeCutBack",
     [](FaultyHostFiles& f) {
       f.failFsync(EIO, "send_");
       f.failTruncate(EIO, "masterFile");
     },
     57},
    {"SendFsyncFailsThenSendCannotBeCutBack",
     [](FaultyHostFiles& f) {
       f.failFsync(EIO, "send_");
       f.failTruncate(EIO, "send_");
     },
     57},
    {"MasterFsyncFailsThenMasterCannotBeCutBack",
     [](FaultyHostFiles& f) {
       f.failFsync(EDQUOT, "masterFile");
       f.failTruncate(EIO, "masterFile");
     },
     61},
    {"ShortWriteOnSendThenNothingCanBeCutBack",
     [](FaultyHostFiles& f) {
       f.shortWrite("send_");
       f.failTruncate(EIO);
     },
     61},
};

class DoubleFaultTest : public ::testing::TestWithParam<DoubleFault> {};

// The failure says that the block may have stayed; while the cut-back keeps failing nothing more is
// written; once it works, the retry lands the block exactly once.
TEST_P(DoubleFaultTest, IsReportedAndTheRetryLandsOnce) {
  RecordingRun run;
  run.nextQuestion();
  run.answerBox() = u"My answer";
  GetParam().arm(run.fake.files());
  clickResponse(run);

  const std::u16string expected =
      generalErrorMessage(GetParam().failureNumber) + std::u16string(kBlockMayRemainNote);
  ASSERT_EQ(run.fake.messages, std::vector<std::u16string>{expected});
  EXPECT_EQ(run.answerBox(), u"My answer");

  // Still failing: the earlier block cannot be taken out, so the retry writes nothing.
  const std::string master = run.file(kMasterPath);
  const std::string send = run.file(kSendPath);
  clickResponse(run);
  ASSERT_EQ(run.fake.messages.size(), 2u);
  EXPECT_NE(run.fake.messages[1].find(kBlockMayRemainNote), std::u16string::npos);
  EXPECT_EQ(run.file(kMasterPath), master);
  EXPECT_EQ(run.file(kSendPath), send);

  run.fake.files().clearFaults();
  clickResponse(run);
  EXPECT_EQ(run.fake.messages.size(), 2u);
  EXPECT_EQ(run.answerBox(), u"");
  Unfaulted unfaulted;
  EXPECT_EQ(run.file(kMasterPath), unfaulted.run.file(kMasterPath));
  EXPECT_EQ(run.file(kSendPath), unfaulted.run.file(kSendPath));
}

// The program ends before the block could be taken out: the next start completes it, says so,
// and the files hold it once.
TEST_P(DoubleFaultTest, LeftWhenTheProgramEndsIsCompletedAtTheNextStart) {
  RecordingRun run;
  run.nextQuestion();
  run.answerBox() = u"My answer";
  GetParam().arm(run.fake.files());
  clickResponse(run);
  ASSERT_EQ(run.fake.messages.size(), 1u);

  run.fake.restartFiles();
  run.fake.messages.clear();
  run.fake.randomDraws = 0;
  cmd_pend_exp next(run.fake);
  startRun(next, run.fake, {u"1", u"Ann Lee", u"AL", u"1"});

  ASSERT_EQ(run.fake.messages.size(), 1u);
  EXPECT_TRUE(run.fake.messages[0].starts_with(kRepairedIntro));
  EXPECT_NE(run.fake.messages[0].find(kRepairCompleted), std::u16string::npos);
  Unfaulted unfaulted;
  EXPECT_EQ(run.file(kMasterPath), unfaulted.run.file(kMasterPath) + unfaulted.header);
}

INSTANTIATE_TEST_SUITE_P(Faults, DoubleFaultTest, ::testing::ValuesIn(kDoubleFaults),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// A start-up whose header fails and cannot be taken back out says so.
TEST(DoubleFaultAtStart, SaysTheHeaderMayHaveStayedAndTakesItOutBeforeTheFirstRecord) {
  FakePlatform fake;
  fake.writeFile(kMasterPath, "");
  fake.files().failFsync(EIO, "send_");
  fake.files().failTruncate(EIO, "masterFile");
  cmd_pend_exp window(fake);
  startRun(window, fake, {u"1", u"Ann Lee", u"AL", u"1"});
  EXPECT_EQ(fake.messages, std::vector<std::u16string>{generalErrorMessage(57) +
                                                       std::u16string(kBlockMayRemainNote)});
  EXPECT_NE(fake.fileBytes(kMasterPath).value_or(""), "");  // it stayed, as the message says

  fake.files().clearFaults();
  expectTheNextResponseOpensBothFiles(window, fake);
}

// ---- Other writers ---------------------------------------------------------------------------

// Another writer holds the file: after the wait the attempt fails with nothing written, and once
// the other is done the retry lands.
TEST(OtherWriters, AFileHeldTooLongIsAFailureWithNothingWritten) {
  RecordingRun run;
  run.nextQuestion();
  const std::string master = run.file(kMasterPath);
  const int other = ::open(run.fake.hostPath(kMasterPath).c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(other, F_OFD_SETLK, &lock), 0);
  run.fake.restartFiles(std::chrono::milliseconds(100));  // a writer that gives up sooner

  run.enterResponse(u"waits");
  EXPECT_EQ(run.fake.messages, std::vector<std::u16string>{generalErrorMessage(75)});
  EXPECT_EQ(run.file(kMasterPath), master);
  EXPECT_EQ(run.answerBox(), u"waits");

  ::close(other);
  clickResponse(run);
  EXPECT_EQ(run.fake.messages.size(), 1u);
  EXPECT_EQ(run.answerBox(), u"");
}

// Three writers append to one master file (and each to a send file of its own); the third fails
// every second fsync of its send file and takes those blocks back out. Every block a writer was
// told was recorded is in the master file exactly once and whole, and no other block is.
TEST(OtherWriters, ARollbackTakesOutOnlyItsOwnBlock) {
  FakePlatform platform;
  platform.files().createFolder(u"z:\\izerevad");
  constexpr int kWriters = 3;
  constexpr int kBlocks = 40;
  const auto block = [](char kind, int writer, int index) {
    const std::string tag =
        std::string(1, kind) + " " + std::to_string(writer) + " " + std::to_string(index);
    return "BEGIN " + tag + "\n" + std::string(5000, static_cast<char>('a' + writer)) + "\nEND " +
           tag + "\n";
  };
  const auto sendPath = [](int writer) {
    return u"z:\\izerevad\\send_" + std::u16string(1, static_cast<char16_t>(u'0' + writer)) +
           u".txt";
  };
  const auto resultPath = [&](int writer) {
    return platform.dataRoot() + "/recorded-" + std::to_string(writer);
  };

  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  std::vector<pid_t> children;
  for (int writer = 0; writer < kWriters; ++writer) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(start[1]);
      char go = 0;
      if (::read(start[0], &go, 1) != 1) _exit(3);
      FaultyHostFiles files(platform.dataRoot());
      if (writer == 2) files.failEverySecondFsync(EIO, "send_2");
      std::ofstream recorded(resultPath(writer));
      const std::u16string send = sendPath(writer);
      for (int index = 0; index < kBlocks; ++index) {
        const std::string master = block('M', writer, index);
        const std::string sent = block('S', writer, index);
        const BlockPart parts[] = {{kMasterPath, master}, {send, sent}};
        if (files.appendTogether(parts) == 0) recorded << index << "\n";
        if (files.blockMayRemain()) _exit(4);
      }
      recorded.close();
      _exit(recorded ? 0 : 5);
    }
    children.push_back(child);
  }
  ::close(start[0]);
  const char go[kWriters] = {1, 1, 1};
  ASSERT_EQ(::write(start[1], go, kWriters), kWriters);
  ::close(start[1]);
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }

  std::set<std::pair<int, int>> told;
  for (int writer = 0; writer < kWriters; ++writer) {
    std::ifstream in(resultPath(writer));
    std::string expectedSend;
    for (int index = 0; in >> index;) {
      told.emplace(writer, index);
      expectedSend += block('S', writer, index);
    }
    EXPECT_EQ(platform.fileBytes(sendPath(writer)).value_or(""), expectedSend) << writer;
  }
  EXPECT_LT(told.size(), static_cast<std::size_t>(kWriters * kBlocks));  // the faults did fail

  const std::string content = platform.fileBytes(kMasterPath).value_or("");
  std::set<std::pair<int, int>> found;
  for (std::size_t position = 0; position < content.size();) {
    int writer = -1, index = -1;
    ASSERT_EQ(std::sscanf(content.c_str() + position, "BEGIN M %d %d\n", &writer, &index), 2)
        << "at byte " << position;
    const std::string expected = block('M', writer, index);
    ASSERT_EQ(content.compare(position, expected.size(), expected), 0) << writer << " " << index;
    EXPECT_TRUE(found.emplace(writer, index).second) << "twice: " << writer << " " << index;
    position += expected.size();
  }
  EXPECT_EQ(found, told);
}

// ---- Kills -----------------------------------------------------------------------------------

// A child appends large blocks to the master and send files until it is killed at a random
// moment; the next start's recovery leaves each file its old bytes plus whole blocks, the same
// number in both.
TEST(Kills, AfterRecoveryEveryFileHoldsWholeBlocksAndBothHoldTheSame) {
  FakePlatform platform;
  const std::string masterBlock = "M[" + std::string(2'000'000, 'm') + "]\r\n";
  const std::string sendBlock = "S[" + std::string(2'000'000, 's') + "]\r\n";
  const unsigned seed = std::random_device()();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  // The first block takes the child some tens of milliseconds, the next ones less.
  std::uniform_int_distribution<int> delay(0, 150);

  int repaired = 0;
  for (int round = 0; round < 12; ++round) {
    const std::string master = "master before round " + std::to_string(round) + "\r\n";
    const std::string send = "send before round " + std::to_string(round) + "\r\n";
    platform.writeFile(kMasterPath, master);
    platform.writeFile(kSendPath, send);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      PosixHostFiles files(platform.dataRoot());
      const BlockPart parts[] = {{kMasterPath, masterBlock}, {kSendPath, sendBlock}};
      for (;;) {
        if (files.appendTogether(parts) != 0) _exit(1);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;

    PosixHostFiles nextStart(platform.dataRoot());
    if (!nextStart.recoverUnfinishedBlocks(isRecordFilePath).empty()) ++repaired;

    const std::string masterNow = platform.fileBytes(kMasterPath).value_or("");
    const std::string sendNow = platform.fileBytes(kSendPath).value_or("");
    const std::size_t blocks = (masterNow.size() - master.size()) / masterBlock.size();
    std::string expectedMaster = master;
    std::string expectedSend = send;
    for (std::size_t i = 0; i < blocks; ++i) {
      expectedMaster += masterBlock;
      expectedSend += sendBlock;
    }
    ASSERT_TRUE(masterNow == expectedMaster) << "a torn master file, round " << round;
    ASSERT_TRUE(sendNow == expectedSend)
        << "a torn send file, or not the same blocks, round " << round;
  }
  RecordProperty("repaired", repaired);
}

// Killed after the master file took its block and before the send file took all of its own: the
// next start completes the send file's block, tells the student, and the files are those of a
// run in which nothing went wrong.
TEST(Kills, BetweenTheMasterAndTheSendFileTheNextStartCompletesTheBlock) {
  RecordingRun run;
  run.nextQuestion();
  run.answerBox() = u"My answer";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    run.fake.files().endProcessAtWrite("send_");
    clickResponse(run);
    _exit(0);  // not reached
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9);

  run.fake.randomDraws = 0;
  cmd_pend_exp next(run.fake);
  startRun(next, run.fake, {u"1", u"Ann Lee", u"AL", u"1"});
  const std::u16string expectedMessage = std::u16string(kRepairedIntro) + u"\r\n\r\n" +
                                         std::u16string(kSendPath) +
                                         std::u16string(kRepairCompleted);
  EXPECT_EQ(run.fake.messages, std::vector<std::u16string>{expectedMessage});
  Unfaulted unfaulted;
  EXPECT_EQ(run.file(kMasterPath), unfaulted.run.file(kMasterPath) + unfaulted.header);
  EXPECT_EQ(
      run.file(kSendPath), unfaulted.run.file(kSendPath) + [&] {
        // The send file's header of the later run.
        const std::string send = unfaulted.run.file(kSendPath);
        return send.substr(0, send.find("......!!!!"));
      }());
}

// A torn block that something else follows is not the end of its file any more: recovery leaves
// that file alone and says so, and completes the block in the file it did not reach.
TEST(Kills, ATornBlockWithOtherBytesAfterItIsLeftAloneAndReported) {
  RecordingRun run;
  run.nextQuestion();
  run.answerBox() = u"My answer";
  const std::string master = run.file(kMasterPath);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    run.fake.files().endProcessAtWrite("masterFile");
    clickResponse(run);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  const std::string torn = run.file(kMasterPath);
  ASSERT_GT(torn.size(), master.size());
  run.fake.writeFile(kMasterPath, torn + "OTHER WRITER\r\n");

  run.fake.randomDraws = 0;
  cmd_pend_exp next(run.fake);
  startRun(next, run.fake, {u"1", u"Ann Lee", u"AL", u"1"});
  ASSERT_EQ(run.fake.messages.size(), 1u);
  const std::u16string& message = run.fake.messages[0];
  EXPECT_NE(message.find(std::u16string(kMasterPath) + std::u16string(kRepairLeftAlone)),
            std::u16string::npos);
  EXPECT_NE(message.find(std::u16string(kSendPath) + std::u16string(kRepairCompleted)),
            std::u16string::npos);
  EXPECT_TRUE(run.file(kMasterPath).starts_with(torn + "OTHER WRITER\r\n"));
}

// ---- Intents made by hand ----------------------------------------------------------------------

// A block that reached its first bytes into each file an intent names, as a kill leaves it.
struct TornBlock {
  std::string before;  // the file's bytes before the block
  std::string block;

  std::string torn() const { return before + block.substr(0, block.size() / 2); }
};

// Writes an intent for the files, each holding its block torn, where a run killed at start
// would have left them.
void leaveIntent(FakePlatform& fake, std::span<const IntentFileView> files) {
  const std::string intents = fake.dataRoot() + "/.labdesk-state/intents";
  std::filesystem::create_directories(intents);
  std::ofstream(intents + "/1-0.intent", std::ios::binary) << joinedRuns(encodeIntent(files));
}

void writeHostFile(const std::string& hostPath, std::string_view bytes) {
  std::filesystem::create_directories(std::filesystem::path(hostPath).parent_path());
  std::ofstream(hostPath, std::ios::binary) << bytes;
}

// An intent's hash is one anyone can recompute: what it names is believed only for the program's
// own record files, where the program itself writes them, and only where they are as long as the
// intent says. Every other file is left as it is and named by the path that would have been
// written; the message names the files that were. The master file beside it in the block is
// completed each time.
TEST(HandMadeIntents, CompleteOnlyTheProgramsOwnRecordFiles) {
  const TornBlock master{"master before\r\n", "MASTER BLOCK\r\n"};
  const TornBlock named{"before\r\n", "NAMED BLOCK\r\n"};
  struct Case {
    const char* name;
    std::u16string path;
    std::string hostPath;      // under the test's root; empty: where the program writes `path`
    std::uint64_t longer = 0;  // how much longer than it was the intent says the file was
    RepairedFile::Outcome outcome;
  };
  const Case cases[] = {
      {"the send file's name, a host path beside the drive folders", std::u16string(kSendPath),
       "/outside.txt", 0, RepairedFile::Outcome::notARecordFile},
      {"the send file's name, the notes file's host path", std::u16string(kSendPath),
       "/z/izerevad/notes_Ann_Lee.txt", 0, RepairedFile::Outcome::notARecordFile},
      {"a file of the working folder that is no record file", u"z:\\izerevad\\queri.txt", "", 0,
       RepairedFile::Outcome::notARecordFile},
      {"a record file's name in another folder", u"z:\\other\\send_1207Ann_Lee.txt", "", 0,
       RepairedFile::Outcome::notARecordFile},
      {"a record file shorter than the intent says", std::u16string(kSendPath), "", 1,
       RepairedFile::Outcome::leftAlone},
      {"a record file as the intent says", std::u16string(kSendPath), "", 0,
       RepairedFile::Outcome::completed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fake;
    const std::string masterHost = fake.hostPath(kMasterPath);
    const std::string namedHost =
        c.hostPath.empty() ? fake.hostPath(c.path) : fake.dataRoot() + c.hostPath;
    writeHostFile(masterHost, master.torn());
    writeHostFile(namedHost, named.torn());
    const IntentFileView files[] = {
        {c.path, namedHost, named.before.size() + c.longer, named.block},
        {kMasterPath, masterHost, master.before.size(), master.block}};
    leaveIntent(fake, files);

    cmd_pend_exp window(fake);
    startRun(window, fake, {u"1", u"Ann Lee", u"AL", u"1"});
    const bool completed = c.outcome == RepairedFile::Outcome::completed;
    EXPECT_TRUE(fileBytes(masterHost).starts_with(master.before + master.block));
    if (completed) {
      EXPECT_TRUE(fileBytes(namedHost).starts_with(named.before + named.block));
    } else {
      // The run's header follows what was there, when the file is the send file.
      EXPECT_TRUE(fileBytes(namedHost).starts_with(named.torn()));
      EXPECT_EQ(fileBytes(namedHost).find(named.block), std::string::npos);
    }
    const std::u16string_view outcome =
        completed ? kRepairCompleted
                  : (c.outcome == RepairedFile::Outcome::leftAlone ? kRepairLeftAlone
                                                                   : kRepairNotARecordFile);
    const std::u16string shown = c.outcome == RepairedFile::Outcome::notARecordFile
                                     ? fromUtf8(namedHost)
                                     : std::u16string(c.path);
    EXPECT_EQ(fake.messages,
              std::vector<std::u16string>{
                  std::u16string(kRepairedIntro) + u"\r\n\r\n" + shown + std::u16string(outcome) +
                  u"\r\n\r\n" + std::u16string(kMasterPath) + std::u16string(kRepairCompleted)});
    EXPECT_FALSE(std::filesystem::exists(fake.dataRoot() + "/.labdesk-state/intents/1-0.intent"));
  }
}

// A line break in a path an intent names cannot add a line of its own to the message.
TEST(HandMadeIntents, APathIsShownOnOneLine) {
  FakePlatform fake;
  const TornBlock block{"before\r\n", "BLOCK\r\n"};
  const std::string master = fake.hostPath(kMasterPath);
  const std::string outside = fake.dataRoot() + "/out\nside.txt";
  writeHostFile(master, block.torn());
  writeHostFile(outside, block.torn());
  const IntentFileView files[] = {{kMasterPath, master, block.before.size(), block.block},
                                  {kSendPath, outside, block.before.size(), block.block}};
  leaveIntent(fake, files);

  const std::vector<RepairedFile> repairs =
      PosixHostFiles(fake.dataRoot()).recoverUnfinishedBlocks(isRecordFilePath);
  ASSERT_EQ(repairs.size(), 2u);
  EXPECT_EQ(repairs[0].path, fromUtf8(fake.dataRoot()) + u"/out\uFFFDside.txt");
  EXPECT_EQ(repairs[0].outcome, RepairedFile::Outcome::notARecordFile);
  EXPECT_EQ(fileBytes(outside), block.torn());
  EXPECT_EQ(fileBytes(master), block.before + block.block);
}

TEST(HandMadeIntents, TheRecordFilesAreThoseTheProgramNames) {
  const RecordFileNames home = recordFileNames(kDefaultFolder, u"Ann Lee", u"12-07-2026");
  const RecordFileNames network =
      recordFileNames(kNetworkFolder, std::u16string(300, u'\u4e2d'), u"01-31-2027");
  for (const std::u16string& path :
       {home.master, home.send, home.notes, network.master, network.send, network.notes}) {
    EXPECT_TRUE(isRecordFilePath(path)) << show(path);
  }
  const std::u16string_view others[] = {
      u"z:\\izerevad\\queri.txt",
      u"z:\\izerevad\\masterFile_Ann_Lee.txt.bak",
      u"z:\\izerevad\\masterFile_Ann Lee.txt",
      u"z:\\izerevad\\sub\\masterFile_Ann_Lee.txt",
      u"z:\\izerevad\\..\\masterFile_Ann_Lee.txt",
      u"z:\\izerevad/masterFile_Ann_Lee.txt",
      u"Z:\\izerevad\\masterFile_Ann_Lee.txt",
      u"z:\\izerevadx\\masterFile_Ann_Lee.txt",
      u"z:\\masterFile_Ann_Lee.txt",
      u"z:\\izerevad\\send_12-7Ann_Lee.txt",
      u"z:\\izerevad\\notes_.txt\\x.txt",
  };
  for (const std::u16string_view path : others) {
    EXPECT_FALSE(isRecordFilePath(path)) << show(path);
  }
  // One byte longer than any name the program gives.
  EXPECT_FALSE(isRecordFilePath(u"z:\\izerevad\\notes_" + std::u16string(241, u'a') + u".txt"));
  EXPECT_TRUE(isRecordFilePath(u"z:\\izerevad\\notes_" + std::u16string(240, u'a') + u".txt"));
}

// ---- Odd files -------------------------------------------------------------------------------

// Runs the action in a child process, which must end within the limit; returns its exit code.
int exitCodeWithin(std::chrono::seconds limit, auto&& action) {
  const pid_t child = ::fork();
  if (child == 0) _exit(action());
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

// A FIFO, a folder or a socket in place of a record file is failure 75 at once, with nothing
// written to the other files.
TEST(OddFiles, AreRefusedWithoutWaiting) {
  enum class Kind { fifo, folder };
  struct Case {
    const char* name;
    std::u16string_view path;
    Kind kind;
    void (cmd_pend_exp::*click)();
  };
  const Case cases[] = {
      {"FIFO as the notes file, displayed", kNotesPath, Kind::fifo,
       &cmd_pend_exp::cmd_display_note_file_Click},
      {"FIFO as the notes file, saved to", kNotesPath, Kind::fifo,
       &cmd_pend_exp::cmd_save_as_notes_Click},
      {"FIFO as the send file", kSendPath, Kind::fifo, &cmd_pend_exp::cmd_enter_response_Click},
      {"folder as the notes file", kNotesPath, Kind::folder,
       &cmd_pend_exp::cmd_display_note_file_Click},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingRun run;
    run.nextQuestion();
    const std::string host = run.fake.hostPath(c.path);
    std::filesystem::remove(host);
    if (c.kind == Kind::fifo) {
      ASSERT_EQ(::mkfifo(host.c_str(), 0644), 0);
    } else {
      std::filesystem::create_directory(host);
    }
    const std::string master = run.file(kMasterPath);
    run.answerBox() = u"typed";
    const int code = exitCodeWithin(std::chrono::seconds(20), [&] {
      run.window.dispatch(c.click);
      const bool right =
          run.fake.messages == std::vector<std::u16string>{generalErrorMessage(75)} &&
          run.file(kMasterPath) == master && run.answerBox() == u"typed";
      return right ? 0 : 1;
    });
    EXPECT_EQ(code, 0) << (code == -1 ? "it hung" : "wrong message or files");
  }
}

// ---- Long names ------------------------------------------------------------------------------

TEST(LongNames, FitTheFileSystemStayApartAndKeepTheWholeNameInTheHeader) {
  const std::u16string ascii(300, u'a');
  const std::u16string asciiOther = ascii + u"b";
  const std::u16string wide(120, u'\u4e2d');  // three bytes each in a file name
  const std::u16string astral = [] {
    std::u16string text;
    for (int i = 0; i < 80; ++i) text += u"\U0001F600";
    return text;
  }();
  std::set<std::u16string> parts;
  for (const std::u16string& name : {ascii, asciiOther, wide, astral}) {
    SCOPED_TRACE(show(name.substr(0, 4)));
    const std::u16string part = nameInFileNames(name);
    EXPECT_EQ(part, nameInFileNames(name));  // stable
    EXPECT_TRUE(parts.insert(part).second) << "two long names share files";
    EXPECT_LE(toUtf8(part).size() + kRecordFileNameFrame, kLongestFileName);
    EXPECT_GT(toUtf8(part).size() + kRecordFileNameFrame, kLongestFileName - 13);

    FakePlatform fake;
    cmd_pend_exp window(fake);
    startRun(window, fake, {u"1", name, u"AL", u"1"});
    window.dispatch(&cmd_pend_exp::cmdNextQuestion_Click);
    fake.boxes[TextBox::answer] = u"recorded";
    window.dispatch(&cmd_pend_exp::cmd_enter_response_Click);
    fake.boxes[TextBox::answer] = u"noted";
    window.dispatch(&cmd_pend_exp::cmd_save_as_notes_Click);
    EXPECT_TRUE(fake.messages.empty());
    RunStateProbe probe(window);
    for (const std::u16string* path :
         {&probe.masterFileName(), &probe.sendFileName(), &probe.notesFileName()}) {
      EXPECT_LE(std::filesystem::path(fake.hostPath(*path)).filename().string().size(),
                kLongestFileName);
      EXPECT_TRUE(fake.fileBytes(*path).has_value());
    }
    if (name == ascii) {
      EXPECT_NE(
          fake.fileBytes(probe.masterFileName())->find("Student Name:  " + toUtf8(name) + "\r\n"),
          std::string::npos);
    }
  }
  // A name that just fits is kept as it is.
  EXPECT_EQ(nameInFileNames(std::u16string(240, u'x')), std::u16string(240, u'x'));
}

}  // namespace
}  // namespace labdesk::testing
