// The text of a multi-line box as the window class sees it: line breaks as CR LF, and exactly the
// text last set for as long as the user has not edited the box since.
#pragma once

#include <QObject>

#include "text/shared_text.h"

class QPlainTextEdit;

namespace labdesk {

class BoxText : public QObject {
  Q_OBJECT

 public:
  explicit BoxText(QPlainTextEdit& edit);

  SharedText text() const;
  // Replaces the box's text.
  void setText(const SharedText& text);
  // Puts `more` after the box's text. Costs what it adds, however much the box holds.
  void append(const SharedText& more);

 signals:
  // The user changed the text: typed, deleted, pasted, undid.
  void edited();

 private:
  // Puts `more` after the text shown, which is `lastSet_`.
  void appendToShown(const SharedText& more);
  void showFromStart();
  bool lastParagraphBelowView() const;

  QPlainTextEdit& edit_;
  // What the box shows, as the window class sees it. Once the user has edited the box it is read
  // back from the editor, and kept, when next asked for.
  mutable SharedText lastSet_;
  mutable bool editedByUser_ = false;
  bool settingText_ = false;
};

}  // namespace labdesk
