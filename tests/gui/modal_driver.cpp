// The modal dialog driver of the GUI tests.
#include "modal_driver.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace labdesk::testing {
namespace {

// Takes the first button box found in the dialog and returns one of its standard buttons. The
// result is nullptr when there is no box or the box lacks that button, so each caller asserts
// before clicking.
QAbstractButton* dialogButton(QWidget& dialog, QDialogButtonBox::StandardButton which) {
  auto* buttons = dialog.findChild<QDialogButtonBox*>();
  return buttons != nullptr ? buttons->button(which) : nullptr;
}

// Checks the input box and returns it; nullptr (after a failure) when the dialog is another.
QInputDialog* checkedInputBox(QWidget& dialog, const QString& prompt) {
  // qobject_cast gives nullptr for any other dialog class. EXPECT_NE only records that failure and
  // does not return, so the explicit check below is what stops the title and prompt checks.
  auto* input = qobject_cast<QInputDialog*>(&dialog);
  EXPECT_NE(input, nullptr) << "expected an input box, got " << dialog.metaObject()->className();
  if (input == nullptr) return nullptr;
  EXPECT_EQ(input->windowTitle().toStdString(), "labdesk");
  EXPECT_EQ(input->labelText().toStdString(), prompt.toStdString());
  EXPECT_EQ(input->inputMode(), QInputDialog::TextInput);
  // The box must open empty, so the inserted answer becomes the whole text rather than being added
  // to a default.
  EXPECT_TRUE(input->textValue().isEmpty()) << "the input box offers no default text";
  return input;
}

}  // namespace

// The failure sink turns each trouble the driver reports into a non-fatal gtest failure, so a
// wrong dialog or a missed deadline fails the running test.
ModalDriver::ModalDriver(std::vector<Step> steps, std::chrono::milliseconds deadline)
    : DialogDriver(
          std::move(steps), {}, [](const std::string& what) { ADD_FAILURE() << what; }, deadline) {}

// prompt and answer are captured by value because the step runs later, when the dialog appears,
// after this call has returned.
ModalDriver::Step typeAndAccept(QString prompt, QString answer) {
  return [prompt, answer](QWidget& dialog) {
    QInputDialog* input = checkedInputBox(dialog, prompt);
    if (input == nullptr) return;
    auto* field = input->findChild<QLineEdit*>();
    // An ASSERT inside the lambda leaves only the step, not the test, so a box without a field
    // stays open for the driver to report.
    ASSERT_NE(field, nullptr);
    field->insert(answer);
    QAbstractButton* ok = dialogButton(*input, QDialogButtonBox::Ok);
    ASSERT_NE(ok, nullptr);
    ok->click();
  };
}

ModalDriver::Step cancelInput(QString prompt) {
  return [prompt](QWidget& dialog) {
    QInputDialog* input = checkedInputBox(dialog, prompt);
    if (input == nullptr) return;
    // Text is typed before Cancel so that a cancelled box is shown to discard typed input, not
    // just an empty one.
    input->findChild<QLineEdit*>()->insert(QStringLiteral("typed, then cancelled"));
    QAbstractButton* cancel = dialogButton(*input, QDialogButtonBox::Cancel);
    ASSERT_NE(cancel, nullptr);
    cancel->click();
  };
}

// The steps are answered in this order, and each prompt must equal the box's label exactly,
// trailing spaces included.
std::vector<ModalDriver::Step> answerStartUp(const QString& assignment) {
  return {typeAndAccept("Enter 1 for home user, 2 for TOLMAR LAN user", "1"),
          typeAndAccept("Your full name:  ", "Ann Lee"),
          typeAndAccept("Your initials (use all 3 initials and always use the same three initials "
                        "when submitting work):  ",
                        "AL"),
          typeAndAccept("Assignment Number:  ", assignment)};
}

ModalDriver::Step acknowledgeMessage(QString text) {
  return [text](QWidget& dialog) {
    auto* box = qobject_cast<QMessageBox*>(&dialog);
    ASSERT_NE(box, nullptr) << "expected a message box, got " << dialog.metaObject()->className();
    EXPECT_EQ(box->windowTitle().toStdString(), "labdesk");
    EXPECT_EQ(box->text().toStdString(), text.toStdString());
    EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
    // The ASSERT on exactly one button makes the front() calls below safe, since the list cannot
    // be empty.
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->standardButton(box->buttons().front()), QMessageBox::Ok);
    box->buttons().front()->click();
  };
}

}  // namespace labdesk::testing
