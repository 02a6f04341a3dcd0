// The multi-line boxes' texts: line break conversion and the cache of the text last set.
#include "platform/qt/box_text.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

namespace labdesk {
namespace {

QString qStringOf(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

}  // namespace

QString toEditorText(std::u16string_view text) {
  QString result;
  result.reserve(static_cast<qsizetype>(text.size()));
  std::size_t start = 0;
  for (std::size_t crlf = text.find(u"\r\n"); crlf != std::u16string_view::npos;
       crlf = text.find(u"\r\n", start)) {
    result += qStringOf(text.substr(start, crlf - start));
    result += QChar(u'\n');
    start = crlf + 2;
  }
  result += qStringOf(text.substr(start));
  return result;
}

std::u16string fromEditorDocument(const QPlainTextEdit& edit) {
  std::u16string result;
  bool first = true;
  for (QTextBlock block = edit.document()->begin(); block.isValid(); block = block.next()) {
    if (!first) result += u"\r\n";
    first = false;
    for (const QChar character : block.text()) {
      // Shift+Enter breaks a line inside a paragraph; to a reader it is a line break like any.
      if (character == QChar::LineSeparator) {
        result += u"\r\n";
      } else {
        result += character.unicode();
      }
    }
  }
  return result;
}

BoxText::BoxText(QPlainTextEdit& edit) : QObject(&edit), edit_(edit) {
  connect(&edit_, &QPlainTextEdit::textChanged, this, [this] {
    if (!settingText_) editedByUser_ = true;
  });
  lastSet_ = fromEditorDocument(edit_);
}

SharedText BoxText::text() const {
  return editedByUser_ ? fromEditorDocument(edit_) : lastSet_;
}

void BoxText::setText(const SharedText& text) {
  settingText_ = true;
  show(text);
  settingText_ = false;
  lastSet_ = text;
  editedByUser_ = false;
}

void BoxText::show(const SharedText& text) {
  // The one place that puts a text on screen. A text that extends the one shown (the question
  // flow appends a line at a time) can become a single insert at the end here.
  edit_.setPlainText(toEditorText(text));
}

}  // namespace labdesk
