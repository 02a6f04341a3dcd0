// The answer box's draft on the desktop: files replaced atomically even when writing or syncing
// fails, typing kept within a second, the window's close control keeping it first, and the
// draft offered back after the process was killed.
#include "window/draft.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>

#include "child_process.h"
#include "gui/qt_draft_files.h"
#include "gui_fixture.h"
#include "modal_driver.h"
#include "window/cmd_pend_exp.h"
#include "window/events.h"

// ---- Faults injected into the system calls the toolkit writes with ---------------------------

namespace {

// Which system call fails next. With none, every call goes straight to the kernel.
enum class Fault { none, write, sync };
// Atomic because it is read inside every write, fsync and fdatasync of the process, whichever
// thread makes the call.
std::atomic<Fault> injected{Fault::none};
// A plain string: store it before injected is armed with release, so a reader that acquires the
// fault also sees the folder.
std::string faultyFolder;  // set before a fault is armed

// Whether the descriptor is a file in the folder the fault is armed for.
bool faulty(int fd, Fault kind) {
  // The cheap check comes first, so calls when no fault is armed skip the readlink.
  if (injected.load(std::memory_order_acquire) != kind) return false;
  char link[4096];
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  // readlink does not add a terminator, so only `length` bytes are used. One byte is kept back
  // from the buffer.
  const ssize_t length = readlink(proc.c_str(), link, sizeof link - 1);
  return length > 0 &&
         std::string_view(link, static_cast<std::size_t>(length)).starts_with(faultyFolder);
}

}  // namespace

// These C-linkage definitions in the program take the place of the libc functions for callers that
// resolve them dynamically. Without a fault they go to the kernel through syscall, because the
// libc wrapper is now hidden.
extern "C" ssize_t write(int fd, const void* data, size_t size) {
  if (faulty(fd, Fault::write)) {
    // ENOSPC stands for a full disk.
    errno = ENOSPC;
    return -1;
  }
  return syscall(SYS_write, fd, data, size);
}

extern "C" int fdatasync(int fd) {
  if (faulty(fd, Fault::sync)) {
    errno = EIO;
    return -1;
  }
  return static_cast<int>(syscall(SYS_fdatasync, fd));
}

extern "C" int fsync(int fd) {
  if (faulty(fd, Fault::sync)) {
    errno = EIO;
    return -1;
  }
  return static_cast<int>(syscall(SYS_fsync, fd));
}

namespace labdesk::testing {
namespace {

namespace fs = std::filesystem;

const std::string kDraftName = draftFileName(u"Ann Lee", u"001");

// nullopt when the file cannot be opened, so a missing file is told apart from an empty one.
std::optional<std::string> contentOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The error_code overload gives an empty set for a missing folder instead of throwing.
std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Key code 0 with the character as text, and a press only, with no release.
void type(QWidget& widget, const QString& text) {
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(&widget, &press);
  }
}

void pressKey(QWidget& widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(&widget, &press);
}

// Selects the box's text, so that what is typed next takes its place.
void selectAll(QWidget& box) {
  pressKey(box, Qt::Key_A, Qt::ControlModifier);
}

// ---- The folder -------------------------------------------------------------------------------

class DraftFolderTest : public ::testing::Test {
 protected:
  QTemporaryDir root;
  // Several levels below the temporary dir and not yet made, so QtDraftFiles has to create the
  // whole path.
  const std::string folder = root.path().toStdString() + "/state/labdesk/drafts";
};

TEST_F(DraftFolderTest, ReplacesWholeSetsAsideBesideAndRemoves) {
  QtDraftFiles drafts(folder);
  drafts.replace("a.txt", "one");
  drafts.replace("a.txt", "two");
  drafts.add("set-aside/a.txt", "first aside");
  // Adding under a name already taken keeps both files, the second one getting " (2)" before the
  // extension.
  drafts.add("set-aside/a.txt", "second aside");
  std::string bytes;
  ASSERT_EQ(drafts.read("a.txt", bytes), 0);
  EXPECT_EQ(bytes, "two");
  EXPECT_EQ(namesIn(folder + "/set-aside"), (std::set<std::string>{"a.txt", "a (2).txt"}));
  EXPECT_EQ(contentOf(folder + "/set-aside/a (2).txt"), "second aside");
  // Only the student reads what they typed.
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);

