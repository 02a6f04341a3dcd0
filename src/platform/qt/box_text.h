// The text of a multi-line box as the window class sees it: line breaks as CR LF, and exactly the
// text last set for as long as the user has not edited the box since.
#pragma once

#include <QObject>
#include <QString>
#include <string>
#include <string_view>

#include "platform/shared_text.h"

class QPlainTextEdit;

namespace labdesk {

// CR LF pairs become the toolkit's line breaks; every other character is kept.
QString toEditorText(std::u16string_view text);
// The editor's paragraphs and forced line breaks (Shift+Enter) become CR LF.
std::u16string fromEditorDocument(const QPlainTextEdit& edit);

class BoxText : public QObject {
  Q_OBJECT

 public:
  explicit BoxText(QPlainTextEdit& edit);

  SharedText text() const;
  void setText(const SharedText& text);

  // Whether the user has changed the box since the text was last set.
  bool editedByUser() const { return editedByUser_; }

 private:
  void show(const SharedText& text);

  QPlainTextEdit& edit_;
  SharedText lastSet_;
  bool editedByUser_ = false;
  bool settingText_ = false;
};

}  // namespace labdesk
