// The input box and the message box: real dialogs, answered by the modal driver.
#include <QInputDialog>
#include <QMessageBox>

#include "gui_fixture.h"
#include "modal_driver.h"

namespace labdesk::testing {
namespace {

using DialogTest = QtPlatformTest;

// The prompt and the typed text both have inner and trailing spaces, which must come back exactly
// as typed. A cancel gives an empty string, the same as an empty OK.
TEST_F(DialogTest, InputBoxReturnsWhatWasTypedAndEmptyOnCancel) {
  struct Case {
    const char* name;
    ModalDriver::Step step;
    std::u16string expected;
  };
  const Case cases[] = {
      {"typed and OK", typeAndAccept("Your full name:  ", "Ann  Lee "), u"Ann  Lee "},
      {"nothing typed", typeAndAccept("Your full name:  ", ""), u""},
      {"cancelled", cancelInput("Your full name:  "), u""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Each case gets its own driver, so its one step answers only the dialog that this iteration's
    // inputBox opens.
    ModalDriver driver({test.step});
    EXPECT_EQ(platform.inputBox(u"Your full name:  "), test.expected);
  }
}

TEST_F(DialogTest, MessageBoxShowsTheTextWithOneOkAndNoIcon) {
  // The step expects a plain line feed where messageBox is given CR LF.
  ModalDriver driver({acknowledgeMessage("first line\nsecond line")});
  platform.messageBox(u"first line\r\nsecond line");
}

TEST_F(DialogTest, DialogsStandAloneUntilTheWindowIsShown) {
  // Starts at &window rather than nullptr, so the checks below fail if a step never ran.
  QWidget* inputParent = &window;
  QWidget* messageParent = &window;
  {
    // Steps are taken in order: the first answers the input box and the second answers the message
    // box.
    ModalDriver driver({[&](QWidget& dialog) {
                          inputParent = dialog.parentWidget();
                          qobject_cast<QDialog*>(&dialog)->reject();
                        },
                        [&](QWidget& dialog) {
                          messageParent = dialog.parentWidget();
                          qobject_cast<QDialog*>(&dialog)->reject();
                        }});
    platform.inputBox(u"Assignment Number:  ");
    platform.messageBox(u"before the window");
  }
  EXPECT_EQ(inputParent, nullptr);
  EXPECT_EQ(messageParent, nullptr);

  window.show();
  ModalDriver driver({[&](QWidget& dialog) {
    EXPECT_EQ(dialog.parentWidget(), &window);
    EXPECT_TRUE(dialog.isModal());
    qobject_cast<QDialog*>(&dialog)->reject();
  }});
  platform.messageBox(u"over the window");
}

}  // namespace
}  // namespace labdesk::testing
