// Whole runs in the real window: start-up through the real input boxes, then the buttons and the
// timer wired to the window class.
#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTimer>

#include "gui/picture_box_widget.h"
#include "gui_fixture.h"
#include "modal_driver.h"
#include "platform/drive_paths.h"
#include "questions/question_bank.h"
#include "window/cmd_pend_exp.h"
#include "window/events.h"
#include "window/messages.h"

namespace labdesk::testing {
namespace {

const QString kPlacePrompt = "Enter 1 for home user, 2 for TOLMAR LAN user";
const QString kNamePrompt = "Your full name:  ";
const QString kInitialsPrompt =
    "Your initials (use all 3 initials and always use the same three initials when submitting "
    "work):  ";
const QString kAssignmentPrompt = "Assignment Number:  ";

class WholeRunTest : public QtPlatformTest {
 protected:
  WholeRunTest() { platform.connectHandlers(form); }

  void startUp(const QString& assignment, std::vector<ModalDriver::Step> afterwards = {}) {
    std::vector<ModalDriver::Step> steps{
        typeAndAccept(kPlacePrompt, "1"), typeAndAccept(kNamePrompt, "Ann Lee"),
        typeAndAccept(kInitialsPrompt, "AL"), typeAndAccept(kAssignmentPrompt, assignment)};
    steps.insert(steps.end(), afterwards.begin(), afterwards.end());
    ModalDriver driver(std::move(steps));
    platform.runHandler(form, kLoadHandler);
  }

  QString hostPath(std::u16string_view programPath) const {
    return QString::fromStdString(mapWindowsPath(programPath, dataRoot.path().toStdString()));
  }

  cmd_pend_exp form{platform};
};

TEST_F(WholeRunTest, StartUpThenNextQuestionShowsTheFirstQuestion) {
  startUp("1");
  ASSERT_FALSE(form.ended());
  EXPECT_EQ(endCalls, 0);
  EXPECT_TRUE(QFileInfo::exists(hostPath(u"z:\\izerevad\\masterFile_Ann_Lee.txt")));

  window.show();
  window.button("cmdNextQuestion")->click();
  EXPECT_EQ(platform.boxText(TextBox::question), storedQuestionBank().at(2));
  EXPECT_EQ(window.textEdit(TextBox::question).toPlainText().toStdU16String(),
            storedQuestionBank().at(2));
}

TEST_F(WholeRunTest, UnknownAssignmentEndsTheProgramBeforeTheWindowShows) {
  startUp(
      "2",
      {acknowledgeMessage(QString::fromStdU16String(std::u16string(kInvalidAssignmentMessage)))});
  EXPECT_TRUE(form.ended());
  EXPECT_EQ(endCalls, 1);
  EXPECT_FALSE(window.isVisible());
}

TEST_F(WholeRunTest, PendExpStartsTheTimerWhoseTicksDrawCircles) {
  startUp("1");
  window.show();
  QApplication::processEvents();
  PictureBoxWidget& picture1 = window.pictureBox(PictureBox::picture1);
  EXPECT_TRUE(picture1.overlay().isNull());

  window.button("cmd_pend_exp")->click();
  EXPECT_TRUE(window.timer().isActive());
  EXPECT_TRUE(processEventsUntil([&] { return !picture1.overlay().isNull(); }))
      << "no tick drew a circle";
}

}  // namespace
}  // namespace labdesk::testing
