// Whole runs in the real window: start-up through the real input boxes, then the buttons and the
// timer wired to the window class.
#include <QAbstractButton>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <QTimer>
#include <set>
#include <stdexcept>
#include <string_view>

#include "formats/bank_files.h"
#include "gui/picture_box_widget.h"
#include "gui_fixture.h"
#include "modal_driver.h"
#include "platform/drive_paths.h"
#include "window/cmd_pend_exp.h"
#include "window/events.h"
#include "window/messages.h"

namespace labdesk::testing {
namespace {

// form is a member of this class, so it is built after the fixture's platform it refers to, and
// before the constructor body connects its handlers.
class WholeRunTest : public QtPlatformTest {
 protected:
  WholeRunTest() { platform.connectHandlers(form); }

  // The start-up answers come first, then any steps for dialogs the load handler opens after them.
  void startUp(const QString& assignment, std::vector<ModalDriver::Step> afterwards = {}) {
    std::vector<ModalDriver::Step> steps = answerStartUp(assignment);
    steps.insert(steps.end(), afterwards.begin(), afterwards.end());
    // The driver must exist before runHandler, because the modal dialogs open inside that call. It
    // is destroyed once the handler returns.
    ModalDriver driver(std::move(steps));
    platform.runHandler(form, kLoadHandler);
  }

  // Turns a drive path as the program writes it into the matching file under the temporary data
  // root.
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
  // Both the platform's stored text and the widget's plain text are compared, so what is shown
  // matches what the handlers set.
  EXPECT_EQ(platform.boxText(TextBox::question), storedQuestionBank().at(2));
  EXPECT_EQ(window.textEdit(TextBox::question).toPlainText().toStdU16String(),
            storedQuestionBank().at(2));
}

TEST_F(WholeRunTest, UnknownAssignmentEndsTheProgramBeforeTheWindowShows) {
  // Assignment "2" is expected to be refused, and its message box follows the four start-up boxes.
  startUp(
      "2",
      {acknowledgeMessage(QString::fromStdU16String(std::u16string(kInvalidAssignmentMessage)))});
  EXPECT_TRUE(form.ended());
  // The fixture counts the end instead of ending the process, so exactly one call is expected and
  // the window must never have been shown.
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
  // Ticks arrive only through the event loop, so the test waits, by default up to 10 s, for a tick
  // to create the overlay.
  EXPECT_TRUE(processEventsUntil([&] { return !picture1.overlay().isNull(); }))
      << "no tick drew a circle";
}

// One session through the real buttons, each bound button clicked once, each with an effect
// seen on the window or in the files.
TEST_F(WholeRunTest, EveryBoundButtonRunsItsHandler) {
  startUp("1");
  window.show();
  // An empty step list means any dialog during the session is treated as trouble and fails the
  // test.
  ModalDriver noDialogExpected({});
  std::set<std::string_view> clicked;
  const auto click = [&](std::string_view name) {
    clicked.insert(name);
    window.button(name)->click();
    // Processing events after each click lets queued work finish before the checks that follow.
    QApplication::processEvents();
  };
  const auto type = [&](TextBox box, const QString& text) {
    window.textEdit(box).setPlainText(text);
  };
  const auto fileText = [&](std::u16string_view path) {
    QFile file(hostPath(path));
    // A file that cannot be opened reads as empty text, so the contains() checks fail rather than
    // throw.
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
  };

  click("cmdNextQuestion");
  EXPECT_EQ(platform.boxText(TextBox::question), storedQuestionBank().at(2));
  type(TextBox::answer, "my first answer");
  click("cmd_enter_response");
  EXPECT_TRUE(fileText(u"z:\\izerevad\\masterFile_Ann_Lee.txt").contains("my first answer"));
  EXPECT_EQ(platform.boxText(TextBox::answer), u"");

  click("cmdNextQuestion");
  type(TextBox::answer, "a note to self");
  click("cmd_save_as_notes");
  EXPECT_TRUE(fileText(u"z:\\izerevad\\notes_Ann_Lee.txt").contains("a note to self"));

  click("cmd_display_note_file");
  EXPECT_TRUE(window.textEdit(TextBox::question).toPlainText().contains("a note to self"));
  click("cmd_displayCumulativeText");
  const QString history = window.textEdit(TextBox::question).toPlainText();
  EXPECT_TRUE(history.contains("my first answer") && history.contains("a note to self"));

  type(TextBox::answer, "to be cleared");
  click("cmd_clear_answer_box");
  EXPECT_EQ(platform.boxText(TextBox::answer), u"");

  const SharedText shownBefore = platform.boxText(TextBox::question);
  click("cmd_next_picture");  // no routine line follows: nothing changes
  EXPECT_EQ(platform.boxText(TextBox::question), shownBefore.str());

  QImage picture(8, 8, QImage::Format_RGB32);
  picture.fill(Qt::red);
  QGuiApplication::clipboard()->setImage(picture);
  click("cmd_copy_picture");
  EXPECT_EQ(window.pictureBox(PictureBox::picture2).picture().pixel(0, 0), qRgb(255, 0, 0));

  click("cmd_pend_exp");
  EXPECT_TRUE(window.timer().isActive());

  click("cmd_quit");
  EXPECT_EQ(endCalls, 1);

  std::set<std::string_view> bound;
  for (const ClickBinding& binding : clickBindings()) bound.insert(binding.control);
  // Comparing the clicked names with every bound control makes a new binding that this session
  // does not click fail the test.
  EXPECT_EQ(clicked, bound);
}

TEST_F(WholeRunTest, AClickBoundToNoButtonStopsTheWiring) {
  // A second platform with its own form is used, so the fixture's platform and form are never
  // wired.
  QtPlatform other(
      {dataRoot.path().toStdString(), [] {}, dataRoot.path().toStdString() + "/drafts"});
  cmd_pend_exp otherForm(other);
  const ClickBinding misspelt[] = {{"cmd_enter_respons", &cmd_pend_exp::cmd_enter_response_Click}};
  // "cmd_enter_respons" names no button, and connectHandlers is expected to throw logic_error
  // instead of skipping the binding.
  EXPECT_THROW(other.connectHandlers(otherForm, misspelt), std::logic_error);
}

}  // namespace
}  // namespace labdesk::testing
