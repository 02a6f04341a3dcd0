// The multi-line boxes' texts: line break conversion, soft breaks in long lines, appends that
// cost what they add, and the cache of the text last set.
#include "gui/box_text.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <vector>

namespace labdesk {
namespace {

// The longest paragraph the editor is given. Laying one out costs a fraction of a millisecond,
// and every paragraph stays under a few screenfuls however long its line.
constexpr qsizetype kLongestParagraph = 2048;
// Lines share a paragraph until it holds this many characters: every paragraph costs the editor
// memory of its own, while a line appended to the last one costs laying that one out again.
constexpr qsizetype kFullParagraph = kLongestParagraph / 2;

// How much of a text is laid out and inserted at a time.
constexpr std::size_t kPieceCharacters = 1 << 16;

constexpr int kSoftBreakProperty = QTextFormat::UserProperty + 1;

QTextCharFormat softBreakFormat() {
  QTextCharFormat format;
  format.setProperty(kSoftBreakProperty, true);
  return format;
}

// A text as the editor's paragraphs: a line break as '\n' where it ends a paragraph and as a line
// separator inside one, and where the long lines are to be broken softly.
struct EditorText {
  QString text;
  std::vector<qsizetype> softBreaks;  // positions in `text` where a paragraph begins, ascending
};

bool isBlank(QChar character) {
  return character == u' ' || character == u'\t';
}

// Where the next paragraph begins when more than the longest paragraph follows `start`: after the
// last blank of the paragraph's second half, as a wrap would break; with no blank there, at its
// end, though never inside a surrogate pair, before a combining mark or next to a line separator.
qsizetype nextParagraphStart(const QString& text, qsizetype start) {
  const qsizetype limit = start + kLongestParagraph;
  for (qsizetype position = limit; position > start + kFullParagraph; --position) {
    if (isBlank(text[position - 1]) && text[position] != QChar::LineSeparator) return position;
  }
  qsizetype position = limit;
  while (position > start + 1 &&
         (text[position].isLowSurrogate() || text[position].isMark() ||
          text[position] == QChar::LineSeparator || text[position - 1] == QChar::LineSeparator)) {
    --position;
  }
  return position;
}

// `more` laid out after `lastParagraph`, the text of the editor's last paragraph. CR LF, a lone
// CR and a lone LF each break the line, as the editor has always shown them: with a line
// separator while the paragraph is short, else by ending it. The layout depends on the text
// alone, so a text shown in one piece and one shown by appends are laid out alike.
EditorText layOut(const QString& lastParagraph, std::u16string_view more) {
  EditorText result;
  result.text.reserve(lastParagraph.size() + static_cast<qsizetype>(more.size()));
  result.text += lastParagraph;
  qsizetype paragraphStart = 0;
  const auto breakLongParagraph = [&] {
    while (result.text.size() - paragraphStart > kLongestParagraph) {
      paragraphStart = nextParagraphStart(result.text, paragraphStart);
      result.softBreaks.push_back(paragraphStart);
    }
  };
  const auto append = [&](const char16_t* from, const char16_t* to) {
    result.text.append(reinterpret_cast<const QChar*>(from), to - from);
  };

  const char16_t* const end = more.data() + more.size();
  const char16_t* run = more.data();
  for (const char16_t* at = run; at != end; ++at) {
    const char16_t character = *at;
    if (character > u'\r' && character < u'\u2029') continue;
    if (character == u'\r' || character == u'\n') {
      append(run, at);
      breakLongParagraph();
      if (result.text.size() - paragraphStart < kFullParagraph) {
        result.text += QChar(QChar::LineSeparator);
      } else {
        result.text += QChar(u'\n');
        paragraphStart = result.text.size();
      }
      if (character == u'\r' && at + 1 != end && at[1] == u'\n') ++at;
      run = at + 1;
    } else if (character == u'\u2029' || character == u'\uFDD0' || character == u'\uFDD1') {
      // The editor ends a paragraph at these as well; the character stays in the text.
      append(run, at);
      breakLongParagraph();
      result.text += QChar(character);
      run = at + 1;
      paragraphStart = result.text.size();
    }
  }
  append(run, end);
  breakLongParagraph();
  return result;
}

// Inserts `laidOut.text` from `from` on at the cursor.
void insertLaidOut(QTextCursor& cursor, const EditorText& laidOut, qsizetype from) {
  const QTextCharFormat plain;
  const QTextCharFormat softBreak = softBreakFormat();
  const QTextBlockFormat paragraph = cursor.blockFormat();
  for (const qsizetype start : laidOut.softBreaks) {
    if (start < from) continue;
    if (start > from) cursor.insertText(laidOut.text.sliced(from, start - from), plain);
    cursor.insertBlock(paragraph, softBreak);
    from = start;
  }
  if (from < laidOut.text.size()) cursor.insertText(laidOut.text.sliced(from), plain);
}

// Shows `more` after the editor's text. When the last paragraph's line grows too long, soft
// breaks go into it; nothing already shown is taken out, as text taken out of the editor is only
// reclaimed by copying all of it.
void appendPiece(QTextCursor& cursor, std::u16string_view more) {
  const QTextBlock lastParagraph = cursor.document()->lastBlock();
  const int lastStart = lastParagraph.position();
  const QString lastText = lastParagraph.text();
  const EditorText laidOut = layOut(lastText, more);
  int inserted = 0;
  for (const qsizetype start : laidOut.softBreaks) {
    if (start >= lastText.size()) break;
    cursor.setPosition(lastStart + static_cast<int>(start) + inserted++);
    cursor.insertBlock(cursor.blockFormat(), softBreakFormat());
  }
  cursor.movePosition(QTextCursor::End);
  insertLaidOut(cursor, laidOut, lastText.size());
}

// The editor's text as the window class sees it: CR LF between lines, nothing at soft breaks.
std::u16string fromEditorDocument(const QTextDocument& document) {
  std::u16string result;
  result.reserve(static_cast<std::size_t>(document.characterCount()));
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    if (block != document.begin() && !beginsAtSoftBreak(block)) result += u"\r\n";
    const QString text = block.text();
    const std::u16string_view view(reinterpret_cast<const char16_t*>(text.constData()),
                                   static_cast<std::size_t>(text.size()));
    // Shift+Enter breaks a line inside a paragraph; to a reader it is a line break like any.
    std::size_t start = 0;
    for (std::size_t at = view.find(u'\u2028'); at != std::u16string_view::npos;
         at = view.find(u'\u2028', start)) {
      result.append(view.substr(start, at - start));
      result += u"\r\n";
      start = at + 1;
    }
    result.append(view.substr(start));
  }
  return result;
}

// How many renderings of its look a scroll bar keeps: the active and the inactive window's,
// and a few positions of the handle.
constexpr std::size_t kKeptRenderings = 4;

// Whether the style, given these options for the same bar, draws the same.
bool looksAlike(const QStyleOptionSlider& a, const QStyleOptionSlider& b) {
  return a.state == b.state && a.direction == b.direction && a.rect == b.rect &&
         a.palette.currentColorGroup() == b.palette.currentColorGroup() && a.palette == b.palette &&
         a.subControls == b.subControls && a.activeSubControls == b.activeSubControls &&
         a.orientation == b.orientation && a.minimum == b.minimum && a.maximum == b.maximum &&
         a.sliderPosition == b.sliderPosition && a.sliderValue == b.sliderValue &&
         a.singleStep == b.singleStep && a.pageStep == b.pageStep && a.upsideDown == b.upsideDown;
}

}  // namespace

