// The desktop platform.
#include "gui/qt_platform.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

#include "gui/first_paint_preparer.h"
#include "gui/main_window.h"
#include "gui/picture_box_widget.h"
#include "gui/qt_draft_files.h"
#include "platform/drive_paths.h"
#include "runtime/clock.h"
#include "window/cmd_pend_exp.h"
#include "window/events.h"

namespace labdesk {
namespace {

constexpr int kInputFieldCharacters = 45;

// A dialog's text: its line breaks as the toolkit's, never read as markup.
QString dialogText(const std::u16string& text) {
  QString result = QString::fromStdU16String(text);
  result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return result;
}

void endProcess() {
  // Every file was closed and synced before the end was called. The end may come from deep inside
  // a click or a dialog, or during start-up before the event loop runs; returning from here would
  // let the caller's code and the toolkit's event processing go on, and tearing the window down
  // from inside one of its own signals is unsafe. So the process ends here, at once, with only the
  // standard streams flushed.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(EXIT_SUCCESS);
}

}  // namespace

QtPlatform::QtPlatform(QtPlatformOptions options)
    : window_(std::make_unique<MainWindow>()),
      files_(options.dataRoot.empty() ? PosixHostFiles(defaultDataRoot(), defaultStateFolder())
                                      : PosixHostFiles(std::move(options.dataRoot))),
      drafts_(std::make_unique<QtDraftFiles>(options.draftsFolder.empty()
                                                 ? defaultStateFolder() + "/drafts"
                                                 : std::move(options.draftsFolder))),
      end_(options.endProgram ? std::move(options.endProgram) : std::function<void()>([this] {
        // No destructor runs after this: this process's intent file goes first.
        files_.closeIntentFile();
        endProcess();
      })) {
  // The dialogs carry the window's icon.
  QApplication::setWindowIcon(window_->windowIcon());
}

QtPlatform::~QtPlatform() = default;

bool QtPlatform::runHandler(cmd_pend_exp& form, void (cmd_pend_exp::*handler)()) {
  if (handlerRunning_) return false;
  handlerRunning_ = true;
  struct Finish {
    bool& running;
    ~Finish() { running = false; }
  } finish{handlerRunning_};
  form.dispatch(handler);
  return true;
}

void QtPlatform::connectHandlers(cmd_pend_exp& form, std::span<const ClickBinding> bindings) {
  for (const ClickBinding& binding : bindings) {
    QAbstractButton* button = window_->button(binding.control);
    // A binding that finds no button is a slip in the tables, never a control to pass over.
    if (button == nullptr) {
      throw std::logic_error("a click is bound to \"" + std::string(binding.control) +
                             "\", which is no button of the window");
    }
    QObject::connect(button, &QAbstractButton::clicked, window_.get(),
                     [this, &form, handler = binding.handler] { runHandler(form, handler); });
  }
  QObject::connect(&window_->timer(), &QTimer::timeout, window_.get(),
                   [this, &form] { runHandler(form, kTimerHandler); });

  // The draft is kept a second after the first keystroke it has not seen: the keystroke itself
  // only starts a timer that is not already running.
  auto* typing = new QTimer(window_.get());
  typing->setSingleShot(true);
  typing->setInterval(kDraftDelayMs);
  QObject::connect(window_.get(), &MainWindow::answerEdited, typing, [typing] {
    if (!typing->isActive()) typing->start();
  });
  QObject::connect(typing, &QTimer::timeout, window_.get(), [this, &form, typing] {
    // A handler's dialog is open: try again once it is done.
    if (!runHandler(form, kTypingPausedHandler)) typing->start();
  });
  QObject::connect(drafts_.get(), &QtDraftFiles::problemFound, window_.get(),
                   [this, &form] { runHandler(form, kDraftProblemHandler); });
  window_->setCloseHandler([this, &form] { return runHandler(form, kUnloadHandler); });
}

std::u16string QtPlatform::inputBox(const std::u16string& prompt) {
  // Before the window is shown, the dialogs stand on their own.
  QInputDialog dialog(window_->isVisible() ? window_.get() : nullptr);
  dialog.setWindowTitle(QString::fromUtf16(kDialogTitle));
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setLabelText(dialogText(prompt));
  if (auto* label = dialog.findChild<QLabel*>()) label->setTextFormat(Qt::PlainText);
  // Room for a full name, however short the prompt.
  if (auto* field = dialog.findChild<QLineEdit*>()) {
    field->setMinimumWidth(field->fontMetrics().averageCharWidth() * kInputFieldCharacters);
  }
  dialog.setTextValue(QString());
  if (!window_->isVisible() && !windowPrepared_) {
    windowPrepared_ = true;
    new FirstPaintPreparer(dialog, *window_);
  }
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.textValue().toStdU16String();
}

void QtPlatform::messageBox(const std::u16string& text) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromUtf16(kDialogTitle), dialogText(text),
                  QMessageBox::Ok, window_->isVisible() ? window_.get() : nullptr);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

bool QtPlatform::askYesNo(const std::u16string& text) {
  QMessageBox box(QMessageBox::Question, QString::fromUtf16(kDialogTitle), dialogText(text),
                  QMessageBox::Yes | QMessageBox::No,
                  window_->isVisible() ? window_.get() : nullptr);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::Yes);
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

SharedText QtPlatform::boxText(TextBox box) {
  return window_->boxText(box);
}

void QtPlatform::setBoxText(TextBox box, const SharedText& text) {
  window_->setBoxText(box, text);
}

void QtPlatform::appendBoxText(TextBox box, const SharedText& more) {
  window_->appendBoxText(box, more);
}

void QtPlatform::moveCaretToEnd(TextBox box) {
  window_->moveCaretToEnd(box);
}

void QtPlatform::setPictureScaleHeight(PictureBox box, double height) {
  window_->pictureBox(box).setScaleHeight(height);
}

void QtPlatform::setPictureScaleWidth(PictureBox box, double width) {
  window_->pictureBox(box).setScaleWidth(width);
}

void QtPlatform::drawCircle(PictureBox box, double x, double y, double radius) {
  window_->pictureBox(box).drawCircle(x, y, radius);
}

void QtPlatform::putPictureOnClipboard(PictureBox box) {
  // A box with no picture leaves whatever the clipboard holds.
  const QImage& picture = window_->pictureBox(box).picture();
  if (picture.isNull()) return;
  QGuiApplication::clipboard()->setImage(picture);
}

void QtPlatform::takePictureFromClipboard(PictureBox box) {
  window_->pictureBox(box).setPicture(QGuiApplication::clipboard()->image());
}

void QtPlatform::enableTimer() {
  QTimer& timer = window_->timer();
  if (!timer.isActive()) timer.start();
}

void QtPlatform::beep() {
  QApplication::beep();
}

std::u16string QtPlatform::currentDate() {
  return dateText(localNow());
}

std::u16string QtPlatform::currentTime() {
  return timeText(localNow());
}

float QtPlatform::secondsSinceMidnight() {
  return secondsSinceMidnightNow();
}

void QtPlatform::seedRandom(float seed) {
  random_.seed(seed);
}

float QtPlatform::nextRandom() {
  return random_.next();
}

HostFiles& QtPlatform::hostFiles() {
  return files_;
}

DraftFiles& QtPlatform::draftFiles() {
  return *drafts_;
}

void QtPlatform::endProgram() {
  end_();
}

}  // namespace labdesk
