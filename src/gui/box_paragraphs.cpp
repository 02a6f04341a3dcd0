// The boxes' paragraphs: short lines packed together, long lines broken softly, and the text read
// back without the breaks.
#include "gui/box_paragraphs.h"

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

}  // namespace

void appendPiece(QTextCursor& cursor, std::u16string_view more) {
  const QTextBlock lastParagraph = cursor.document()->lastBlock();
  const int lastStart = lastParagraph.position();
  const QString lastText = lastParagraph.text();
  const EditorText laidOut = layOut(lastText, more);
  // Nothing already shown is taken out, as text taken out of the editor is only reclaimed by
  // copying all of it.
  int inserted = 0;
  for (const qsizetype start : laidOut.softBreaks) {
    if (start >= lastText.size()) break;
    cursor.setPosition(lastStart + static_cast<int>(start) + inserted++);
    cursor.insertBlock(cursor.blockFormat(), softBreakFormat());
  }
  cursor.movePosition(QTextCursor::End);
  insertLaidOut(cursor, laidOut, lastText.size());
}

namespace {

// The text from editor position `from` to `to`, `lineBreak` between lines.
std::u16string textBetween(const QTextDocument& document, int from, int to,
                           std::u16string_view lineBreak) {
  std::u16string result;
  if (to <= from) return result;
  result.reserve(static_cast<std::size_t>(to - from));
  for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() <= to;
       block = block.next()) {
    const int start = block.position();
    // The paragraph separator in front of the block stands at the position before it.
    if (start - 1 >= from && start - 1 < to && block != document.begin() &&
        !beginsAtSoftBreak(block)) {
      result += lineBreak;
    }
    const QString text = block.text();
    const int first = std::max(from, start) - start;
    const int last = std::min(to, start + static_cast<int>(text.size())) - start;
    if (last <= first) continue;
    const std::u16string_view view(reinterpret_cast<const char16_t*>(text.constData()) + first,
                                   static_cast<std::size_t>(last - first));
    // Shift+Enter breaks a line inside a paragraph; to a reader it is a line break like any.
    std::size_t piece = 0;
    for (std::size_t at = view.find(u'\u2028'); at != std::u16string_view::npos;
         at = view.find(u'\u2028', piece)) {
      result.append(view.substr(piece, at - piece));
      result += lineBreak;
      piece = at + 1;
    }
    result.append(view.substr(piece));
  }
  return result;
}

// The last editor position: the document's own paragraph separator at its end is no text.
int endPosition(const QTextDocument& document) {
  return document.characterCount() - 1;
}

}  // namespace

std::u16string fromEditorDocument(const QTextDocument& document) {
  return textBetween(document, 0, endPosition(document), u"\r\n");
}

std::u16string readerText(const QTextDocument& document, int from, int to) {
  return textBetween(document, from, to, u"\n");
}

int readerLength(const QTextDocument& document) {
  return readerOffsetOf(document, endPosition(document));
}

int readerOffsetOf(const QTextDocument& document, int position) {
  position = std::clamp(position, 0, endPosition(document));
  int softBreaks = 0;
  for (QTextBlock block = document.begin().next(); block.isValid() && block.position() <= position;
       block = block.next()) {
    if (beginsAtSoftBreak(block)) ++softBreaks;
  }
  return position - softBreaks;
}

int positionOfReaderOffset(const QTextDocument& document, int offset) {
  offset = std::max(offset, 0);
  int softBreaks = 0;
  QTextBlock found = document.begin();
  for (QTextBlock block = found.next(); block.isValid(); block = block.next()) {
    if (beginsAtSoftBreak(block)) ++softBreaks;
    if (block.position() - softBreaks > offset) break;
    found = block;
  }
  // Counted again up to the block found, as the loop may have counted the one after it.
  const int before = readerOffsetOf(document, found.position());
  return std::min(found.position() + (offset - before), endPosition(document));
}

bool beginsAtSoftBreak(const QTextBlock& block) {
  // A paragraph's character format is that of the separator in front of it.
  return block.isValid() && block.position() > 0 &&
         block.charFormat().hasProperty(kSoftBreakProperty);
}

bool isSoftBreakFormat(const QTextCharFormat& format) {
  return format.hasProperty(kSoftBreakProperty);
}

}  // namespace labdesk