bool beginsAtSoftBreak(const QTextBlock& block) {
  // A paragraph's character format is that of the separator in front of it.
  return block.isValid() && block.position() > 0 &&
         block.charFormat().hasProperty(kSoftBreakProperty);
}

BoxScrollBar::Look BoxScrollBar::look() const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
          minimum() != maximum(), value() == minimum(), value() == maximum()};
}

void BoxScrollBar::sliderChange(SliderChange change) {
  if (change != SliderOrientationChange && painted_ && *painted_ == look()) return;
  QScrollBar::sliderChange(change);
}

void BoxScrollBar::paintEvent(QPaintEvent* event) {
  painted_ = look();
  // The toolkit keeps which part is hovered or pressed to itself.
  if (mousePressed_ || underMouse() ||
      style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this)) {
    QScrollBar::paintEvent(event);
    return;
  }
  const QPixmap& pixmap = rendering(restingOption());
  QPainter painter(this);
  painter.drawPixmap(0, 0, pixmap);
}

void BoxScrollBar::prepareForActiveWindow() {
  if (style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this)) return;
  QStyleOptionSlider option = restingOption();
  option.state |= QStyle::State_Active;
  option.palette.setCurrentColorGroup(QPalette::Active);
  rendering(option);
}

QStyleOptionSlider BoxScrollBar::restingOption() const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  option.subControls = QStyle::SC_All;
  return option;
}

