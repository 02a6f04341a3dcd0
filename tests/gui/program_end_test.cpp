// The program's real end: the process ends at once, without its destructors, and leaves nothing of
// its own behind in the state folder.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "child_process.h"
#include "gui/main_window.h"
#include "gui/qt_platform.h"
#include "modal_driver.h"
#include "window/cmd_pend_exp.h"
#include "window/events.h"

namespace labdesk::testing {
namespace {

namespace fs = std::filesystem;

// Run in a child process: records a response and ends the program the way the variable says,
// through the desktop's own end of the process.
TEST(EndChild, RecordsAndEnds) {
  // ProgramEnd sets both variables when it spawns this test. In an ordinary run they are missing
  // and the test skips.
  const char* root = std::getenv("LABDESK_END_CHILD");
  const char* how = std::getenv("LABDESK_END_HOW");
  if (root == nullptr || how == nullptr) GTEST_SKIP() << "run by ProgramEnd";
  // The end callback is left empty, so the desktop's own end of the process is used and the
  // process exits from inside the click or close.
  QtPlatform platform({std::string(root) + "/data", {}, std::string(root) + "/drafts"});
  cmd_pend_exp form(platform);
  platform.connectHandlers(form);
  {
    ModalDriver driver(answerStartUp());
    platform.runHandler(form, kLoadHandler);
  }
  MainWindow& window = platform.mainWindow();
  window.show();
  window.button("cmdNextQuestion")->click();
  // This text reaches the master file through the enter-response click below, before the end.
  platform.setBoxText(TextBox::answer, std::u16string(u"recorded before the end"));
  window.button("cmd_enter_response")->click();
  if (std::string_view(how) == "quit") {
    window.button("cmd_quit")->click();
  } else {
    window.close();
  }
  // This line is reached only if the click or close returned, which means the process did not end.
  ADD_FAILURE() << "the program did not end";
}

class ProgramEnd : public ::testing::TestWithParam<const char*> {};

TEST_P(ProgramEnd, LeavesNoIntentFileBehind) {
  QTemporaryDir root;
  const std::string rootPath = root.path().toStdString();
  Child child = spawnThisTest(
      "EndChild.RecordsAndEnds",
      {"LABDESK_END_CHILD=" + rootPath, std::string("LABDESK_END_HOW=") + GetParam()});
  // A pid of zero or below means the child could not be spawned.
  ASSERT_GT(child.pid, 0);
  const int status = waitForEnd(child, std::chrono::seconds(120));
  // The child must exit normally with 0; dying from a signal fails WIFEXITED, and a child that got
  // past its ADD_FAILURE would finish its test run with a failure.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

  std::ifstream master(rootPath + "/data/z/izerevad/masterFile_Ann_Lee.txt", std::ios::binary);
  const std::string recorded(std::istreambuf_iterator<char>(master), {});
  EXPECT_NE(recorded.find("recorded before the end"), std::string::npos) << "nothing was recorded";
  const fs::path intents = rootPath + "/data/.labdesk-state/intents";
  // The folder must exist to show that a write went through an intent. Any entry left inside it
  // fails the test, so an empty folder shows every intent was removed before the end.
  ASSERT_TRUE(fs::is_directory(intents)) << "no block went through an intent";
  for (const auto& entry : fs::directory_iterator(intents)) {
    ADD_FAILURE() << "left behind: " << entry.path().filename();
  }
}

// Each case is named after its way of ending, clicking quit or closing the window.
INSTANTIATE_TEST_SUITE_P(Ends, ProgramEnd, ::testing::Values("quit", "close"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           return std::string(param.param) == "quit" ? "QuitProgram"
                                                                     : "WindowClosed";
                         });

}  // namespace
}  // namespace labdesk::testing