  drafts.remove("a.txt");
  // Removing a file that is not there records no problem, as checked below.
  drafts.remove("never there.txt");
  // read returns an errno-style code: 0 when read, ENOENT once the file is gone.
  EXPECT_EQ(drafts.read("a.txt", bytes), ENOENT);
  EXPECT_EQ(namesIn(folder), std::set<std::string>{"set-aside"});
  EXPECT_TRUE(drafts.takeProblem().reason.empty());
}

class FailedDraftWrite : public DraftFolderTest, public ::testing::WithParamInterface<Fault> {};

TEST_P(FailedDraftWrite, KeepsTheOldDraftWholeAndSaysWhy) {
  QtDraftFiles drafts(folder);
  int signalled = 0;
  QObject::connect(&drafts, &QtDraftFiles::problemFound, [&] { ++signalled; });
  // The new text is 200000 bytes against the old 100000, so a half-written replacement could not
  // pass for the old draft.
  const std::string old = std::string(100000, 'o');
  drafts.replace("a.txt", old);
  // finish lets the first write complete before the fault is armed, so only the second write meets
  // it.
  drafts.finish();

  faultyFolder = folder;
  injected.store(GetParam(), std::memory_order_release);
  drafts.replace("a.txt", std::string(200000, 'n'));
  drafts.finish();
  // Disarmed before reading, so the checks and the later write run with no fault.
  injected.store(Fault::none);

  std::string bytes;
  ASSERT_EQ(drafts.read("a.txt", bytes), 0);
  // EXPECT_TRUE rather than EXPECT_EQ, so a failure does not print 100000 bytes.
  EXPECT_TRUE(bytes == old) << "the old draft is gone";
  // Only a.txt is left, so any temporary file from the failed write was removed.
  EXPECT_EQ(namesIn(folder), std::set<std::string>{"a.txt"}) << "no half-written file is left";
  const DraftFiles::Problem problem = drafts.takeProblem();
  EXPECT_EQ(problem.path, folder + "/a.txt");
  EXPECT_FALSE(problem.reason.empty());
  // The signal arrives through the event loop, so events are processed until it has fired exactly
  // once.
  EXPECT_TRUE(processEventsUntil([&] { return signalled == 1; }));

  // The next write goes through.
  drafts.replace("a.txt", "after");
  ASSERT_EQ(drafts.read("a.txt", bytes), 0);
  EXPECT_EQ(bytes, "after");
}

INSTANTIATE_TEST_SUITE_P(Drafts, FailedDraftWrite, ::testing::Values(Fault::write, Fault::sync),
                         [](const ::testing::TestParamInfo<Fault>& param) {
                           return param.param == Fault::write ? "Write" : "Fsync";
                         });

// ---- The window -------------------------------------------------------------------------------

class DraftWindowTest : public QtPlatformTest {
 protected:
  // Handlers are connected once, when the fixture is built, before any test runs a handler.
  DraftWindowTest() { platform.connectHandlers(form); }

  // One driver answers the start-up dialogs and then any extra steps, in that order. The ASSERT
  // returns only from this helper, not from the test.
  void startUp(std::vector<ModalDriver::Step> afterwards = {}) {
    std::vector<ModalDriver::Step> steps = answerStartUp();
    steps.insert(steps.end(), afterwards.begin(), afterwards.end());
    ModalDriver driver(std::move(steps));
    platform.runHandler(form, kLoadHandler);
    ASSERT_FALSE(form.ended());
    window.show();
  }
  std::optional<Draft> draft() {
    const std::optional<std::string> bytes =
        contentOf(dataRoot.path().toStdString() + "/state/labdesk/drafts/" + kDraftName);
    // nullopt when the file is absent or when parseDraft rejects its bytes.
    return bytes ? parseDraft(*bytes) : std::nullopt;
  }

  // Declared in the derived fixture, so it is built after the base's platform, which it takes.
  cmd_pend_exp form{platform};
};