const QPixmap& BoxScrollBar::rendering(const QStyleOptionSlider& option) {
  const qreal pixelRatio = devicePixelRatioF();
  const auto found = std::find_if(renderings_.begin(), renderings_.end(), [&](const Rendering& r) {
    return r.pixmap.devicePixelRatio() == pixelRatio && looksAlike(r.option, option);
  });
  if (found != renderings_.end()) {
    std::rotate(found, found + 1, renderings_.end());
    return renderings_.back().pixmap;
  }
  if (renderings_.size() == kKeptRenderings) renderings_.erase(renderings_.begin());
  QPixmap pixmap(option.rect.size() * pixelRatio);
  pixmap.setDevicePixelRatio(pixelRatio);
  pixmap.fill(Qt::transparent);
  if (!pixmap.isNull()) {
    // Set up as a painter on the bar itself would be.
    QPainter painter(&pixmap);
    painter.setPen(QPen(option.palette.brush(foregroundRole()), 1));
    painter.setBackground(option.palette.brush(backgroundRole()));
    painter.setFont(font());
    painter.setLayoutDirection(layoutDirection());
    style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
  }
  renderings_.push_back({option, std::move(pixmap)});
  return renderings_.back().pixmap;
}

void BoxScrollBar::mousePressEvent(QMouseEvent* event) {
  mousePressed_ = true;
  QScrollBar::mousePressEvent(event);
}

void BoxScrollBar::mouseReleaseEvent(QMouseEvent* event) {
  QScrollBar::mouseReleaseEvent(event);
  mousePressed_ = event->buttons() != Qt::NoButton;
}

void BoxScrollBar::hideEvent(QHideEvent* event) {
  QScrollBar::hideEvent(event);
  mousePressed_ = false;
}

void BoxScrollBar::changeEvent(QEvent* event) {
  // A new style may draw differently with the same options.
  if (event->type() == QEvent::StyleChange) renderings_.clear();
  QScrollBar::changeEvent(event);
}

BoxEdit::BoxEdit(QWidget* parent) : QPlainTextEdit(parent) {
  setVerticalScrollBar(new BoxScrollBar(this));
}

QMimeData* BoxEdit::createMimeDataFromSelection() const {
  const QTextCursor cursor = textCursor();
  const int start = cursor.selectionStart();
  const int end = cursor.selectionEnd();
  const QTextDocument& document = *this->document();
  const QTextBlock first = document.findBlock(start);
  bool spansSoftBreak = false;
  for (QTextBlock block = first.next(); block.isValid() && block.position() <= end;
       block = block.next()) {
    if (beginsAtSoftBreak(block)) {
      spansSoftBreak = true;
      break;
    }
  }
  if (!spansSoftBreak) return QPlainTextEdit::createMimeDataFromSelection();

  QString text;
  for (QTextBlock block = first; block.isValid() && block.position() <= end; block = block.next()) {
    if (block.position() > start && !beginsAtSoftBreak(block)) text += u'\n';
    const int from = std::max(start - block.position(), 0);
    const int to = std::min(end - block.position(), block.length() - 1);
    if (to > from) text += QStringView(block.text()).sliced(from, to - from);
  }
  // As the editor's own copy has it.
  text.replace(QChar::LineSeparator, u'\n');
  text.replace(QChar::Nbsp, u' ');
  auto* mimeData = new QMimeData;
  mimeData->setText(text);
  return mimeData;
}

void BoxEdit::insertFromMimeData(const QMimeData* source) {
  typeWithoutSoftBreakFormat();
  QPlainTextEdit::insertFromMimeData(source);
}

void BoxEdit::keyPressEvent(QKeyEvent* event) {
  if (!isReadOnly() && editAtSoftBreak(*event)) {
    event->accept();
    return;
  }
  typeWithoutSoftBreakFormat();
  QPlainTextEdit::keyPressEvent(event);
}

void BoxEdit::inputMethodEvent(QInputMethodEvent* event) {
  typeWithoutSoftBreakFormat();
  QPlainTextEdit::inputMethodEvent(event);
}

bool BoxEdit::editAtSoftBreak(QKeyEvent& event) {
  QTextCursor cursor = textCursor();
  if (cursor.hasSelection()) return false;
  const QTextBlock block = cursor.block();
  if (event.key() == Qt::Key_Backspace && !(event.modifiers() & ~Qt::ShiftModifier)) {
    if (!cursor.atBlockStart() || !beginsAtSoftBreak(block) || block.previous().length() <= 1) {
      return false;
    }
    // The character before the break goes, as it would before a wrap.
    cursor.movePosition(QTextCursor::PreviousCharacter);
    cursor.deletePreviousChar();
    setTextCursor(cursor);
    return true;
  }
  if (event.matches(QKeySequence::Delete)) {
    const QTextBlock next = block.next();
    if (!cursor.atBlockEnd() || !beginsAtSoftBreak(next) || next.length() <= 1) return false;
    const int position = cursor.position();
    cursor.movePosition(QTextCursor::NextCharacter);
    cursor.deleteChar();
    cursor.setPosition(position);
    setTextCursor(cursor);
    return true;
  }
  if (event.matches(QKeySequence::InsertParagraphSeparator)) {
    if (!cursor.atBlockStart() || !beginsAtSoftBreak(block)) return false;
    // The line now breaks where it was shown broken.
    cursor.setPosition(block.position() - 1);
    cursor.setPosition(block.position(), QTextCursor::KeepAnchor);
    cursor.setCharFormat(QTextCharFormat());
    return true;
  }
  return false;
}

void BoxEdit::typeWithoutSoftBreakFormat() {
  // In a paragraph left empty after a soft break, what is typed would take the break's format,
  // and a line break typed there would be read as none.
  const QTextCursor cursor = textCursor();
  if (!cursor.hasSelection() && cursor.charFormat().hasProperty(kSoftBreakProperty)) {
    setCurrentCharFormat(QTextCharFormat());
  }
}

BoxText::BoxText(QPlainTextEdit& edit) : QObject(&edit), edit_(edit) {
  connect(&edit_, &QPlainTextEdit::textChanged, this, [this] {
    if (!settingText_) editedByUser_ = true;
  });
  lastSet_ = fromEditorDocument(*edit_.document());
}

SharedText BoxText::text() const {
  if (editedByUser_) {
    // Kept, so that the next text made by appending to it is shown by an append too.
    lastSet_ = fromEditorDocument(*edit_.document());
    editedByUser_ = false;
  }
  return lastSet_;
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
  // flow appends a line at a time) costs what it adds.
  const std::optional<SharedText> more = editedByUser_ ? std::nullopt : text.extensionOf(lastSet_);
  if (more) {
    appendToShown(*more);
  } else {
    edit_.setPlainText(QString());
    lastSet_ = SharedText();
    appendToShown(text);
  }
  showFromStart();
}

void BoxText::appendToShown(const SharedText& more) {
  QTextDocument& document = *edit_.document();
  // Text added below the view changes nothing on screen but the scroll bar, yet the editor would
  // repaint all it shows whenever its last paragraph grows by a line.
  QAbstractTextDocumentLayout* const layout = document.documentLayout();
  const bool belowView = lastParagraphBelowView();
  {
    const QSignalBlocker quiet(belowView ? layout : nullptr);
    const bool undoRedo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    // In pieces, so that a text of many megabytes is never held twice more while it is shown.
    bool afterCarriageReturn = !lastSet_.empty() && lastSet_.back() == u'\r';
    SharedText::Reader reader(more);
    for (std::u16string_view piece; !(piece = reader.next(kPieceCharacters)).empty();) {
      // A CR LF split between two pieces: the CR has broken the line already.
      if (afterCarriageReturn && piece.front() == u'\n') piece.remove_prefix(1);
      afterCarriageReturn = !piece.empty() && piece.back() == u'\r';
      if (!piece.empty()) appendPiece(cursor, piece);
    }
    cursor.endEditBlock();
    document.setUndoRedoEnabled(undoRedo);
  }
  if (belowView) emit layout->documentSizeChanged(layout->documentSize());
}

bool BoxText::lastParagraphBelowView() const {
  if (!edit_.isVisible()) return false;
  const QTextBlock lowestShown =
      edit_.cursorForPosition(QPoint(0, edit_.viewport()->height())).block();
  return lowestShown != edit_.document()->lastBlock();
}

void BoxText::showFromStart() {
  // As a newly set text is shown: from its start, with nothing selected.
  edit_.setTextCursor(QTextCursor(edit_.document()));
  edit_.verticalScrollBar()->setValue(0);
}

}  // namespace labdesk