TEST_F(DraftWindowTest, TypingIsKeptWithinASecondAndRecordingRemovesIt) {
  startUp();
  window.button("cmdNextQuestion")->click();
  QWidget& answer = window.textEdit(TextBox::answer);
  answer.setFocus();
  selectAll(answer);  // the single blank
  type(answer, "typed");
  // Right after typing nothing is written yet: the save waits for typing to pause.
  EXPECT_FALSE(draft()) << "the keystroke does not write";
  // Up to 3000 ms, well past the one-second pause.
  ASSERT_TRUE(processEventsUntil([&] { return draft().has_value(); }, 3000));
  EXPECT_EQ(draft()->text, u"typed");

  window.button("cmd_enter_response")->click();
  EXPECT_TRUE(processEventsUntil([&] { return !draft(); }, 3000));
  // Recording the response must not end the program.
  EXPECT_EQ(endCalls, 0);
}

TEST_F(DraftWindowTest, ClosingTheWindowKeepsTheDraftFirst) {
  startUp();
  QWidget& answer = window.textEdit(TextBox::answer);
  answer.setFocus();
  selectAll(answer);
  type(answer, "closed too soon");
  // Closing comes before the pause has run out, so the draft must be written while the window
  // closes.
  window.close();  // before the second is up
  EXPECT_EQ(endCalls, 1);
  EXPECT_TRUE(form.ended());
  ASSERT_TRUE(draft());
  EXPECT_EQ(draft()->text, u"closed too soon");
}

// The text put back is typed on from its end, wherever the student comes to the answer box from;
// the window opens as it always does, with the focus on the question box.
TEST_F(DraftWindowTest, APutBackDraftIsTypedOnFromItsEnd) {
  const std::string folder = dataRoot.path().toStdString() + "/state/labdesk/drafts";
  fs::create_directories(folder);
  // The last field is the text, with a CR LF that must come back unchanged.
  std::ofstream(folder + "/" + kDraftName, std::ios::binary)
      << draftBytes({u"Ann Lee", u"001", u"12-06-2026", u"21:40:09", u"q", u"put\r\nback"});
  // The extra step answers the put-back question with Yes.
  startUp({[](QWidget& dialog) {
    auto* box = qobject_cast<QMessageBox*>(&dialog);
    ASSERT_NE(box, nullptr);
    box->button(QMessageBox::Yes)->click();
  }});
  BoxEdit& answer = window.textEdit(TextBox::answer);
  ASSERT_EQ(platform.boxText(TextBox::answer), u"put\r\nback");
  EXPECT_EQ(window.focusWidget(), &window.textEdit(TextBox::question));
  EXPECT_TRUE(answer.textCursor().atEnd());
  EXPECT_FALSE(answer.textCursor().hasSelection());

  // Tab from the question box must move the focus to the answer box.
  pressKey(*window.focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(window.focusWidget(), &answer);
  type(answer, " and on");
  EXPECT_EQ(platform.boxText(TextBox::answer), u"put\r\nback and on");
}

// ---- Something else in the draft's place ----------------------------------------------------

enum class OddDraft { fifo, folder, tooLarge };

// Opens a FIFO for writing once the deadline passes, unless cancelled first: a reader blocked on
// it then reads an empty file, so that a start that hangs fails the test instead of freezing it.
class FifoRelease {
 public:
  // The thread starts in the initialiser list. path_, mutex_, cancelled_ and the flags are
  // declared before thread_, so they exist before it runs.
  FifoRelease(std::string path, std::chrono::seconds after)
      : path_(std::move(path)), thread_([this, after] {
          std::unique_lock lock(mutex_);
          // With the predicate, wait_for returns true if cancel_ was set before the timeout and
          // false on timeout. Spurious wakes are checked again.
          if (cancelled_.wait_for(lock, after, [this] { return cancel_; })) return;
          // Set before the open, so released() reports that the deadline passed even if the open
          // then fails.
          released_ = true;
          // A non-blocking open for writing fails unless a reader has the FIFO open. The immediate
          // close then gives that reader end of file. For the folder case the open fails, and a
          // regular file is opened without truncation.
          const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
          if (fd >= 0) ::close(fd);
        }) {}
  // Cancels the wait and joins, so the thread never outlives path_ or the test.
  ~FifoRelease() {
    {
      const std::lock_guard lock(mutex_);
      cancel_ = true;
    }
    cancelled_.notify_all();
    thread_.join();
  }
  bool released() {
    const std::lock_guard lock(mutex_);
    return released_;
  }

 private:
  std::string path_;
  std::mutex mutex_;
  std::condition_variable cancelled_;
  bool cancel_ = false;
  bool released_ = false;
  std::thread thread_;
};

class OddDraftTest : public DraftWindowTest, public ::testing::WithParamInterface<OddDraft> {};

// The start neither waits on it nor reads more than a draft can be: the student is told, the
// window opens, and nothing typed in this run takes its place.
TEST_P(OddDraftTest, IsNamedInAMessageAndLeftAsItIs) {
  const std::string folder = dataRoot.path().toStdString() + "/state/labdesk/drafts";
  const std::string path = folder + "/" + kDraftName;
  fs::create_directories(folder);
  std::string reason;
  switch (GetParam()) {
    case OddDraft::fifo:
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
      reason = "not a regular file";
      break;
    case OddDraft::folder:
      fs::create_directory(path);
      reason = std::strerror(EISDIR);
      break;
    case OddDraft::tooLarge:
      std::ofstream(path).close();
      // One byte over the limit.
      fs::resize_file(path, QtDraftFiles::kLongestDraft + 1);  // sparse: no disk is filled
      reason = std::strerror(EFBIG);
      break;
  }
  // Checked after typing and a forced save: the odd entry must be left exactly as it was.
  const auto unchanged = [&] {
    switch (GetParam()) {
      case OddDraft::fifo:
        return fs::is_fifo(path);
      case OddDraft::folder:
        return fs::is_directory(path);
      case OddDraft::tooLarge:
        return fs::is_regular_file(path) && fs::file_size(path) == QtDraftFiles::kLongestDraft + 1;
    }
    return false;
  };
  {
    // Ten seconds, far more than a start that does not wait should take.
    FifoRelease release(path, std::chrono::seconds(10));
    startUp({acknowledgeMessage(QString::fromStdU16String(draftProblemMessage(path, reason)))});
    // Read before the destructor cancels the release, so a start that blocked until the FIFO was
    // opened is caught.
    EXPECT_FALSE(release.released()) << "the start waited on the draft";
  }
  ASSERT_TRUE(window.isVisible());

  QWidget& answer = window.textEdit(TextBox::answer);
  answer.setFocus();
  selectAll(answer);
  type(answer, "typed");
  // Runs the pause handler directly instead of waiting for the timer, and finish lets any write
  // complete before the check.
  platform.runHandler(form, kTypingPausedHandler);
  platform.draftFiles().finish();
  EXPECT_TRUE(unchanged());
  EXPECT_EQ(endCalls, 0);
}

INSTANTIATE_TEST_SUITE_P(Drafts, OddDraftTest,
                         ::testing::Values(OddDraft::fifo, OddDraft::folder, OddDraft::tooLarge),
                         [](const ::testing::TestParamInfo<OddDraft>& param) {
                           switch (param.param) {
                             case OddDraft::fifo:
                               return "Fifo";
                             case OddDraft::folder:
                               return "Folder";
                             case OddDraft::tooLarge:
                               return "TooLarge";
                           }
                           // Needed because the switch has no default.
                           return "";
                         });

// ---- After a kill -----------------------------------------------------------------------------

// Run in a child process: starts the window, types, waits until the draft is on the disk, says
// so and waits to be killed.
TEST(DraftChild, TypesAndWaitsToBeKilled) {
  // Marks a run as the child and gives it the root folder, all in one variable.
  const char* root = std::getenv("LABDESK_DRAFT_CHILD");
  if (root == nullptr) GTEST_SKIP() << "run by DraftAfterAKill";
  int ends = 0;
  QtPlatform platform(
      {std::string(root) + "/data", [&] { ++ends; }, std::string(root) + "/drafts"});
  cmd_pend_exp form(platform);
  platform.connectHandlers(form);
  {
    ModalDriver driver(answerStartUp());
    platform.runHandler(form, kLoadHandler);
  }
  platform.mainWindow().show();
  QWidget& answer = platform.mainWindow().textEdit(TextBox::answer);
  answer.setFocus();
  selectAll(answer);
  type(answer, "lost to a kill?");
  // Return breaks the line, which comes back as CR LF after the restart.
  pressKey(answer, Qt::Key_Return);
  type(answer, "no");
  const fs::path draft = std::string(root) + "/drafts/" + kDraftName;
  ASSERT_TRUE(processEventsUntil([&] { return fs::exists(draft); }, 10000));
  // The parent waits for this exact line. fflush is needed because stdout into a pipe is fully
  // buffered.
  std::printf("typed\n");
  std::fflush(stdout);
  // The condition never holds, so events keep being processed for up to 120 s while the parent
  // kills the process.
  processEventsUntil([] { return false; }, 120000);
}

class DraftAfterAKill : public ::testing::TestWithParam<bool> {};

TEST_P(DraftAfterAKill, IsOfferedBackAtTheNextStart) {
  const bool yes = GetParam();
  QTemporaryDir root;
  const std::string rootPath = root.path().toStdString();

  // The child: this program again, running the test above.
  Child child =
      spawnThisTest("DraftChild.TypesAndWaitsToBeKilled", {"LABDESK_DRAFT_CHILD=" + rootPath});
  ASSERT_GT(child.pid, 0);
  // The kill comes whether or not the line came, so the child is never left running.
  const bool typed = waitForLine(child, "typed\n");
  kill(child.pid, SIGKILL);
  int status = 0;
  // The child is reaped before `typed` is asserted, so a failure does not leave a zombie.
  ASSERT_EQ(waitpid(child.pid, &status, 0), child.pid);
  ASSERT_TRUE(typed) << "the child never typed";
  // The child must have died from a signal, not by ending itself.
  ASSERT_TRUE(WIFSIGNALED(status));

  // The next start.
  int ends = 0;
  // A new platform over the same folders stands for the next start.
  QtPlatform platform({rootPath + "/data", [&] { ++ends; }, rootPath + "/drafts"});
  cmd_pend_exp form(platform);
  platform.connectHandlers(form);
  std::vector<ModalDriver::Step> steps = answerStartUp();
  steps.push_back([yes](QWidget& dialog) {
    auto* box = qobject_cast<QMessageBox*>(&dialog);
    ASSERT_NE(box, nullptr) << dialog.metaObject()->className();
    EXPECT_EQ(box->windowTitle().toStdString(), "labdesk");
    const std::string text = box->text().toStdString();
    EXPECT_TRUE(text.starts_with("labdesk found a response that was typed on ")) << text;
    EXPECT_TRUE(
        text.ends_with(" and not recorded. Put it back into the answer box?\n\n"
                       "lost to a kill?\nno"))
        << text;
    EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Yes));
    // Return takes the default Yes button and Escape answers No.
    pressKey(dialog, yes ? Qt::Key_Return : Qt::Key_Escape);
  });
  {
    ModalDriver driver(std::move(steps));
    platform.runHandler(form, kLoadHandler);
  }
  ASSERT_FALSE(form.ended());
  const std::string drafts = rootPath + "/drafts";
  if (yes) {
    // With Yes the text is back, CR LF included, and the draft file stays until the response is
    // recorded.
    EXPECT_EQ(platform.boxText(TextBox::answer), u"lost to a kill?\r\nno");
    EXPECT_TRUE(fs::exists(drafts + "/" + kDraftName));
  } else {
    // With No the box holds its usual single blank, and once finish has let the writes complete
    // the draft sits in set-aside instead.
    EXPECT_EQ(platform.boxText(TextBox::answer), u" ");
    platform.draftFiles().finish();
    EXPECT_FALSE(fs::exists(drafts + "/" + kDraftName));
    const std::set<std::string> aside = namesIn(drafts + "/set-aside");
    // Exactly one file is set aside. Its name is not checked.
    ASSERT_EQ(aside.size(), 1u);
    const std::optional<std::string> bytes = contentOf(drafts + "/set-aside/" + *aside.begin());
    ASSERT_TRUE(bytes);
    EXPECT_EQ(parseDraft(*bytes)->text, u"lost to a kill?\r\nno");
  }
  EXPECT_EQ(ends, 0);
}

INSTANTIATE_TEST_SUITE_P(Drafts, DraftAfterAKill, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? "YesPutsItBack" : "NoSetsItAside";
                         });

}  // namespace
}  // namespace labdesk::testing
